#include "metadata/programs/DDDPPROG.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/sources/DDDPIR.h"

DIR_LOADER(ProgFunc)

namespace {

const wchar_t* const kSource = L"DDDPPROG";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

// The program-type number of a program that has none to give.
constexpr KXINT kNoProgType = 3;

}  // namespace

ProgFunc::ProgFunc() {
  objType = DIRBase::ProgFuncType;
  longDescription.name = L"PRGDesc";
  makeCollections();
}

ProgFunc::~ProgFunc() = default;

void ProgFunc::makeCollections() {
  makeRelationCollections(this, {
      {&ProgParm_TO_ProgFunc, {L"ProgParm_TO_ProgFunc", 0, ProgParmType, 0}},
      {&UDP_TO_AggreFuncs, {L"UDP_TO_AggreFuncs", 1, AggreFuncType, 0}},
      {&UDP_TO_TrigFuncs, {L"UDP_TO_TrigFuncs", 1, TrigFuncType, 0}},
      {&UDP_TO_AgentSite, {L"UDP_TO_AgentSite", 0, AgentSiteType, 0}},
      {&UDP_TO_Grouping, {L"UDP_TO_Grouping", 0, UDPGroupingType, 1}},
      {&UDP_TO_ProgType, {L"UDP_TO_ProgType", 0, ProgTypeType, 1}},
      {&UDP_TO_IR, {L"UDP_TO_IR", 0, InformationResourceType, 0}}});
  parmRelation = ProgParm_TO_ProgFunc.get();
}

KXRC ProgFunc::setFuncName(const KXSTRING& input) {
  return dirSetText(funcName, input, funcNameMax,
                    error(3110, L"ProgFunc::setFuncName", {L"funcName", L"ProgFunc"}));
}

KXRC ProgFunc::setContact(const KXSTRING& input) {
  return dirSetText(contact, input, contactMax,
                    error(3110, L"ProgFunc::setContact", {L"contact", L"ProgFunc"}));
}

KXRC ProgFunc::setProgramName(const KXSTRING& input) {
  return dirSetText(programName, input, programNameMax,
                    error(3110, L"ProgFunc::setProgramName", {L"programName", L"ProgFunc"}));
}

KXRC ProgFunc::create(const KXBOOL /*isNew*/) {
  // A program definition always gets a newly drawn id.
  uniqueKey = L"ProgFunc";
  return createBase(1);
}

KXRC ProgFunc::retrieve(const KXSTRING& name) {
  DIRSelect sel(dirTableName(L"progfunc2"), L" WHERE name = ? and uniquekey = 'ProgFunc'");
  UDPBaseFuncCols_t cols;
  cols.textParm(sel, 1, name, SQL_VARCHAR, 81, 81);
  KXRC rc;
  if (rc.ok()) rc = buildSelect(sel, cols);
  if (!rc.ok()) return rc;
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc;
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return error(3142, L"ProgFunc::retrieve", {L"ProgFunc", name});
  }
  populateProxy(cols);
  return rc;
}

KXRC ProgFunc::setUDPGrouping(UDPGrouping* group) {
  if (!isStored) return error(3104, L" ProgFunc::setUDPGrouping", {L" ProgFunc", getName()});
  if (group == nullptr || !group->isStored)
    return error(3106, L" ProgFunc::setUDPGrouping", {L"ProgFunc", L"setUDPGrouping"});
  return UDP_TO_Grouping->addDB(group, 0);
}

UDPGrouping* ProgFunc::getUDPGrouping(KXRC& rc) {
  if (!isStored) {
    rc = error(3104, L" ProgFunc::getUDPGrouping", {L" ProgFunc", getName()});
    return nullptr;
  }
  return dynamic_cast<UDPGrouping*>(UDP_TO_Grouping->getFirstBase(rc));
}

KXRC ProgFunc::setProgTypeObj(ProgType* type) {
  if (!isStored) return error(3104, L" ProgFunc::setProgType", {L" ProgFunc", getName()});
  if (type == nullptr || !type->isStored)
    return error(3106, L" ProgFunc::setProgType", {L"ProgFunc", L"setProgType"});
  return UDP_TO_ProgType->addDB(type, 0);
}

