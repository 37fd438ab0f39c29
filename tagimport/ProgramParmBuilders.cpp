// Import builders of program parameters, program instances and program
// groups.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPBUSV.h"
#include "runtime/KXSecrets.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/LaterRows.h"
#include "tagimport/MSGIPGM.h"
#include "tagimport/SourceBuilding.h"
#include "tag/KeyTable.h"
#include "tag/PropertyTable.h"
#include "tag/GroupProperties.h"
#include "tag/ProgramProperties.h"

using namespace impbld;

namespace {

// What an owner's stored parameter had, kept for the new one of its name.
struct KeptValue {
  KXSTRING name;
  KXLONG orderNo;
  parmType type;
  KXSTRING value;
};

// Per owner (type and name), its stored parameters that had a password.
struct StoredPasswords {
  std::map<std::pair<int, KXSTRING>, std::vector<KeptValue>> kept;
};

// The parameters whose tagset gave PRMDATA, until they are linked (kept
// with the list's objects).
struct GivenValues {
  std::unordered_set<const ProgParm*> parms;
};

// The program entries that the parameters linked since the list was last
// emptied were linked to.
struct ParmPrograms {
  std::unordered_map<const ProgParm*, const Euit_ListEntry*> entryOf;
};

bool hasPasswordPart(const KXSTRING& value) {
  for (const auto& part : kx::connectStringSecrets(value))
    if (part.first != part.second) return true;
  return false;
}

}  // namespace

namespace impbld {

void keepStoredPasswords(ImportRun& run, UDPBaseFunc& owner, const KXSTRING& ownerName) {
  std::vector<KeptValue> kept;
  ProgParm walker;
  KXRC rc = walker.listFirstByRef(&owner);
  // While the list is open a row is loaded, also one that came with a
  // warning.
  while (walker.list.isOpen()) {
    const KXSTRING value = walker.getParmData();
    if (walker.parmDataType == ProgParm::PASSWORD ? !value.empty() : hasPasswordPart(value))
      kept.push_back({walker.getName(), walker.orderNo, walker.parmDataType, value});
    rc = walker.listNext();
  }
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  const std::pair<int, KXSTRING> key(owner.getObjectType(), ownerName);
  auto& keptValues = run.kept<StoredPasswords>().kept;
  if (kept.empty()) {
    keptValues.erase(key);
  } else {
    keptValues[key] = std::move(kept);
  }
}

void restoreStoredPassword(ImportRun& run, ProgParm& parm, DIRBase::objectType ownerType,
                           const KXSTRING& ownerName) {
  const bool given = run.keptWithObjects<GivenValues>().parms.erase(&parm) != 0;
  auto& stored = run.kept<StoredPasswords>().kept;
  auto owner = stored.find({ownerType, ownerName});
  if (owner == stored.end()) return;
  std::vector<KeptValue>& kept = owner->second;
  auto match = kept.end();
  for (auto k = kept.begin(); k != kept.end(); ++k) {
    if (k->name != parm.getName()) continue;
    if (match == kept.end() || k->orderNo == parm.orderNo) match = k;
    if (k->orderNo == parm.orderNo) break;
  }
  if (match == kept.end()) return;
  if (parm.parmDataType == ProgParm::PASSWORD) {
    if (given || match->type != ProgParm::PASSWORD) return;
    parm.setParmData(match->value);
  } else {
    if (match->type == ProgParm::PASSWORD) return;
    parm.setParmData(kx::withStoredConnectSecrets(parm.getParmData(), match->value));
  }
  kept.erase(match);
}

void parmLinkedToProgram(KX_Link& link, const ProgParm& parm) {
  link.source.run().keptWithObjects<ParmPrograms>().entryOf[&parm] = link.sourceEntry;
}

// The parameters of the owners that relations stored before a restart, by
// owner (type and id) and then order, read once per owner in a transaction.
struct StoredParms {
  std::unordered_map<std::string, std::unordered_map<KXLONG, DIRId>> byOwner;
};

// The owners' entries of the parameters that relations stored before a
// restart, by parameter entry.
struct ParmsPassedOver {
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> ownerOf;
};

void parmPassedOver(KX_Link& link) {
  if (link.targetEntry == nullptr || link.sourceEntry == nullptr ||
      link.target.objType != DIRBase::ProgParmType)
    return;
  link.source.run().keptWithObjects<ParmsPassedOver>().ownerOf[link.targetEntry] = link.sourceEntry;
}

bool findPassedOverParm(ImportRun& run, Euit_ListEntry& parm) {
  const auto& owners = run.keptWithObjects<ParmsPassedOver>().ownerOf;
  const auto noted = owners.find(&parm);
  if (noted == owners.end()) return false;
  Euit_List& list = run.objects();
  auto* owner = dynamic_cast<UDPBaseFunc*>(list.heldNow(*noted->second));
  if (owner == nullptr) return false;
  auto& byOwner = run.keptInTransaction<StoredParms>().byOwner;
  auto [it, first] = byOwner.try_emplace(std::to_string(owner->getObjectType()) + ":" +
                                         kx::toUtf8(owner->getId().toString()));
  KXRC rc;
  if (first) {
    ProgParm scan;
    for (rc = scan.listFirstByRef(owner); rc.ok(); rc = scan.listNext())
      it->second.emplace(scan.orderNo, scan.getId());
    if (!DIRBase::isNotFound(rc)) check(rc);
  }
  auto found = it->second.find(typed<ProgParm>(parm.dirObj)->orderNo);
  if (found == it->second.end()) return false;
  DIRId id = found->second;
  std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, DIRBase::ProgParmType, rc));
  check(rc);
  later::foundBefore(run, DIRBase::ProgParmType, id);
  list.rebind(parm, std::move(row));
  return true;
}

