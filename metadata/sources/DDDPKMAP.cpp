#include "metadata/sources/DDDPKMAP.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/sources/DDDPATTR.h"

DIR_LOADER(KeyMap)

namespace {

const wchar_t* const kSource = L"DDDPKMAP";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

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
  for (auto& c : collections) c.reset();
  list.close();
}

void KeyMap::makeCollections() { makeRelationCollections(this, kCollections, collections); }

KXRC KeyMap::setOrderNo(const KXLONG inputNo) {
  orderNo = inputNo;
  return KXRC();
}

KXRC KeyMap::create(const KXBOOL isNew) {
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(L"KeyMap::create");
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc)) return recast(rc, 3105, kSource, L"KeyMap::create", {L"KeyMap", getName()});
  // A key map whose row could not be written is not stored.
  if (rc.ok()) inDatabase = 1;
  return rc;
}

KXRC KeyMap::buildSelect(DIRSelect& sparm, KMAPCols_t& KMAPCols) {
  // A class function: the one column is bound without an object.
  DIRSlot& slot = KMAPCols.newColumn();
  sparm.addCol(L"orderNo", SQL_C_LONG, &slot.l, 0, &slot.ind);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"KeyMap::buildSelect");
  return rc;
}

void KeyMap::populateProxy(KMAPCols_t& KMAPCols) {
  columns().copy(KMAPCols, *this);
  inDatabase = 1;
}

KXRC KeyMap::retrieveId(DIRId& ID) {
  inDatabase = 0;
  DIRSelect sel(columns().tableName());
  KMAPCols_t buffer;
  KXRC rc = buildSelect(sel, buffer);
  if (!rc.ok()) return rc.addContext(L"KeyMap::retrieveId");
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLSelectId(sel, ID, cursor);
  if (!rc.ok()) return rc.addContext(L"KeyMap::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return error(3142, L"KeyMap::retrieveId", {L"KeyMap", ID.toString()});
  }
  populateProxy(buffer);
  return rc;
}

KXRC KeyMap::listFirstByRef(DIRBase* objectAssc) {
  const wchar_t* const method = L"KeyMap::listFirstByRef";
  if (objectAssc == nullptr) return error(3106, method, {L"KeyMap", L"listFirstByRef"});
  KXSTRING relation;
  if (objectAssc->getObjectType() == DIRBase::PrimaryKeyType)
    relation = L"KeyMap_TO_PrimaryKey";
  else if (objectAssc->getObjectType() == DIRBase::ForeignKeyType)
    relation = L"KeyMap_TO_ForeignKey";
  list.open(columns().tableName(), L" where zelid in (select source_zelid from " +
                                       dirTableName(L"relationship") + L" where relation_name='" +
                                       relation + L"' and target_zelid = ?) order by orderno");
  list.buffer->idParm(*list.select, 1, objectAssc->getId());
  KXRC rc = buildSelect(*list.select, *list.buffer);
  if (rc.ok()) rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(method);
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, method, {L"KeyMap", getName()});
  }
  populateProxy(*list.buffer);
  return rc;
}

KXRC KeyMap::listNext() {
  const wchar_t* const method = L"KeyMap::listNext";
  if (!list.cursor) return error(3116, method);
  if (!list.buffer) return error(3711, method);
  if (!list.select) return error(3712, method);
  makeCollections();
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, method);
  }
  populateProxy(*list.buffer);
  return rc;
}

KXRC KeyMap::setAttribute(Collection c, Attribute* pattr, const wchar_t* method,
                          const wchar_t* word) {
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
  if (destroyRel) {
    KeyMap scratch;
    KXRC rc = scratch.retrieveId(ID);
    if (rc.ok()) rc = scratch.destroyRelations(ID);
    if (!rc.ok()) return rc.addContext(L"KeyMap::destroyId");
  }
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  return SQLDeleteId(dirTableName(L"KEYMAP"), ID, cursor);
}