ProgType* ProgFunc::getProgTypeObj(KXRC& rc) {
  if (!isStored) {
    rc = error(3104, L"ProgFunc::getProgTypeObj", {L" ProgFunc", getName()});
    return nullptr;
  }
  return dynamic_cast<ProgType*>(UDP_TO_ProgType->getFirstBase(rc));
}

KXINT ProgFunc::getProgType(KXRC& rc) {
  if (!isStored) {
    rc = error(3104, L" ProgFunc::getProgType", {L" ProgFunc", getName()});
    return kNoProgType;
  }
  ProgType* type = dynamic_cast<ProgType*>(UDP_TO_ProgType->getFirstBase(rc));
  if (!rc.ok()) return kNoProgType;
  if (type == nullptr) {
    rc = error(3784, L" ProgFunc::getProgType");
    return kNoProgType;
  }
  return type->progNum;
}

KXSTRING ProgFunc::getDelimiter(KXRC& rc) {
  if (!isStored) {
    rc = error(3104, L" ProgFunc::getDelimiter", {L" ProgFunc", getName()});
    return KXSTRING();
  }
  KXINT n = UDP_TO_ProgType->entries(rc);
  if (!rc.ok()) return KXSTRING();
  if (n == 0) {
    rc = error(3104, L" ProgFunc::getDelimiter", {L" ProgFunc", getName()});
    return KXSTRING();
  }
  ProgType* type = dynamic_cast<ProgType*>(UDP_TO_ProgType->getFirstBase(rc));
  if (!rc.ok()) return KXSTRING();
  if (type == nullptr) {
    rc = error(3784, L" ProgFunc::getDelimiter");
    return KXSTRING();
  }
  return type->delimiter;
}

KXRC ProgFunc::insertAgentSite(AgentSite* site) {
  if (!isStored) return error(3104, L"ProgFunc::insertAgentSite", {L"ProgFunc", getName()});
  if (site == nullptr || !site->isStored)
    return error(3106, L"ProgFunc::insertAgentSite", {L"ProgFunc", L"insertAgentSite"});
  return UDP_TO_AgentSite->addDB(site, 0);
}

KXRC ProgFunc::insertStoreProcIR(InformationResource* resource) {
  if (!isStored) return error(3104, L"ProgFunc::insertStoreProcIR", {L"ProgFunc", getName()});
  if (resource == nullptr)
    return error(3106, L"ProgFunc::insertStoreProcIR", {L"ProgFunc", L"insertStoreProcIR"});
  return UDP_TO_IR->addDB(resource, 0);
}

KXRC ProgFunc::validateRelationships() {
  if (programName.empty()) return error(3746, L"ProgFunc::validateRelationships");
  KXRC rc;
  ProgType* type = getProgTypeObj(rc);
  if (!rc.ok()) return rc;
  if (type == nullptr) return error(3784, L" ProgFunc::validateRelationships", {getName()});
  KXINT typeNumber = getProgType(rc);
  if (!rc.ok()) return rc;
  if (typeNumber == 0 && (funcName.empty() || funcName == L" "))
    return error(3747, L"ProgFunc::validateRelationships", {getName()});

  // The parameters come in ascending order numbers, so any two that share
  // one stand next to each other.
  ProgParm walker;
  rc = walker.listFirstByRef(this);
  if (!rc.ok() && !isNotFound(rc)) return rc;
  if (rc.ok()) {
    KXLONG previous = walker.orderNo;
    for (;;) {
      rc = walker.listNext();
      if (isNotFound(rc)) break;
      if (!rc.ok()) return rc;
      if (walker.orderNo == previous)
        return error(3819, L" ProgFunc::validateRelationships", {getName()});
      previous = walker.orderNo;
    }
  }

  KXINT resources = UDP_TO_IR->entries(rc);
  if (!rc.ok()) return rc;
  if (resources > 0 && typeNumber != 4)
    return error(3306, L"ProgFunc::validateRelationships", {getName()});
  return KXRC();
}
