/*
 * Stores, reads, lists and links security groups, one row for each group. isStored ties the
 * methods together: a successful create or row read sets it, the list methods clear it before they
 * move, and update and the link methods refuse a group without it. A listFirstBy method opens a
 * list and listNext steps through it, with loadRow and nextRow as the hooks that fill and reset
 * the object. Each list is chosen by the relation that joins the groups to the given id.
 */
#include "metadata/programs/DDDPSECU.h"

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPUFUN.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPIR.h"

DIR_LOADER(SecurityGroup)

SecurityGroup::SecurityGroup() {
  objType = DIRBase::SecurityGroupType;
  longDescription.name = L"SECGROUPLDesc";
  makeCollections();
}

SecurityGroup::~SecurityGroup() = default;

void SecurityGroup::makeCollections() {
  // Several relations share a partner type, such as the two for InformationResource (source and
  // target) and the two for BusinessView (update and notify). Only the relation name keeps them
  // apart, so a changed name would lose the links already stored.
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
  // Built once on first use and then shared by all groups, so the returned reference stays valid.
  // contactMax serves both this column and setContact, which keeps the two limits equal.
  static const DIRColumns<SecurityGroup> cols =
      DIRColumns<SecurityGroup>(L"SecurityGroup")
          .smallint(L"KXdefault", &SecurityGroup::KXdefault)
          .text(L"contact", contactMax, &SecurityGroup::contact);
  return cols;
}

KXRC SecurityGroup::setContact(const KXSTRING& newContact) {
  return dirSetText(contact, newContact, contactMax, tooLong(L"", L"contact", newContact));
}

KXRC SecurityGroup::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  // A failed copy leaves the flag as it was, which is why the list methods clear it before they
  // read.
  if (rc.ok()) isStored = 1;
  return rc;
}

void SecurityGroup::nextRow() {
  // Without this the object could go on showing the long description of the previous row.
  longDescription.markNotLoaded();
  makeCollections();
}

KXRC SecurityGroup::create(KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"SecurityGroup::create");
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC SecurityGroup::update() {
  // An update needs an existing row, so a group that was neither created nor read is refused
  // before any statement runs.
  if (!isStored) return error(3104, L"SecurityGroup::update", {L"SecurityGroup", getName()});
  KXRC rc = updateRow();
  if (!rc.ok()) return rc.addContext(L"SecurityGroup::update");
  return rc;
}

KXRC SecurityGroup::retrieve(const KXSTRING& nameParm) {
  return readWhere(L"WHERE   name = ?", {DIRParm::text(nameParm, SQL_VARCHAR, 80)},
                   {L"SecurityGroup::retrieve", L"Called from SecurityGroup::retrieve",
                    {L"SecurityGroup", nameParm}});
}

KXRC SecurityGroup::retrieveDefault() {
  return readWhere(L"WHERE   KXdefault = 1", {},
                   {L"SecurityGroup::retrieveDefault", L"Called from SecurityGroup::retrieveDefault"});
}

KXRC SecurityGroup::retrieveId(DIRId& idParm) {
  return readId(idParm, {L"SecurityGroup::retrieveId", L"Called from SecurityGroup::retrieveId",
                         {L"SecurityGroup", idParm.toString()}});
}

KXRC SecurityGroup::link(RelationCollectionBase* coll, DIRBase* partner, objectType partnerType,
                         const KXSTRING& method) {
  // A partner without an id is refused by the collection, naming it.
  KXRC rc = linkRefusal(kModule, method, *this, isStored, partnerType, partner, true);
  // linkRefusal was given the method and its result goes back as it is; a failure of addDB below
  // gets the method as added context.
  if (!rc.ok()) return rc;
  rc = coll->addDB(partner, 0);
  if (!rc.ok()) return rc.addContext(method);
  return rc;
}

KXRC SecurityGroup::addUser(KXUser* user) {
  return link(User_TO_SecGr_Rel.get(), user, KXUserType, L"SecurityGroup::addUser");
}

KXRC SecurityGroup::addUserFunction(UserFunction* function) {
  return link(UserFun_TO_SecGr_Rel.get(), function, UserFunctionType,
              L"SecurityGroup::addUserFunction");
}

KXRC SecurityGroup::addSourceIR(InformationResource* resource) {
  return link(IR_TO_SecGR_Rel.get(), resource, InformationResourceType,
              L"SecurityGroup::addSourceIR");
}

KXRC SecurityGroup::addTargetIR(InformationResource* resource, KXBOOL /*bypassBVScreate*/) {
  return link(IR_TO_SecGrTar_Rel.get(), resource, InformationResourceType,
              L"SecurityGroup::addTargetIR");
}

KXRC SecurityGroup::listFirstBySubject(DIRId& subjectId) {
  // Cleared first, so that an empty result does not leave the group of an earlier read counting as
  // stored.
  isStored = 0;
  // Without a row the list stays open; the next listNext ends it.
  return listOpen(L" where" + dirRelated(L"COLL_TO_SG", DIRRelBySource) + L" ORDER BY name COLLATE \"C\"",
                  {DIRParm::id(subjectId)},
                  {L"SecurityGroup::listFirstBySubject", L"SecurityGroup::listFirstBySubject", {},
                   false});
}

KXRC SecurityGroup::listNext() {
  // After the last row the flag stays 0, so update and the link methods answer 3104 until another
  // group is read or created.
  isStored = 0;
  return listStep(L"SecurityGroup::listNext");
}

KXRC SecurityGroup::listFirstByNotificationBV(DIRBase* step) {
  const wchar_t* const method = L"SecurityGroup::listFirstByNotificationBV";
  // The step is tested here because its id is read below; that id is all this method uses of it.
  if (step == nullptr) return error(3106, method, {L"SecurityGroup", L"BusinessView"});
  KXRC rc = kx::plainPrefix(method);
  if (!rc.ok()) return rc;
  // Cleared only after the checks, so a refused call leaves the loaded group usable.
  isStored = 0;
  return listOpen(L" where" + dirRelated(L"BV_NOTIFY_GROUPS", DIRRelBySource) + L" ORDER BY name COLLATE \"C\"",
                  {DIRParm::id(step->getId())}, {method, method});
}

KXRC SecurityGroup::listFirstByProcess(DIRId& processId) {
  const wchar_t* const method = L"SecurityGroup::listFirstByProcess";
  KXRC rc = kx::plainPrefix(method);
  if (!rc.ok()) return rc;
  isStored = 0;
  // The "C" collation sorts by character code and not by language rules, so a group named "Zeta"
  // comes before "alpha".
  return listOpen(L" where" + dirRelated(L"Process_TO_SG", DIRRelBySource) + L" ORDER BY name COLLATE \"C\"",
                  {DIRParm::id(processId)}, {method, method});
}
