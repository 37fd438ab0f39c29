// Import builders of security groups (with their source and target
// databases), user functions and agent sites.
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUFUN.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPIR.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tag/KeyTable.h"
#include "tag/PropertyTable.h"
#include "tag/GroupProperties.h"
#include "tag/Vocabulary.h"

using namespace impbld;

namespace {

// The installation's default group or site goes by this name in a tag file.
constexpr const wchar_t* kDefaultName = tagkey::kDefaultName;

// ---------------------------------------------------------------------------
// Security groups

DIRBase* groupObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto group = std::make_unique<SecurityGroup>();
  KXRC rc = key.getValue(tagkey::kName) == kDefaultName ? group->retrieveDefault()
                                                   : group->retrieve(keyText(key, tagkey::kName));
  return lookedUp(std::move(group), rc, found);
}

void groupSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* group = typed<SecurityGroup>(obj);
  const KXSTRING& name = p.nameRef();
  if (name == tagkey::kName && p.valueRef() == kDefaultName) {
    // The default group keeps the name it has.
  } else if (setDescribed(self, *group, p)) {
  } else if (const auto* row = tagprop::find(tagprop::securityGroupProperties(), name)) {
    tagprop::apply(*row, *group, p, kSource);
  }
}

// A file's default group or site where the control database holds none:
// the one made for it becomes the installation's default, so that the file
// finds it again, under the name a new object of its type gets (a name
// that stayed empty would be taken by the next one made so).
void makeDefault(KX_Obj& source, DIRBase& object, KXINT& defaultFlag) {
  if (source.keys().getValue(tagkey::kName) != kDefaultName) return;
  defaultFlag = 1;
  if (!object.getName().empty()) return;
  KXRC rc;
  const KXSTRING name = object.getDefaultName(rc, 0, 0);
  check(rc);
  check(object.setName(name));
}

void groupStore(KX_Obj& source, DIRBase*& obj, KXBOOL isNew) {
  auto* group = typed<SecurityGroup>(obj);
  if (isNew) makeDefault(source, *group, group->KXdefault);
  insertOrUpdate(*group, isNew);
}

// The user functions that a group can be given through the import.
bool importableFunction(const KXSTRING& name) {
  return name == L"UFAdministration" || name == L"UFOperations";
}

void groupAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* group = typed<SecurityGroup>(source.dirObj);
  if (target.objType == DIRBase::KXUserType) {
    checkLink(group->addUser(targetAs<KXUser>(source, target, DIRBase::KXUserType,
                                              L"SecurityGroup_addRel")));
  } else if (target.objType == DIRBase::UserFunctionType) {
    auto* function = targetAs<UserFunction>(source, target, DIRBase::UserFunctionType,
                                            L"SecurityGroup_addRel");
    // User functions are never written: one the control database does not
    // hold is missing, whether or not the tag file defines it.
    if (function->getId() == DIRId()) throw target.notFound(L"SecurityGroup_addRel");
    if (importableFunction(function->getName())) checkLink(group->addUserFunction(function));
  } else {
    throw kx_wrong_target(source, target, L"SecurityGroup_addRel");
  }
}

// A source or target database of the group: the target must be a database.
void groupSourceDb(KX_Link& link) {
  auto* database = targetAs<InformationResource>(link.source, link.target,
                                                 DIRBase::InformationResourceType, L"SCGsrcir_add");
  checkLink(typed<SecurityGroup>(link.source.dirObj)->addSourceIR(database));
}

void groupTargetDb(KX_Link& link) {
  auto* database = targetAs<InformationResource>(link.source, link.target,
                                                 DIRBase::InformationResourceType, L"SCGtarir_add");
  checkLink(typed<SecurityGroup>(link.source.dirObj)->addTargetIR(database, 1));
}

// ---------------------------------------------------------------------------
// User functions: only looked up, never written.

DIRBase* functionObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto function = std::make_unique<UserFunction>();
  KXRC rc = function->retrieve(keyText(key, tagkey::kName));
  return lookedUp(std::move(function), rc, found);
}

void functionSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  (void)setDescribed(self, *obj, p);
}

void functionStore(KX_Obj&, DIRBase*&, KXBOOL) {}

// ---------------------------------------------------------------------------
// Agent sites

DIRBase* siteObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto site = std::make_unique<AgentSite>();
  KXRC rc = key.getValue(tagkey::kName) == kDefaultName ? site->retrieveDefault()
                                                   : site->retrieve(keyText(key, tagkey::kName));
  return lookedUp(std::move(site), rc, found);
}

void siteSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* site = typed<AgentSite>(obj);
  const KXSTRING& name = p.nameRef();
  if (name == tagkey::kName && p.valueRef() == kDefaultName) {
    // The default site keeps the name it has.
  } else if (setDescribed(self, *site, p)) {
  } else if (const auto* row = tagprop::find(tagprop::agentSiteProperties(), name)) {
    tagprop::apply(*row, *site, p, kSource);
  }
}

// A site the control database holds already keeps its stored values.
void siteStore(KX_Obj& source, DIRBase*& obj, KXBOOL isNew) {
  if (!isNew) return;
  auto* site = typed<AgentSite>(obj);
  makeDefault(source, *site, site->KXdefault);
  check(site->create(1));
}

}  // namespace

KX_TypeBuilder security_group_builder() {
  KX_TypeBuilder b(DIRBase::SecurityGroupType, &groupObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::securityGroupProperties(), n) != nullptr; };
  b.set = &groupSet;
  b.key = &tagkey::keyParm<tagcode::kSecurityGroup>;
  b.store = &groupStore;
  b.addRel = &groupAddRel;
  b.storedByValidate = 1;
  // A restart finds a group it passed over at its first use.
  b.blank = []() -> DIRBase* { return new SecurityGroup(); };
  return b;
}

KX_RelationBuilder scgsrcir_builder() {
  KX_RelationBuilder b(tagcode::kGroupSourceDatabase, DIRBase::SecurityGroupType, &groupSourceDb);
  b.withStore = 1;
  return b;
}

KX_RelationBuilder scgtarir_builder() {
  KX_RelationBuilder b(tagcode::kGroupTargetDatabase, DIRBase::SecurityGroupType, &groupTargetDb);
  b.withStore = 1;
  return b;
}

KX_TypeBuilder user_function_builder() {
  KX_TypeBuilder b(DIRBase::UserFunctionType, &functionObtain);
  b.foundByKey = 1;
  b.described = KX_Described::NameShort;
  b.set = &functionSet;
  b.key = &tagkey::keyParm<tagcode::kUserFunction>;
  b.store = &functionStore;
  // A restart finds a function it passed over at its first use; one that a
  // group there was given and the database lacks refuses the restart.
  b.blank = []() -> DIRBase* { return new UserFunction(); };
  return b;
}

KX_TypeBuilder agent_site_builder() {
  KX_TypeBuilder b(DIRBase::AgentSiteType, &siteObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::agentSiteProperties(), n) != nullptr; };
  b.set = &siteSet;
  b.key = &tagkey::keyParm<tagcode::kAgentSite>;
  b.store = &siteStore;
  b.storedByValidate = 1;
  // A restart finds a site it passed over at its first use.
  b.blank = []() -> DIRBase* { return new AgentSite(); };
  return b;
}
