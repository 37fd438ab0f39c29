/*
 * Fills, stores, reads and links user-defined program definitions on top of the row handling of
 * UDPBaseFunc. A program must be stored, by create or by a read, before the link methods and
 * partner getters accept it, since they test isStored first. Partners are reached through the
 * relation collections, which the constructor builds and nextRow rebuilds for each row of a list.
 * validateRelationships looks at links already stored, so it belongs after the linking. Failures
 * come back as a KXRC, either returned or through the rc argument.
 */
#include "metadata/programs/DDDPPROG.h"

#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/sources/DDDPIR.h"

DIR_LOADER(ProgFunc)

namespace {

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
  // The base class works on parameters through this pointer, which only borrows the collection
  // that ProgParm_TO_ProgFunc owns. It has to be set again whenever the collections are rebuilt,
  // or it would point to a deleted one.
  parmRelation = ProgParm_TO_ProgFunc.get();
}

void ProgFunc::nextRow() {
  UDPBaseFunc::nextRow();
  // New collections drop the partners read for the previous row, so no collection pointer may be
  // kept across a step of the list.
  makeCollections();
}

KXRC ProgFunc::ownMiss(KXRC rc) {
  // Only a not-found result raised by the base is relabelled. Other failures, and misses from
  // other modules, keep their source, so the place where they arose stays visible.
  if (isNotFound(rc) && rc.source == UDPBaseFunc::kModule) rc.source = kModule;
  return rc;
}

KXRC ProgFunc::setFuncName(const KXSTRING& input) {
  return dirSetText(funcName, input, funcNameMax,
                    valueTooLong(kModule, L"ProgFunc::setFuncName", L"funcName", input,
                                 L"ProgFunc"));
}

KXRC ProgFunc::setContact(const KXSTRING& input) {
  return dirSetText(contact, input, contactMax,
                    valueTooLong(kModule, L"ProgFunc::setContact", L"contact", input,
                                 L"ProgFunc"));
}

KXRC ProgFunc::setProgramName(const KXSTRING& input) {
  return dirSetText(programName, input, programNameMax,
                    valueTooLong(kModule, L"ProgFunc::setProgramName", L"programName", input,
                                 L"ProgFunc"));
}

KXRC ProgFunc::create(const KXBOOL /*isNew*/) {
  // A program definition always gets a newly drawn id.
  uniqueKey = L"ProgFunc";
  // The key is set before the insert because retrieve selects on it. Program instances live in the
  // same table under keys made of a step id followed by TrigFunc or AggreFunc.
  return createBase(1);
}

KXRC ProgFunc::retrieve(const KXSTRING& name) {
  // An instance carries the name of its program, so the name alone could match instance rows too;
  // the uniquekey condition leaves only the definition.
  return ownMiss(readWhere(L" WHERE name = ? and uniquekey = 'ProgFunc'",
                           {DIRParm::text(name, SQL_VARCHAR, 81)},
                           {L"ProgFunc::retrieve", KXSTRING(), {L"ProgFunc", name}}));
}

KXRC ProgFunc::link(RelationCollectionBase& coll, DIRBase* partner, bool partnerStored,
                    const wchar_t* method, const wchar_t* word, const wchar_t* operation) {
  if (!isStored) return error(3104, method, {word, getName()});
  // The caller works out partnerStored, testing the pointer before it reads the flag, because
  // DIRBase is all that is known of the partner here. Nothing is written until both checks have
  // passed.
  if (partner == nullptr || !partnerStored) return error(3106, method, {L"ProgFunc", operation});
  return coll.addDB(partner, 0);
}

template <class P>
P* ProgFunc::firstPartner(RelationCollectionBase& coll, const wchar_t* method, KXRC& rc) {
  if (!isStored) {
    rc = error(3104, method, {L" ProgFunc", getName()});
    return nullptr;
  }
  // The cast gives null for a missing partner and also for one of another class, with rc possibly
  // still good. Callers therefore check both rc and the pointer.
  return dynamic_cast<P*>(coll.getFirstBase(rc));
}