void dropLaterParmOfOrder(ImportRun& run, UDPBaseFunc& owner, const ProgParm& parm) {
  for (DIRId& id : later::replacedParts(
           run, owner, DIRBase::ProgParmType, kx::toWString(static_cast<long long>(parm.orderNo)),
           parm.getId(), [&](const auto& add) {
             ProgParm scan;
             KXRC rc;
             for (rc = scan.listFirstByRef(&owner); rc.ok(); rc = scan.listNext())
               add(kx::toWString(static_cast<long long>(scan.orderNo)), scan.getId());
             if (!DIRBase::isNotFound(rc)) check(rc);
           })) {
    KXRC rc = ProgParm::destroyId(id, 1);
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  }
}

namespace {
// By a program's entry, the steps whose instance of it the run stored or a
// restart passed over, each once in a row.
struct StepsOfPrograms {
  std::unordered_map<const Euit_ListEntry*, std::vector<Euit_ListEntry*>> of;
};
}  // namespace

void noteStepOfProgram(KX_Link& stepToInstance) {
  if (stepToInstance.sourceEntry == nullptr || stepToInstance.targetEntry == nullptr) return;
  const Euit_ListEntry* program = stepToInstance.list.assocEntryOf(*stepToInstance.targetEntry);
  if (program == nullptr) return;
  auto& steps = stepToInstance.source.run().keptWithObjects<StepsOfPrograms>().of[program];
  if (steps.empty() || steps.back() != stepToInstance.sourceEntry)
    steps.push_back(stepToInstance.sourceEntry);
}

void programJoinedGroup(ImportRun& run, const Euit_ListEntry* programEntry,
                        const ProgFunc& program, const UDPGrouping& group) {
  if (programEntry == nullptr) return;
  const auto& of = run.keptWithObjects<StepsOfPrograms>().of;
  const auto steps = of.find(programEntry);
  if (steps == of.end()) return;
  // The step as the list holds it: a copy read apart would be written back
  // over by the list's.
  Euit_List& list = run.objects();
  for (Euit_ListEntry* entry : steps->second)
    if (auto* step = dynamic_cast<BusinessView*>(list.heldNow(*entry)))
      check(step->programJoinedGroup(program, group));
}

}  // namespace impbld

namespace {

// ---------------------------------------------------------------------------
// Program parameters: always new, stored by the relation from their owner.

void parmSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* parm = typed<ProgParm>(obj);
  const KXSTRING& name = p.nameRef();
  if (setDescribed(self, *parm, p)) {
  } else if (const auto* row = tagprop::find(tagprop::programParameterProperties(), name)) {
    tagprop::apply(*row, *parm, p, kSource, self.settingSecret());
    if (name == tagprop::kParameterValue)
      self.run().keptWithObjects<GivenValues>().parms.insert(parm);
  }
}

