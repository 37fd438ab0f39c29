// Import builders of users and of user-defined programs.
#include <map>
#include <string>
#include <unordered_map>

#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/programs/MSGPROGS.h"
#include "metadata/sources/DDDPIR.h"
#include "tagimport/ReplacedParts.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/LaterRows.h"
#include "tagimport/MSGIPGM.h"
#include "tag/KeyTable.h"
#include "tag/ProgramProperties.h"

using namespace impbld;

namespace {

// ---------------------------------------------------------------------------
// Users

DIRBase* userObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto user = std::make_unique<KXUser>();
  KXRC rc = user->retrieveByUserID(keyText(key, tagkey::kUserId));
  return lookedUp(std::move(user), rc, found);
}

// The user id (the key) and the short description here, the rest by the
// table.
void userSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* user = typed<KXUser>(obj);
  if (setDescribed(self, *user, p)) {
  } else if (p.nameRef() == L"USRID") {
    check(user->setUserid(text(p)));
  } else if (const auto* row = tagprop::find(tagprop::userProperties(), p.nameRef())) {
    tagprop::apply(*row, *user, p, kSource);
  }
}

// A user as a relation source links nothing.
void userAddRel(KX_Link&) {}

// ---------------------------------------------------------------------------
// Programs

// The program types read in this run, one object per number. A program
// links to one of them; it stays until the run ends (a type that goes
// first clears the programs' hold on it).
struct ProgramTypes {
  std::map<KXLONG, std::unique_ptr<ProgType>> byNumber;
};

// The type a program's tagset names waits here until the program's store
// links it (kept with the list's objects).
struct GivenTypes {
  std::unordered_map<const ProgFunc*, ProgType*> byProgram;
};

std::unordered_map<const ProgFunc*, ProgType*>& givenTypes(ImportRun& run) {
  return run.keptWithObjects<GivenTypes>().byProgram;
}

ProgType* programType(KX_Obj& self, KXLONG number) {
  ImportRun& run = self.run();
  std::map<KXLONG, std::unique_ptr<ProgType>>& types = run.kept<ProgramTypes>().byNumber;
  auto it = types.find(number);
  if (it != types.end()) return it->second.get();
  auto type = std::make_unique<ProgType>();
  KXRC rc = type->retrieveProgramNum(number);
  if (DIRBase::isNotFound(rc)) {
    KXRC missing = kx_import_error(kNoProgramType, kSource, L"ProgFunc_set",
                                   {kx::toWString(static_cast<long long>(number)),
                                    self.tagKeyword() + L" " + self.keyText()});
    missing.addContext(L"program type number " + kx::toWString(number));
    throw missing;
  }
  check(rc);
  return types.emplace(number, std::move(type)).first->second.get();
}

DIRBase* programObtain(ImportRun& run, const Euit_ParmList& key, KXBOOL defining, KXBOOL& found) {
  auto program = std::make_unique<ProgFunc>();
  KXRC rc = program->retrieve(keyText(key, tagkey::kName));
  ProgFunc* obtained = lookedUp(std::move(program), rc, found);
  // A program imported again gets its parameters from the tag file anew;
  // an old one that stayed would stand beside them while the run reports
  // success, so a failed removal ends the run.
  // One the passed-over part defined (found then, or at its first use
  // after it) is as that run left it.
  if (found && defining && run.passingOver) later::definedBefore(run, *obtained);
  if (found && defining && !run.passingOver && !run.findingLeft) {
    keepStoredPasswords(run, *obtained, obtained->getName());
    replaced::noteProgram(run, *obtained);
    check(ProgParm::removeProgParm(obtained));
  }
  return obtained;
}

void programSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* program = typed<ProgFunc>(obj);
  const KXSTRING& name = p.nameRef();
  if (setDescribed(self, *program, p)) {
  } else if (name == tagprop::kProgramType) {
    // The store links the program to it.
    givenTypes(self.run())[program] = programType(self, number(p));
  } else if (const auto* row = tagprop::find(tagprop::programProperties(), name)) {
    tagprop::apply(*row, *program, p, kSource);
  }
}

// Links the program to the type the tag file gave (replacing the one it had:
// the link is to-one). A program stored before keeps its type when the file
// names none; a new program without a type is refused.
void linkProgramType(const KX_Obj& self, ProgFunc* program, ProgType* type, KXBOOL isNew) {
  if (type == nullptr) {
    if (isNew)
      throw kx_import_error(kProgramWithoutType, kSource, L"ProgFunc_store",
                            {self.tagKeyword() + L" " + self.keyText()});
    return;
  }
  checkLink(program->setProgTypeObj(type));
}