KXRC ProgFunc::setUDPGrouping(UDPGrouping* group) {
  return link(*UDP_TO_Grouping, group, group != nullptr && group->isStored,
              L" ProgFunc::setUDPGrouping", L" ProgFunc", L"setUDPGrouping");
}

UDPGrouping* ProgFunc::getUDPGrouping(KXRC& rc) {
  return firstPartner<UDPGrouping>(*UDP_TO_Grouping, L" ProgFunc::getUDPGrouping", rc);
}

KXRC ProgFunc::setProgTypeObj(ProgType* type) {
  return link(*UDP_TO_ProgType, type, type != nullptr && type->isStored, L" ProgFunc::setProgType",
              L" ProgFunc", L"setProgType");
}

ProgType* ProgFunc::getProgTypeObj(KXRC& rc) {
  return firstPartner<ProgType>(*UDP_TO_ProgType, L"ProgFunc::getProgTypeObj", rc);
}

KXINT ProgFunc::getProgType(KXRC& rc) {
  ProgType* type = firstPartner<ProgType>(*UDP_TO_ProgType, L" ProgFunc::getProgType", rc);
  if (!rc.ok()) return kNoProgType;
  // A null type with a good rc becomes error 3784 here, whereas getProgTypeObj leaves that case to
  // its caller.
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
  // A stored program without a type link gets 3104, the same code as a program that is not stored;
  // 3784 is kept for a link whose partner cannot be had as a ProgType.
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
  return link(*UDP_TO_AgentSite, site, site != nullptr && site->isStored,
              L"ProgFunc::insertAgentSite", L"ProgFunc", L"insertAgentSite");
}

// The resource's stored state is not asked: one without an id is refused by
// the relation collection.
KXRC ProgFunc::insertStoreProcIR(InformationResource* resource) {
  return link(*UDP_TO_IR, resource, true, L"ProgFunc::insertStoreProcIR", L"ProgFunc",
              L"insertStoreProcIR");
}

KXRC ProgFunc::validateParmOrder(ProgParm& parm) {
  bool repeated = false;
  KXRC rc = parm.orderNoRepeated(this, repeated);
  if (!rc.ok()) return rc;
  // The code, method text and tokens match those of validateRelationships, so a repeated number
  // looks the same whichever check finds it.
  if (repeated)
    return error(3819, L" ProgFunc::validateRelationships",
                 {getName(), kx::toWString(static_cast<long long>(parm.orderNo))});
  return KXRC();
}

KXRC ProgFunc::validateRelationships() {
  if (programName.empty()) return error(3746, L"ProgFunc::validateRelationships", {getName()});
  KXRC rc;
  // The type object is asked for before its number so that a missing type is reported with the
  // program's name; the 3784 of getProgType carries no tokens.
  ProgType* type = getProgTypeObj(rc);
  if (!rc.ok()) return rc;
  if (type == nullptr) return error(3784, L" ProgFunc::validateRelationships", {getName()});
  KXINT typeNumber = getProgType(rc);
  if (!rc.ok()) return rc;
  // Type 0 needs a function name, and a single blank counts as none. With type 4 an empty function
  // name passes.
  if (typeNumber == 0 && (funcName.empty() || funcName == L" "))
    return error(3747, L"ProgFunc::validateRelationships", {getName()});

  bool repeated = false;
  KXLONG order = 0;
  // Order numbers 1, 2, 2 end in 3819 with the token 2. A NULL and a 0 also clash, and the token
  // is then 0.
  rc = ProgParm::findRepeatedOrderNo(this, repeated, &order);
  if (!rc.ok()) return rc;
  if (repeated)
    return error(3819, L" ProgFunc::validateRelationships",
                 {getName(), kx::toWString(static_cast<long long>(order))});

  KXINT resources = UDP_TO_IR->entries(rc);
  if (!rc.ok()) return rc;
  // Only type 4 may be linked to a resource: one resource with type 0 gives 3306, while a program
  // without resources passes with any type.
  if (resources > 0 && typeNumber != 4)
    return error(3306, L"ProgFunc::validateRelationships", {getName()});
  return KXRC();
}