void parmStore(KX_Obj&, DIRBase*& obj, KXBOOL) {
  check(typed<ProgParm>(obj)->create(1));
}

// A parameter of the password type keeps its value (PRMDATA) out of the
// log: one whose tagset says PRMTYPE(3), or one this file gave before with
// that type.
const wchar_t* parmSecret(const Euit_ParmList& parms, const DIRBase* known) {
  const auto* stored = dynamic_cast<const ProgParm*>(known);
  bool password = stored != nullptr && stored->parmDataType == ProgParm::PASSWORD;
  for (size_t i = 0; i < parms.count(); ++i) {
    KXLONG n = 0;
    if (parms.at(i)->nameRef() == tagprop::kParameterType &&
        leading_number(parms.at(i)->valueRef(), n) && n == ProgParm::PASSWORD)
      password = true;
  }
  return password ? tagprop::kParameterValue : nullptr;
}

// A parameter linked to a program checks its own order number against the
// program's others: the program's checkpoint does not look at its
// parameter links again (that would read every parameter at each one).
void parmCheckpoint(ImportRun& run, Euit_ListEntry& entry) {
  auto* parm = dynamic_cast<ProgParm*>(entry.dirObj);
  if (parm == nullptr) return;
  check(parm->validateRelationships());
  KXRC rc;
  auto* program = dynamic_cast<ProgFunc*>(parm->ProgParm_TO_ProgFunc->getFirstBase(rc));
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  if (program == nullptr) return;
  // A refusal names the program's line, as its own check would.
  auto& programs = run.keptWithObjects<ParmPrograms>().entryOf;
  const auto linked = programs.find(parm);
  const Euit_ListEntry* programEntry =
      linked != programs.end() ? linked->second : nullptr;
  if (programEntry != nullptr && (programEntry->definedAt != 0 || programEntry->linkedAt != 0))
    run.lineInHand =
        programEntry->definedAt != 0 ? programEntry->definedAt : programEntry->linkedAt;
  KXRC refused = program->validateParmOrder(*parm);
  // Named as the tag file names the program, as its own check names it.
  if (!refused.ok() && refused.nativeKind == KXRC::KindMetadata && programEntry != nullptr &&
      refused.tokens[0] == program->getName())
    refused.tokens[0] = objectWords(programEntry->objType, programEntry->keyParms);
  check(refused);
}

// ---------------------------------------------------------------------------
// Program instances: always new; the step's relation stores them with their
// program, their own relations give them their parameters.

// A new parameter of an instance imported again takes the passwords its
// stored parameters had.
KXBOOL instanceResolve(KX_Link& link) {
  link.resolve(0);
  link.targetAssoc = link.targetEntry ? link.list.assocOf(*link.targetEntry) : nullptr;
  auto* parm = dynamic_cast<ProgParm*>(link.target.dirObj);
  auto* instance = dynamic_cast<AggreFunc*>(link.source.dirObj);
  if (parm != nullptr && instance != nullptr && !parm->isStored)
    restoreStoredPassword(link.source.run(), *parm, DIRBase::AggreFuncType, instance->uniqueKey);
  return 1;
}

void instanceAddRel(KX_Link& link) {
  auto* parm =
      targetAs<ProgParm>(link.source, link.target, DIRBase::ProgParmType, L"AggreFunc_addRel");
  auto* instance = typed<AggreFunc>(link.source.dirObj);
  // The step's relation stores the instance: its parameters wait for it.
  if (!instance->isStored)
    throw kx_import_error(kInstanceNotStoredYet, kSource, L"AggreFunc_addRel",
                          {link.source.keyText(), link.target.keyText()});
  dropLaterParmOfOrder(link.source.run(), *instance, *parm);
  check(instance->insertProgParm(parm));
}

// The checks name the instance by its name, which the tag file never gives:
// the message names it by its keyword and key.
void instanceCheckpoint(ImportRun&, Euit_ListEntry& entry) {
  if (auto* instance = dynamic_cast<AggreFunc*>(entry.dirObj)) {
    KXRC rc = instance->validateRelationships();
    if (!rc.ok() && rc.nativeKind == KXRC::KindMetadata && rc.tokens[0] == instance->getName())
      rc.tokens[0] = objectWords(entry.objType, entry.keyParms);
    check(rc);
  }
}