void programStore(KX_Obj& self, DIRBase*& obj, KXBOOL isNew) {
  auto* program = typed<ProgFunc>(obj);
  std::unordered_map<const ProgFunc*, ProgType*>& given = givenTypes(self.run());
  auto it = given.find(program);
  ProgType* type = nullptr;
  if (it != given.end()) {
    type = it->second;
    given.erase(it);
  }
  insertOrUpdate(*program, isNew);
  if (isNew) replaced::noteNew(self.run(), tagcode::kProgram, *program);
  linkProgramType(self, program, type, isNew);
}

void programAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* program = typed<ProgFunc>(source.dirObj);
  const wchar_t* method = L"ProgFunc_addRel";
  switch (target.objType) {
    case DIRBase::ProgParmType: {
      ProgParm* parm = targetAs<ProgParm>(source, target, DIRBase::ProgParmType, method);
      dropLaterParmOfOrder(source.run(), *program, *parm);
      check(program->insertProgParm(parm));
      parmLinkedToProgram(link, *parm);
      break;
    }
    case DIRBase::AggreFuncType:
      // The list has made the program the instance's associated object; the
      // step's relation creates the instance with it.
      break;
    case DIRBase::AgentSiteType:
      checkLink(program->insertAgentSite(
          targetAs<AgentSite>(source, target, DIRBase::AgentSiteType, method)));
      break;
    case DIRBase::InformationResourceType:
      checkLink(program->insertStoreProcIR(targetAs<InformationResource>(
          source, target, DIRBase::InformationResourceType, method)));
      break;
    default:
      throw kx_wrong_target(source, target, method);
  }
}

// A program defines its instances: the instance's entry takes the program
// as associated object, for the step's relation that creates it.
KXBOOL programResolve(KX_Link& link) {
  if (link.target.objType == DIRBase::ProgParmType) {
    // A new parameter of a program imported again takes the passwords its
    // stored parameters had.
    link.resolve(0);
    link.targetAssoc = link.targetEntry ? link.list.assocOf(*link.targetEntry) : nullptr;
    auto* parm = dynamic_cast<ProgParm*>(link.target.dirObj);
    if (parm != nullptr && !parm->isStored)
      restoreStoredPassword(link.source.run(), *parm, DIRBase::ProgFuncType, link.source.dirObj->getName());
    return 1;
  }
  if (link.target.objType != DIRBase::AggreFuncType) return 0;
  link.resolve(1);
  if (Euit_ListEntry* e = link.targetEntry) {
    Euit_ListEntry* program = link.sourceEntry;
    if (program != nullptr && program->dirObj == link.source.dirObj)
      link.list.associate(*e, *program);
    else
      link.list.associateOutside(*e, link.source.dirObj);
  }
  return 1;
}

// The checks name the program by its name: the message names it as the tag
// file does.
void programCheckpoint(ImportRun&, Euit_ListEntry& entry) {
  if (auto* program = dynamic_cast<ProgFunc*>(entry.dirObj)) {
    KXRC rc = program->validateRelationships();
    if (!rc.ok() && rc.nativeKind == KXRC::KindMetadata && rc.tokens[0] == program->getName())
      rc.tokens[0] = objectWords(entry.objType, entry.keyParms);
    check(rc);
  }
}

}  // namespace

KX_TypeBuilder user_builder() {
  KX_TypeBuilder b(DIRBase::KXUserType, &userObtain);
  b.foundByKey = 1;
  b.described = KX_Described::NameShort;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::userProperties(), n) != nullptr; };
  b.set = &userSet;
  b.key = &tagkey::keyParm<tagcode::kUser>;
  b.store = &storeObject<KXUser>;
  b.addRel = &userAddRel;
  b.storedByValidate = 1;
  // A restart finds a user it passed over at its first use.
  b.blank = []() -> DIRBase* { return new KXUser(); };
  return b;
}

KX_TypeBuilder program_builder() {
  KX_TypeBuilder b(DIRBase::ProgFuncType, &programObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::programProperties(), n) != nullptr; };
  b.checkpoint = &programCheckpoint;
  // A parameter's checkpoint checks its order number (parmCheckpoint).
  b.uncheckedLinks = DIRBase::ProgParmType;
  b.set = &programSet;
  b.key = &tagkey::keyParm<tagcode::kProgram>;
  b.store = &programStore;
  b.addRel = &programAddRel;
  b.passedOver = &parmPassedOver;
  b.storedByValidate = 1;
  b.resolveTarget = &programResolve;
  // A restart finds a program it passed over at its first use.
  b.blank = []() -> DIRBase* { return new ProgFunc(); };
  return b;
}
