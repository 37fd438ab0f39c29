#include "metadata/sources/DDDPPKEY.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPKMAP.h"

DIR_LOADER(PrimaryKey)

namespace {

const wchar_t* const kSource = L"DDDPPKEY";

// Two key maps name the same column on one side when the attributes linked
// there agree in source, schema, table, ODBC type, precision and position.
// A side without an attribute matches only a side without one.
bool sameColumn(KeyMap& stored, KeyMap& given, KeyMap::Collection side, KXRC& rc) {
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

const std::array<RelationSpec, PrimaryKey::CollectionCount> kCollections = {{
    {L"DR_TO_PrimaryKey_Rel", 1, DIRBase::DataResourceType, 1},
    {L"KeyMap_TO_PrimaryKey", 1, DIRBase::KeyMapType, 0},
    {L"PrimK_TO_ForeignK", 1, DIRBase::ForeignKeyType, 0},
}};

}  // namespace

// ---------------------------------------------------------------------------
// Key

const DIRColumns<Key>& Key::columns() {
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

Key::~Key() = default;

KXRC Key::setIRName(const KXSTRING& input) {
  if (IRName != input) IRName = input;
  return KXRC();
}

KXRC Key::setDRSchemaName(const KXSTRING& schemaname) {
  largeDRSchemaName = schemaname;
  return KXRC();
}

KXRC Key::setDRTableName(const KXSTRING& name) {
  largeDRTableName = name;
  return KXRC();
}

KXRC Key::create(const KXBOOL isNew) {
  typeStr = objType == DIRBase::PrimaryKeyType ? L"P" : L"F";
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(L"Key::create");
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc)) return recast(rc, 3105, kSource, L"Key::create", {L"Key", getName()});
  if (rc.ok()) inDatabase = 1;
  return rc;
}

KXRC Key::buildSelect(DIRSelect& sparm, PKEYCols_t& PKEYCols) {
  columns().bindSelect(*this, sparm, PKEYCols);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"Key::buildSelect");
  return rc;
}

void Key::populateProxy(PKEYCols_t& PKEYCols) {
  columns().copy(PKEYCols, *this);
  inDatabase = 1;
}

KXRC Key::retrieveId(DIRId& ID) {
  inDatabase = 0;
  DIRSelect sel(columns().tableName());
  PKEYCols_t buffer;
  KXRC rc = buildSelect(sel, buffer);
  if (!rc.ok()) return rc.addContext(L"Key::retrieveId");
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLSelectId(sel, ID, cursor);
  if (!rc.ok()) return rc.addContext(L"Key::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"Key::RetrieveId",
                         {L"Key", ID.toString()});
  }
  populateProxy(buffer);
  return rc;
}

KXBOOL Key::compareKeyMapsOf(KXLIST<KeyMap*>* compList, KXRC& rc, bool foreignSide,
                             const wchar_t* source, const wchar_t* method, const wchar_t* word) {
  rc = KXRC();
  if (!inDatabase) {
    rc = kx::makeError(3104, KXRC::KindMetadata, source, method, {word, getName()});
    return 0;
  }
  if (compList == nullptr) {
    rc = kx::makeError(3106, KXRC::KindMetadata, source, method, {word, L"compareKeyMaps"});
    return 0;
  }
  // Equal only when both lists hold the same columns, one for one and in
  // the same order; any failure answers "not equal".
  KeyMap stored;
  rc = stored.listFirstByRef(this);
  size_t i = 0;
  while (rc.ok()) {
    if (i >= compList->size()) return 0;
    KeyMap* given = (*compList)[i];
    if (given == nullptr || stored.getOrderNo() != given->getOrderNo()) return 0;
    if (!sameColumn(stored, *given, KeyMap::AttrToPKeyMap, rc)) return 0;
    if (foreignSide && !sameColumn(stored, *given, KeyMap::AttrToFKeyMap, rc)) return 0;
    ++i;
    rc = stored.listNext();
  }
  if (!isNotFound(rc)) return 0;
  rc = KXRC();
  return i == compList->size() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// PrimaryKey

PrimaryKey::PrimaryKey() {
  objType = DIRBase::PrimaryKeyType;
  longDescription.name = L"PKEYDesc";
  makeRelationCollections(this, kCollections, collections);
}

PrimaryKey::~PrimaryKey() {
  for (auto& c : collections) c.reset();
}

KXRC PrimaryKey::insertKeyMap(KeyMap* keymap) {
  const wchar_t* const method = L"PrimaryKey::insertKeyMap";
  if (!inDatabase)
    return kx::makeError(3104, KXRC::KindMetadata, kSource, method, {L"PrimaryKey", getName()});
  if (keymap == nullptr)
    return kx::makeError(3106, KXRC::KindMetadata, kSource, method,
                         {L"PrimaryKey", L"insertKeyMap"});
  return collections[KeyMapToPrimaryKey]->addDB(keymap, 0);
}

KXBOOL PrimaryKey::compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc) {
  return compareKeyMapsOf(compList, rc, false, kSource, L"PrimaryKey::compareKeyMaps",
                          L"PrimaryKey");
}