// ---------------------------------------------------------------------------
// Program groups

// The tag file's name of the group that holds the hidden programs.
const wchar_t kHiddenName[] = L"Hidden";

// A group is found by its name; "Hidden", when no group has that name,
// stands for the group of the hidden programs. A group named so of another
// type is found again by its name, or every later import of its file would
// make it anew.
DIRBase* groupObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto group = std::make_unique<UDPGrouping>();
  KXRC rc = group->retrieve(keyText(key, tagkey::kName));
  if (DIRBase::isNotFound(rc) && key.getValue(tagkey::kName) == kHiddenName) {
    group = std::make_unique<UDPGrouping>();
    rc = group->retrieveByType(UDPGrouping::hiddenType);
  }
  return lookedUp(std::move(group), rc, found);
}

void groupSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* group = typed<UDPGrouping>(obj);
  const KXSTRING& name = p.nameRef();
  if (setDescribed(self, *group, p)) {
  } else if (const auto* row = tagprop::find(tagprop::programGroupProperties(), name)) {
    tagprop::apply(*row, *group, p, kSource);
  }
}

// A program joins the group (and leaves the one it was in: the program's
// end of the link is to-one). A maker-defined group makes its programs
// maker-defined; the program was stored before this relation, so the flag
// is written at once or it would never reach the control database. Steps
// whose instance of the program the file linked before take the group's
// values, as they would have with the group known then.
void groupAddRel(KX_Link& link) {
  auto* group = typed<UDPGrouping>(link.source.dirObj);
  auto* program =
      targetAs<ProgFunc>(link.source, link.target, DIRBase::ProgFuncType, L"UDPGroup_addRel");
  checkLink(program->setUDPGrouping(group));
  programJoinedGroup(link.source.run(), link.targetEntry, *program, *group);
  if (group->MOXDefined != 0 && program->MOXDefined == 0) {
    program->setMOXDefined(1);
    check(program->update());
  }
}

}  // namespace

KX_TypeBuilder program_parameter_builder() {
  KX_TypeBuilder b(DIRBase::ProgParmType, &alwaysNew<ProgParm>);
  b.described = KX_Described::NameShort;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::programParameterProperties(), n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.checkpoint = &parmCheckpoint;
  b.set = &parmSet;
  b.key = &tagkey::keyParm<tagcode::kProgramParm>;
  b.store = &parmStore;
  b.secretParm = &parmSecret;
  // A restart finds a parameter it passed over at its first use, through
  // its owner.
  b.blank = []() -> DIRBase* { return new ProgParm(); };
  b.findLeft = &findPassedOverParm;
  b.missingRefuses = 1;
  return b;
}

KX_TypeBuilder program_instance_builder() {
  KX_TypeBuilder b(DIRBase::AggreFuncType, &alwaysNew<AggreFunc>);
  b.described = KX_Described::None;
  b.referenceNeedsDefinition = 1;
  b.checkpoint = &instanceCheckpoint;
  b.key = &tagkey::keyParm<tagcode::kProgramInstance>;
  b.addRel = &instanceAddRel;
  b.passedOver = &parmPassedOver;
  b.resolveTarget = &instanceResolve;
  // A restart finds an instance it passed over at its first use, through
  // its step.
  b.blank = []() -> DIRBase* { return new AggreFunc(); };
  b.findLeft = &euikx::findPassedOverInstance;
  b.missingRefuses = 1;
  return b;
}

KX_TypeBuilder program_group_builder() {
  KX_TypeBuilder b(DIRBase::UDPGroupingType, &groupObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::programGroupProperties(), n) != nullptr; };
  b.set = &groupSet;
  b.key = &tagkey::keyParm<tagcode::kProgramGroup>;
  b.store = &storeObject<UDPGrouping>;
  b.addRel = &groupAddRel;
  b.storedByValidate = 1;
  // A restart finds a program group it passed over at its first use.
  b.blank = []() -> DIRBase* { return new UDPGrouping(); };
  return b;
}
