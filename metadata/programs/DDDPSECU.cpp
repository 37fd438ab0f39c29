#include "metadata/programs/DDDPSECU.h"

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPUFUN.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPIR.h"

DIR_LOADER(SecurityGroup)

namespace {

const wchar_t* const kSource = L"DDDPSECU";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

}  // namespace

SecurityGroup::SecurityGroup() {
  objType = DIRBase::SecurityGroupType;
  longDescription.name = L"SECGROUPLDesc";
  makeCollections();
}

SecurityGroup::~SecurityGroup() = default;

void SecurityGroup::makeCollections() {
  makeRelationCollections(this, {
      {&User_TO_SecGr_Rel, {L"User_TO_SecGr_Rel", 1, KXUserType, 0}},
      {&IR_TO_SecGR_Rel, {L"IR_TO_SecGR_Rel", 1, InformationResourceType, 0}},
      {&IR_TO_SecGrTar_Rel, {L"IR_TO_SecGrTar_Rel", 1, InformationResourceType, 0}},
      {&UserFun_TO_SecGr_Rel, {L"UserFun_TO_SecGr_Rel", 1, UserFunctionType, 0}},
      {&SecGrp_TO_BVSecurity, {L"SecGrp_TO_BVSecurity", 0, BVSecurityType, 0}},
      {&COLL_TO_SG, {L"COLL_TO_SG", 1, SubjectType, 0}},
      {&BV_TO_UpdateSG, {L"BV_TO_UpdateSG", 1, BusinessViewType, 0}},
      {&BV_NOTIFY_GROUPS, {L"BV_NOTIFY_GROUPS", 1, BusinessViewType, 0}},
      {&Process_TO_SG, {L"Process_TO_SG", 1, ProcessType, 0}}});
}

const DIRColumns<SecurityGroup>& SecurityGroup::columns() {
  static const DIRColumns<SecurityGroup> cols =
      DIRColumns<SecurityGroup>(L"SecurityGroup")
          .smallint(L"KXdefault", &SecurityGroup::KXdefault)
          .text(L"contact", contactMax, &SecurityGroup::contact);
  return cols;
}

KXRC SecurityGroup::setContact(const KXSTRING& newContact) {
  return dirSetText(contact, newContact, contactMax,
                    kx::makeError(3110, KXRC::KindMetadata, kSource, L""));
}

KXRC SecurityGroup::create(KXBOOL isNew) {
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc))
    return recast(rc, 3105, kSource, L"SecurityGroup::create", {L"SecurityGroup", getName()});
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC SecurityGroup::update() {
  if (!isStored) return error(3104, L"SecurityGroup::update", {L"SecurityGroup", getName()});
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLUpdate(ins, cursor);
  if (!rc.ok()) return rc.addContext(L"SecurityGroup::update");
  return rc;
}

KXRC SecurityGroup::readOne(DIRSelect& sel, DIRRecord& buffer, const KXSTRING& context,
                            const KXRC& notFound, bool byId, DIRId* idParm) {
  columns().bindSelect(*this, sel, buffer);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXRC rc = byId ? SQLSelectId(sel, *idParm, cursor) : SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(context);
  if (!SQLFetch(sel, cursor, rc)) return rc.ok() ? notFound : rc;
  columns().copy(buffer, *this);
  isStored = 1;
  return rc;
}

KXRC SecurityGroup::retrieve(const KXSTRING& nameParm) {
  DIRSelect sel(columns().tableName(), L"WHERE   name = ?");
  DIRRecord buffer;
  buffer.textParm(sel, 1, nameParm, SQL_VARCHAR, 80, 80);
  return readOne(sel, buffer, L"Called from SecurityGroup::retrieve",
                 error(3142, L"SecurityGroup::retrieve", {L"SecurityGroup", nameParm}), false,
                 nullptr);
}

KXRC SecurityGroup::retrieveDefault() {
  DIRSelect sel(columns().tableName(), L"WHERE   KXdefault = 1");
  DIRRecord buffer;
  return readOne(sel, buffer, L"Called from SecurityGroup::retrieveDefault",
                 error(3142, L"SecurityGroup::retrieveDefault"), false, nullptr);
}

KXRC SecurityGroup::retrieveId(DIRId& idParm) {
  DIRSelect sel(columns().tableName());
  DIRRecord buffer;
  return readOne(sel, buffer, L"Called from SecurityGroup::retrieveId",
                 error(3142, L"SecurityGroup::retrieveId", {L"SecurityGroup", idParm.toString()}),
                 true, &idParm);
}

KXRC SecurityGroup::link(RelationCollectionBase* coll, DIRBase* partner, const KXRC& refusal,
                         const KXSTRING& context) {
  if (!isStored || partner == nullptr) return refusal;
  KXRC rc = coll->addDB(partner, 0);
  if (!rc.ok()) return rc.addContext(context);
  return rc;
}

KXRC SecurityGroup::addUser(KXUser* user) {
  return link(User_TO_SecGr_Rel.get(), user, error(3104, L"SecurityGroup::addUser"),
              L"SecurityGroup::addUser");
}

KXRC SecurityGroup::addUserFunction(UserFunction* function) {
  return link(UserFun_TO_SecGr_Rel.get(), function,
              error(3104, L"SecurityGroup::addUserFunction", {L"SecurityGroup", getName()}),
              L"SecurityGroup::addUserfunction");
}

KXRC SecurityGroup::addSourceIR(InformationResource* resource) {
  return link(IR_TO_SecGR_Rel.get(), resource,
              error(3104, L"SecurityGroup::addSourceIR", {L"SecurityGroup", getName()}),
              L"SecurityGroup::addSourceIR");
}

KXRC SecurityGroup::addTargetIR(InformationResource* resource, KXBOOL /*bypassBVScreate*/) {
  return link(IR_TO_SecGrTar_Rel.get(), resource,
              error(3104, L"SecurityGroup::addTargetIR", {L"SecurityGroup", getName()}),
              L"SecurityGroup::addTargetIR");
}

KXRC SecurityGroup::listFirstBySubject(DIRId& subjectId) {
  isStored = 0;
  list.open(columns().tableName(),
            L" where zelid in (select target_zelid from " +
                KXConfiguration::getInstance()->getTablePrefix() +
                L".relationship where relation_name='COLL_TO_SG' and source_zelid=?) ORDER BY name");
  list.buffer->idParm(*list.select, 1, subjectId);
  columns().bindSelect(*this, *list.select, *list.buffer);
  KXRC rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(L"SecurityGroup::listFirstBySubject");
  // Without a row the list stays open; the next listNext ends it.
  if (!SQLFetch(*list.select, *list.cursor, rc))
    return rc.ok() ? error(3142, L"SecurityGroup::listFirstBySubject") : rc;
  columns().copy(*list.buffer, *this);
  isStored = 1;
  return rc;
}

KXRC SecurityGroup::listNext() {
  isStored = 0;
  if (!list.cursor) return error(3116, L"SecurityGroup::listNext");
  longDescription.markNotLoaded();
  makeCollections();
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.cursor.reset();
    list.select.reset();
    return error(3142, L"SecurityGroup::listNext");
  }
  columns().copy(*list.buffer, *this);
  isStored = 1;
  return rc;
}
