/*
 * Holds what primary and foreign keys share, and the primary key itself. Both kinds are rows of
 * one table, told apart by typeStr, which create derives from the object type. Linking and
 * comparing are written once in the base and take an Origin, so that an error names the kind of
 * key that was asked. Both need a stored key, so create or a load has to come first.
 */
#include "metadata/sources/DDDPPKEY.h"

#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPKMAP.h"

DIR_LOADER(PrimaryKey)

namespace {

// Two key maps name the same column on one side when the attributes linked
// there agree in source, schema, table, ODBC type, precision and position.
// A side without an attribute matches only a side without one.
bool sameColumn(KeyMap& stored, KeyMap& given, KeyMap::Collection side, KXRC& rc) {
  // A separate result keeps the caller's rc untouched unless a read fails. False alone can mean a
  // difference or a failure, so the caller has to look at rc to tell them apart.
  KXRC readRc;
  auto* a = static_cast<Attribute*>(stored.collection(side)->getFirstBase(readRc));
  if (!readRc.ok()) {
    rc = readRc;
    return false;
  }
  auto* b = static_cast<Attribute*>(given.collection(side)->getFirstBase(readRc));
  if (!readRc.ok()) {
    rc = readRc;
    return false;
  }
  if (a == nullptr || b == nullptr) return a == b;
  return a->getIRName() == b->getIRName() &&
         a->getLargeDRSchemaName() == b->getLargeDRSchemaName() &&
         a->getLargeDRTableName() == b->getLargeDRTableName() &&
         a->getODBCDataType() == b->getODBCDataType() && a->precDigits == b->precDigits &&
         a->seqNo == b->seqNo;
}

// The entries are reached by index, so their order must follow PrimaryKey::Collection.
const Key::Collections kCollections = {{
    {L"DR_TO_PrimaryKey_Rel", 1, DIRBase::DataResourceType, 1},
    {L"KeyMap_TO_PrimaryKey", 1, DIRBase::KeyMapType, 0},
    {L"PrimK_TO_ForeignK", 1, DIRBase::ForeignKeyType, 0},
}};

}  // namespace

// ---------------------------------------------------------------------------
// Key

const DIRColumns<Key>& Key::columns() {
  // The two large name columns take their width from members of the object, so this one static
  // table serves keys with limits of 8 and 80 as well as 128 and 255.
  static const DIRColumns<Key> cols =
      DIRColumns<Key>(L"Key")
          .text(L"irname", 80, &Key::IRName)
          .selectAs(L"IRName")
          .text(L"drname", 80, &Key::DRName)
          .selectAs(L"DRName")
          .text(L"typeStr", 1, &Key::typeStr)
          .smallint(L"needsAlter", &Key::needsAlter)
          .text(L"largedrschemaname", &Key::schemaNameMax, &Key::largeDRSchemaName)
          .selectAs(L"largeDRSchemaName")
          .text(L"largedrtablename", &Key::tableNameMax, &Key::largeDRTableName)
          .selectAs(L"largeDRTableName");
  return cols;
}

Key::Key() {
  // The same limits as the key's table.
  if (kx::largeControlDatabase()) {
    schemaNameMax = 128;
    tableNameMax = 255;
  }
}

// Delegates to Key() first so that the name limits are set; only this constructor goes on to make
// the collections.
Key::Key(objectType type, const wchar_t* descriptionKey, const Collections& specs) : Key() {
  objType = type;
  longDescription.name = descriptionKey;
  makeRelationCollections(this, specs, collections);
}

Key::~Key() {
  // The collections in the order made.
  for (auto& c : collections) c.reset();
}

void Key::setIRName(const KXSTRING& input) {
  if (IRName != input) IRName = input;
}

void Key::setDRSchemaName(const KXSTRING& schemaname) { largeDRSchemaName = schemaname; }

void Key::setDRTableName(const KXSTRING& name) { largeDRTableName = name; }

KXRC Key::create(const KXBOOL isNew) {
  // Set before the insert because typeStr is one of the columns written.
  typeStr = objType == DIRBase::PrimaryKeyType ? L"P" : L"F";
  KXRC rc = insertRow(isNew, L"Key::create");
  // Both kinds share the table: a taken key is reported as a Key.
  if (rc.code == 3105) rc.tokens[0] = L"Key";
  if (rc.ok()) inDatabase = 1;
  return rc;
}

KXRC Key::retrieveId(DIRId& ID) {
  inDatabase = 0;
  return readId(ID, {L"Key::RetrieveId", L"Key::retrieveId", {L"Key", ID.toString()}});
}

// Errors are built with the Origin's module instead of this class's own. For example, insertKeyMap
// on a new primary key answers 3104 with the word PrimaryKey and the key's name.
KXRC Key::link(RelationCollectionBase& coll, DIRBase* partner, const Origin& at,
               const wchar_t* what) {
  if (!inDatabase)
    return kx::makeError(3104, KXRC::KindMetadata, at.module, at.method, {at.word, getName()});
  if (partner == nullptr)
    return kx::makeError(3106, KXRC::KindMetadata, at.module, at.method, {at.word, what});
  return coll.addDB(partner, 0);
}

KXBOOL Key::compareKeyMapsOf(KXLIST<KeyMap*>* compList, KXRC& rc, bool foreignSide,
                             const Origin& at) {
  rc = KXRC();
  if (!inDatabase) {
    rc = kx::makeError(3104, KXRC::KindMetadata, at.module, at.method, {at.word, getName()});
    return 0;
  }
  if (compList == nullptr) {
    rc = kx::makeError(3106, KXRC::KindMetadata, at.module, at.method, {at.word, L"compareKeyMaps"});
    return 0;
  }
  // Equal only when both lists hold the same columns, one for one and in
  // the same order; any failure answers "not equal".
  KeyMap stored;
  // The stored key maps come by order number, so compList must be in that order too: stored orders
  // 1, 2 against given orders 2, 1 differ at the first position.
  rc = stored.listFirstByRef(this);
  size_t i = 0;
  while (rc.ok()) {
    // More stored than given: with three stored and two given, the third finds i at 2 and ends the
    // comparison. rc is still good here, which tells a real difference from a failure.
    if (i >= compList->size()) return 0;
    KeyMap* given = (*compList)[i];
    if (given == nullptr || stored.getOrderNo() != given->getOrderNo()) return 0;
    if (!sameColumn(stored, *given, KeyMap::AttrToPKeyMap, rc)) return 0;
    if (foreignSide && !sameColumn(stored, *given, KeyMap::AttrToFKeyMap, rc)) return 0;
    ++i;
    rc = stored.listNext();
  }
  // The loop runs until rc is not ok, and "not found" is its normal end. Another error stays in rc
  // for the caller.
  if (!isNotFound(rc)) return 0;
  rc = KXRC();
  // Catches a list longer than the stored one: two stored and three given leave i at 2. A key
  // without key maps equals an empty list.
  return i == compList->size() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// PrimaryKey

PrimaryKey::PrimaryKey() : Key(PrimaryKeyType, L"PKEYDesc", kCollections) {}

KXRC PrimaryKey::insertKeyMap(KeyMap* keymap) {
  return link(*collections[KeyMapToPrimaryKey], keymap,
              {kModule, L"PrimaryKey::insertKeyMap", L"PrimaryKey"}, L"insertKeyMap");
}

KXBOOL PrimaryKey::compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc) {
  // The false leaves out the AttrToFKeyMap side, which is compared for foreign keys.
  return compareKeyMapsOf(compList, rc, false,
                          {kModule, L"PrimaryKey::compareKeyMaps", L"PrimaryKey"});
}
