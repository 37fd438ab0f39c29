/*
 * Writes and reads key map rows and links each one to its two columns. A map counts as stored once
 * create succeeds or a row is loaded, and the attribute setters refuse to link before that. Either
 * list starter opens a query that listNext steps through, with this one object taking on each row
 * in turn. readColumnIds goes round the collections and reads the column ids straight from the
 * relationship table.
 */
#include "metadata/sources/DDDPKMAP.h"

#include <cstring>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPATTR.h"

DIR_LOADER(KeyMap)

namespace {

// The key map is the source of every row, the attribute relations included.
const std::array<RelationSpec, KeyMap::CollectionCount> kCollections = {{
    {L"KeyMap_TO_PrimaryKey", 0, DIRBase::PrimaryKeyType, 1},
    {L"KeyMap_TO_ForeignKey", 0, DIRBase::ForeignKeyType, 1},
    {L"Attr_TO_PKeyMap_Rel", 0, DIRBase::AttributeType, 1},
    {L"Attr_TO_FKeyMap_Rel", 0, DIRBase::AttributeType, 1},
}};

}  // namespace

const DIRColumns<KeyMap>& KeyMap::columns() {
  static const DIRColumns<KeyMap> cols =
      DIRColumns<KeyMap>(L"KeyMap").integer(L"orderNo", &KeyMap::orderNo);
  return cols;
}

KeyMap::KeyMap() {
  objType = DIRBase::KeyMapType;
  longDescription.name = L"KMAPDesc";
  makeCollections();
}

KeyMap::~KeyMap() {
  // Reset from index 0 upwards; left to the array's own destructor, the collections would go in
  // reverse order.
  for (auto& c : collections) c.reset();
}

void KeyMap::makeCollections() { makeRelationCollections(this, kCollections, collections); }

KXRC KeyMap::create(const KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"KeyMap::create");
  // A key map whose row could not be written is not stored.
  if (rc.ok()) inDatabase = 1;
  return rc;
}

// The same object serves the next row, so a description or partner found for the previous row must
// not be taken for one of this row.
void KeyMap::nextRow() {
  longDescription.markNotLoaded();
  makeCollections();
}

KXRC KeyMap::readColumnIds(ColumnIds& out) const {
  // Emptied first, because the loop below skips a relation whose flag is already true; a reused
  // result would otherwise keep its old ids.
  out = ColumnIds();
  const KXSTRING sql = L"SELECT relation_name, target_zelid FROM " + dirTableName(L"relationship") +
                       L" WHERE relation_name IN ('Attr_TO_PKeyMap_Rel', 'Attr_TO_FKeyMap_Rel')"
                       L" AND source_zelid = ? ORDER BY relation_name, target_zelid";
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  char idBuf[11];
  std::memcpy(idBuf, getId().value(), sizeof idBuf);
  // ODBC writes each fetched row through these addresses, so the buffers must stay in scope until
  // the last fetch. The sizes include the terminating zero: 40 characters of relation name and 10
  // of id.
  char relation[41] = {};
  char target[11] = {};
  SQLLEN relationInd = 0, targetInd = 0;
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = dirBindId(cursor, 1, idBuf);
  if (rc.ok()) rc = cursor.bindCol(1, SQL_C_CHAR, relation, sizeof relation, &relationInd);
  if (rc.ok()) rc = cursor.bindCol(2, SQL_C_CHAR, target, sizeof target, &targetInd);
  while (rc.ok() && cursor.fetch(rc) == 1) {
    // A null column leaves no value of this row in its buffer, so the row is passed over.
    if (targetInd == SQL_NULL_DATA || relationInd == SQL_NULL_DATA) continue;
    // The query lets just two relation names through, so whatever is not the primary one is the
    // foreign one. A third name in the query would be counted as foreign here.
    const bool primary = std::strcmp(relation, "Attr_TO_PKeyMap_Rel") == 0;
    bool& has = primary ? out.hasPrimary : out.hasForeign;
    // Rows come by target id within a relation, so the first one wins: with targets A and B for
    // the primary relation, out.primary stays A.
    if (has) continue;
    (primary ? out.primary : out.foreign).setValue(target);
    has = true;
  }
  // Reached after a failed read too. The result of closing is dropped so that rc still tells how
  // the read went.
  static_cast<void>(cursor.closeResult());
  return rc.ok() ? rc : rc.addContext(L"KeyMap::readColumnIds");
}

KXRC KeyMap::retrieveId(DIRId& ID) {
  // Cleared before the read and set again by loadRow, so a key map that is not found does not pass
  // as stored.
  inDatabase = 0;
  return readId(ID, {L"KeyMap::retrieveId", L"KeyMap::retrieveId", {L"KeyMap", ID.toString()}});
}

// The key's object type picks the relation. The key is the target of those rows, so its id is the
// bound parameter and the key maps are the sources found.
KXRC KeyMap::listFirstByRef(DIRBase* objectAssc) {
  const wchar_t* const method = L"KeyMap::listFirstByRef";
  if (objectAssc == nullptr) return error(3106, method, {L"KeyMap", L"listFirstByRef"});
  const DIRReadSpec spec{method, method, {L"KeyMap", getName()}};
  const wchar_t* relation = nullptr;
  if (objectAssc->getObjectType() == DIRBase::PrimaryKeyType)
    relation = L"KeyMap_TO_PrimaryKey";
  else if (objectAssc->getObjectType() == DIRBase::ForeignKeyType)
    relation = L"KeyMap_TO_ForeignKey";
  if (relation == nullptr) {
    // Only keys have key maps: the list is empty, and one left open ends.
    list.close();
    return error(3142, method, {L"KeyMap", getName()});
  }
  return listOpen(L" where" + dirRelated(relation, DIRRelByTarget) + L" order by orderno",
                  {DIRParm::id(objectAssc->getId())}, spec);
}

KXRC KeyMap::listFirstByNameAndOrder(const KXSTRING& name, KXLONG order) {
  const wchar_t* const method = L"KeyMap::listFirstByNameAndOrder";
  // The order as a bound text, so that every order shares one statement; a
  // name compared as it stands, so that the name's index serves it.
  const DIRParm orderParm = DIRParm::text(kx::toWString(static_cast<long long>(order)));
  const DIRReadSpec spec{method, method, {L"KeyMap", name}};
  // In SQL a null never equals '', so an unnamed key map needs both tests. Order 3 is bound as the
  // text "3" and cast back to an integer in either statement.
  if (name.empty())
    return listOpen(L" where (name is null or name = '') and orderNo = cast(? as integer)"
                    L" order by zelid",
                    {orderParm}, spec);
  return listOpen(L" where name = ? and orderNo = cast(? as integer) order by zelid",
                  {DIRParm::text(name), orderParm}, spec);
}

KXRC KeyMap::listNext() { return listStep(L"KeyMap::listNext"); }

KXRC KeyMap::setAttribute(Collection c, Attribute* pattr, const wchar_t* method,
                          const wchar_t* word) {
  // The stored test comes first: a new key map given a null attribute answers 3104, not 3106.
  if (!inDatabase) return error(3104, method, {L"KeyMap", getName()});
  if (pattr == nullptr) return error(3106, method, {L"KeyMap", word});
  return collections[c]->addDB(pattr, 0);
}

KXRC KeyMap::setPrimaryKeyAttribute(Attribute* pattr) {
  return setAttribute(AttrToPKeyMap, pattr, L"KeyMap::setPrimaryKeyAttribute",
                      L"setPrimaryKeyAttribute");
}

KXRC KeyMap::setForeignKeyAttribute(Attribute* pattr) {
  return setAttribute(AttrToFKeyMap, pattr, L"KeyMap::setForeignKeyAttribute",
                      L"setForeignKeyAttribute");
}

KXRC KeyMap::destroyId(DIRId& ID, const KXBOOL destroyRel) {
  return dirDestroyRow<KeyMap>(ID, destroyRel,
                               {L"KeyMap::destroyId", columns().tableName(), &KeyMap::inDatabase});
}
