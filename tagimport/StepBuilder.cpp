// Import builder of steps (ZELSAVU) and of the step relation keywords
// (BVPARENT ... BVHIDTBL, BVSRCIR, BVTARIR). A step is found by its name or
// made new; one imported again is first stripped of what the file supplies
// anew. Its object-form relations store its aliases, schedules, maps,
// attribute links and program instance with it.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "metadata/framework/MSGFRAME.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/SourceBuilding.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/LaterRows.h"
#include "tagimport/ScheduleBuilders.h"
#include "tagimport/StepFlags.h"
#include "tagimport/MSGIMP.h"
#include "tagimport/ReplacedParts.h"
#include "tag/KeyTable.h"
#include "tag/StepProperties.h"
#include "tag/Vocabulary.h"

using impbld::check;
using impbld::checkLink;
using impbld::kSource;
using impbld::number;
using impbld::text;
using impbld::typed;

namespace {

const wchar_t* const kSet = L"BusinessView_set";
const wchar_t* const kAddRel = L"BusinessView_addRel";

// The population type of a step whose program instance runs "kxpmarlo".
constexpr KXLONG kLoaderPopulation = 12;

// ---------------------------------------------------------------------------
// Finding the step, and preparing one imported again

// Walks a collection's element ids (no partner is loaded).
std::vector<DIRId> idsOf(RelationCollectionBase& c) {
  std::vector<DIRId> ids;
  KXRC rc;
  for (RelationElement* e = c.getFirstElement(rc); e != nullptr; e = c.getNextElement(rc))
    ids.push_back(e->getId());
  check(rc);
  return ids;
}

void dropAll(RelationCollectionBase& c, DIRId& stepId) { check(c.destroyDBAll(stepId)); }

// The aliases a step holds beside those the run's relations gave it, by
// step id and then name, read once per step in a transaction: an alias given
// again takes the place of the stored one of its name. The run's own are
// kept by id for the run.
struct StoredAliases {
  std::unordered_map<std::string, std::unordered_map<KXSTRING, DIRId>> byStep;
};
struct AliasesMade {
  std::unordered_set<std::string> ids;
};

// What the tag file supplies anew goes first: aliases, maps, attribute
// links, the program instance, child, cascade and table links, hidden
// tables and correlations. Its other links stay.
void prepareForReimport(ImportRun& run, BusinessView& step, const KXSTRING& name) {
  if (step.getStatus() != BusinessView::Development) {
    if (step.populationType != kLoaderPopulation) {
      KXSTRING key = name;
      throw kx_import_error(kStepInProduction, kSource, L"BusinessView_obtain",
                            {L"NAME(" + quote_parens(key) + L")"});
    }
    step.setStatus(BusinessView::Development);
  }
  DIRId stepId = step.getId();
  // A part that stays would sit beside the file's new one while the run
  // reports success: a failed delete ends the run (one already gone does
  // not).
  auto destroyed = [](const KXRC& rc) {
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  };
  for (DIRId& id : idsOf(*step.collection(BusinessView::BVToBVAlias)))
    destroyed(BVAlias::destroyId(id, 1));
  run.keptInTransaction<StoredAliases>().byStep.erase(stepId.value());
  for (DIRId& id : idsOf(*step.collection(BusinessView::BVToMap)))
    destroyed(Map::destroyId(id, 1));
  for (DIRId& id : idsOf(*step.collection(BusinessView::BVToAttLink)))
    destroyed(AttributeLink::destroyId(id, 1));

  KXRC rc;
  const KXBOOL hasProgram = step.hasUDP(rc);
  check(rc);
  if (hasProgram) {
    RelationElement* e = step.collection(BusinessView::BVToAggregFunc)->getFirstElement(rc);
    check(rc);
    if (e != nullptr) {
      AggreFunc instance;
      DIRId id = e->getId();
      check(instance.retrieveId(id));
      impbld::keepStoredPasswords(run, instance, instance.uniqueKey);
      check(step.destroyAggreFunc(&instance));
    }
  }

  for (BusinessView::Collection c :
       {BusinessView::BVToChildBV, BusinessView::BVPostCascadeTo, BusinessView::BVPostCascadeFrom,
        BusinessView::BVPostCasFailFrom, BusinessView::BVToInputDR, BusinessView::BVToOutputDR,
        BusinessView::BVToUDPManagedDR, BusinessView::BVToUDPManagedDRC})
    dropAll(*step.collection(c), stepId);
  check(step.removeAllHiddenDRs());

  // The correlations are listed first and deleted after: no delete runs
  // under the open list.
  std::vector<DIRId> correlations;
  DRCorrelation listed;
  for (rc = listed.listFirstByBV(&step); rc.ok(); rc = listed.listNext())
    correlations.push_back(listed.getId());
  if (!DIRBase::isNotFound(rc)) throw rc;
  for (DIRId& id : correlations) check(DRCorrelation::destroyId(id, 1));
}

// A step's maps are known by their number. The step's stored maps, read at
// the first map the file gives it, by number; and the steps whose maps a
// checkpoint of this run generated. Of a restart: the steps that the part
// it passes over defined (by id), and those of them that a relation there
// gave a map (by name: their rows are found at their first use).
struct StepMaps {
  std::map<std::string, std::multimap<KXINT, DIRId>> stored;
  std::set<std::string> generated;
  std::set<std::string> definedBefore;
  std::set<KXSTRING> mappedBefore;
};

DIRBase* obtain(ImportRun& run, const Euit_ParmList& key, KXBOOL defining, KXBOOL& found) {
  const KXSTRING name = impbld::keyText(key, tagkey::kName);
  auto step = std::make_unique<BusinessView>();
  KXRC rc = step->retrieve(name);
  BusinessView* obtained = impbld::lookedUp(std::move(step), rc, found);
  // A step the passed-over part imported is as that run left it.
  const bool before = run.passingOver || run.findingLeft;
  if (found && defining && before) {
    run.kept<StepMaps>().definedBefore.insert(obtained->getId().value());
    // Found at its first use after the pass, the list notes it.
    if (run.passingOver) later::definedBefore(run, *obtained);
  }
  if (found && defining && !before) {
    std::unique_ptr<BusinessView> hold(obtained);
    replaced::noteStep(run, *obtained);
    prepareForReimport(run, *obtained, name);
    hold.release();
  }
  return obtained;
}

// ---------------------------------------------------------------------------
// Properties

// The step statement comes from a numbered side file beside the tag file
// (ZELSQL), as long as ZELSQLEN announced, whichever comes first.
bool readStatement(KX_Obj& self, BusinessView& step, const Euit_Parm& p) {
  std::vector<char> bytes;
  bool ready = false;
  if (!euikx::sideFileParm(self, p, tagprop::kStepStatementLength, tagprop::kStepStatementFile,
                           kSet, bytes, ready))
    return false;
  if (ready) step.setBLOBDATA(self.sideFile.length, bytes.data());
  return true;
}

// The name, the descriptions and the side file here; the rest through the
// step's table (StepProperties.h).
void set(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& p) {
  auto* step = typed<BusinessView>(dirObj);
  const KXSTRING& name = p.nameRef();
  if (impbld::setDescribed(self, *step, p)) {
  } else if (readStatement(self, *step, p)) {
  } else if (const auto* row = tagprop::find(tagprop::stepProperties(), name)) {
    tagprop::apply(*row, *step, p, kSource);
  }
}

void store(KX_Obj& self, DIRBase*& dirObj, KXBOOL isNew) {
  auto* step = typed<BusinessView>(dirObj);
  // The update forgets that the flag was given.
  const bool flagGiven = step->multiDRLinkGiven;
  if (isNew) {
    check(step->create(1));
    replaced::noteNew(self.run(), tagcode::kStep, *step);
  } else {
    if (step->populationType == kLoaderPopulation) step->setStatus(BusinessView::Production);
    check(step->update());
  }
  if (flagGiven) kx_note_given_multi_table_flag(self.run(), *step);
}

// ---------------------------------------------------------------------------
// Object-form relations: the step stores its part objects

// A step whose file gives no composite flag has the one its databases make
// once they are linked, as its later updates work it out: a file imported
// again leaves it as the first import stored it.
void deriveAtomicFlag(BusinessView& step) {
  if (!step.hasGivenAtomicFlag()) check(step.adjustAtomicFlag());
}

// The flags the file gave (ZELCMPOS, MULTDRFL) stand over what the step's
// databases and correlations make for as long as the run holds the step;
// its row does not say they were given, so a step let go after a commit
// keeps them in its entry.
enum : uint8_t { kAtomicGiven = 1, kAtomic = 2, kMultiTableGiven = 4, kMultiTable = 8 };

uint8_t keepGivenFlags(const DIRBase& object) {
  const auto* step = dynamic_cast<const BusinessView*>(&object);
  uint8_t kept = 0;
  if (step == nullptr) return kept;
  if (step->hasGivenAtomicFlag()) kept |= kAtomicGiven | (step->atomic_flag != 0 ? kAtomic : 0);
  if (step->multiDRLinkGiven)
    kept |= kMultiTableGiven | (step->multiDRLinkFlag != 0 ? kMultiTable : 0);
  return kept;
}

void takeBackGivenFlags(DIRBase& object, uint8_t kept) {
  auto* step = typed<BusinessView>(&object);
  if ((kept & kAtomicGiven) != 0) {
    if ((kept & kAtomic) != 0)
      step->makeAtomic();
    else
      step->makeComposite();
  }
  if ((kept & kMultiTableGiven) != 0) step->setHasMultiDRLink((kept & kMultiTable) != 0 ? 1 : 0);
}

void addProgramInstance(BusinessView& step, KX_Link& link) {
  auto* instance =
      impbld::targetAs<AggreFunc>(link.source, link.target, DIRBase::AggreFuncType, kAddRel);
  // The instance keeps the parameters it had, not the copies of its
  // program's that the create makes: the file gives its own through the
  // instance's relations. One not stored yet has none to read.
  KXLIST<ProgParm*> none;
  KXLIST<ProgParm*>* parms = &none;
  if (instance->isStored) {
    KXRC rc;
    parms = instance->getProgParmList(rc);
    check(rc);
  }
  ImportRun& run = link.source.run();
  for (DIRId& id : later::replacedParts(run, step, DIRBase::AggreFuncType, KXSTRING(),
                                        instance->getId(), [&](const auto& add) {
                                          KXRC rc;
                                          RelationElement* e = step.collection(
                                              BusinessView::BVToAggregFunc)->getFirstElement(rc);
                                          check(rc);
                                          if (e != nullptr) add(KXSTRING(), e->getId());
                                        })) {
    AggreFunc stored;
    check(stored.retrieveId(id));
    impbld::keepStoredPasswords(run, stored, stored.uniqueKey);
    check(step.destroyAggreFunc(&stored));
  }
  check(step.createBVAggreFunc(instance, dynamic_cast<ProgFunc*>(link.targetAssoc)));
  impbld::noteStepOfProgram(link);
  check(instance->setProgParmList(parms));
}

// The maps of steps that relations stored before a restart, by step id and
// then number, read once per step in a transaction.
struct StoredMaps {
  std::unordered_map<std::string, std::unordered_map<KXINT, DIRId>> byStep;
};

// The column maps and program instances that step relations stored before
// a restart, held empty to their first use: by entry, the step's.
struct MapsPassedOver {
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> stepOf;
};
struct InstancesPassedOver {
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> stepOf;
};

// A map, program instance or attribute link that the relation stored
// before a restart: noted for its first use, when the step's row is found
// and with it the step's map of its number, its instance or its link of
// the link's name (one the list holds already is found now); its
// schedules stay.
void passedOver(KX_Link& link) {
  if (link.target.isRelation || link.targetEntry == nullptr) return;
  if (link.target.objType == DIRBase::BVScheduleType) {
    kx_schedule_passed_over(link.source, link.target);
    return;
  }
  ImportRun& run = link.source.run();
  if (link.target.objType == DIRBase::MapType) {
    run.kept<StepMaps>().mappedBefore.insert(impbld::keyText(link.source.keys(), tagkey::kName));
    if (link.sourceEntry != nullptr)
      run.keptWithObjects<MapsPassedOver>().stepOf[link.targetEntry] = link.sourceEntry;
    return;
  }
  if (link.targetEntry->isLeftToUse() && link.sourceEntry != nullptr) {
    if (link.target.objType == DIRBase::AggreFuncType) {
      run.keptWithObjects<InstancesPassedOver>().stepOf[link.targetEntry] = link.sourceEntry;
      impbld::noteStepOfProgram(link);
      return;
    }
    if (link.target.objType == DIRBase::AttributeLinkType) {
      auto& links = run.keptWithObjects<euikx::LinksPassedOver>();
      links.stepOf[link.targetEntry] = link.sourceEntry;
      const KXSTRING name = impbld::typed<AttributeLink>(link.targetEntry->dirObj)->getName();
      links.linksOf[{link.sourceEntry, name}].push_back(link.targetEntry);
      return;
    }
  }
  if (link.target.objType != DIRBase::AggreFuncType &&
      link.target.objType != DIRBase::AttributeLinkType)
    return;
  // These are found through the step's row now.
  DIRBase* source = link.source.dirObj;
  if (link.sourceEntry != nullptr && link.sourceEntry->isLeftToUse())
    source = link.list.heldNow(*link.sourceEntry);
  auto* step = impbld::typed<BusinessView>(source);
  KXRC rc;
  // Its program instance: the step holds one.
  if (link.target.objType == DIRBase::AggreFuncType) {
    impbld::noteStepOfProgram(link);
    RelationElement* e = step->collection(BusinessView::BVToAggregFunc)->getFirstElement(rc);
    check(rc);
    // The relation stored it with the step: a step without one is not the
    // row that part stored.
    if (e == nullptr) kx_refuse_restart(link.source.run(), *link.targetEntry);
    DIRId id = e->getId();
    auto instance = std::make_unique<AggreFunc>();
    check(instance->retrieveId(id));
    later::foundBefore(link.source.run(), DIRBase::AggreFuncType, id);
    // Its parameters after the checkpoint take the place of those a later
    // commit of the run before stored.
    later::definedBefore(link.source.run(), *instance);
    link.list.rebind(*link.targetEntry, std::move(instance));
    return;
  }
  link.list.held(*link.targetEntry);
  impbld::takeOwnersLink(run, *link.targetEntry, *step, *step->collection(BusinessView::BVToAttLink));
}

// The links of its name that relations before a restart gave the step are
// found first (euikx::findLinksGivenBefore).
void findLinksGivenBefore(KX_Link& link, const KXSTRING& name) {
  euikx::findLinksGivenBefore(link.list,
                              link.source.run().keptWithObjects<euikx::LinksPassedOver>().linksOf,
                              link.sourceEntry, name);
}

// An attribute link of a step defined before a restart checkpoint takes
// the place of the stored one of its name that the run before stored after
// that checkpoint (LaterRows.h).
void replaceLaterLink(ImportRun& run, BusinessView& step, AttributeLink& attributeLink) {
  RelationCollectionBase& links = *step.collection(BusinessView::BVToAttLink);
  const std::vector<DIRId> gone = later::replacedParts(
      run, step, DIRBase::AttributeLinkType, attributeLink.getName(), attributeLink.getId(),
      [&](const auto& add) {
        KXRC rc;
        for (DIRBase* l = links.getFirstBase(rc); l != nullptr; l = links.getNextBase(rc))
          add(l->getName(), l->getId());
        check(rc);
      });
  for (DIRId id : gone) {
    KXRC rc = AttributeLink::destroyId(id, 1);
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  }
  if (!gone.empty()) links.unload();
}

// The file's map takes the place of the step's stored map of its number.
// Maps a checkpoint generated for a step that had none give way all at
// once: the file gives the step maps of its own. `name` is the step's key.
void makeRoomForMap(ImportRun& run, BusinessView& step, Map& map, const KXSTRING& name) {
  StepMaps& maps = run.kept<StepMaps>();
  const std::string stepId = step.getId().value();
  auto held = maps.stored.find(stepId);
  if (held == maps.stored.end()) {
    held = maps.stored.emplace(stepId, std::multimap<KXINT, DIRId>()).first;
    RelationCollectionBase& c = *step.collection(BusinessView::BVToMap);
    KXRC rc;
    for (RelationElement* e = c.getFirstElement(rc); e != nullptr; e = c.getNextElement(rc)) {
      DIRBase* stored = e->getValue(rc);
      if (stored == nullptr && DIRBase::isNotFound(rc)) continue;
      check(rc);
      held->second.emplace(static_cast<Map*>(stored)->getSeqNo(), e->getId());
    }
    if (!DIRBase::isNotFound(rc)) check(rc);
    // A step that the part a restart passed over defined and gave no map:
    // the maps it holds are those a checkpoint there generated (or ones
    // this file gives after the restart, which it gives again).
    if (!held->second.empty() && maps.definedBefore.count(stepId) != 0 &&
        maps.mappedBefore.count(name) == 0)
      maps.generated.insert(stepId);
  }
  std::vector<DIRId> gone;
  if (maps.generated.erase(stepId) != 0) {
    for (auto& entry : held->second) gone.push_back(entry.second);
    held->second.clear();
  } else {
    auto same = held->second.equal_range(map.getSeqNo());
    for (auto it = same.first; it != same.second; ++it) gone.push_back(it->second);
    held->second.erase(same.first, same.second);
  }
  if (gone.empty()) return;
  for (DIRId& id : gone) {
    KXRC rc = Map::destroyId(id, 1);
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  }
  step.collection(BusinessView::BVToMap)->unload();
}

// The file's alias of a step. One the step holds already (a file that gives
// the alias without the step's tagset, imported again) is replaced, not
// made a second time; an alias of another step stays a duplicate.
void linkAlias(ImportRun& run, BusinessView& step, BVAlias& alias) {
  if (alias.isStored()) {
    // Named twice: this run stored it already.
    KXRC rc;
    RelationCollectionBase& c = *step.collection(BusinessView::BVToBVAlias);
    for (RelationElement* e = c.getFirstElement(rc); e != nullptr; e = c.getNextElement(rc))
      if (e->getId() == alias.getId()) return;
    check(rc);
    check(step.createBVAlias(&alias));
    return;
  }
  const std::string stepId = step.getId().value();
  auto& byStep = run.keptInTransaction<StoredAliases>().byStep;
  auto& made = run.keptWithObjects<AliasesMade>().ids;
  auto [held, first] = byStep.try_emplace(stepId);
  RelationCollectionBase& c = *step.collection(BusinessView::BVToBVAlias);
  if (first) {
    c.unload();
    KXRC rc;
    for (DIRBase* a = c.getFirstBase(rc); a != nullptr; a = c.getNextBase(rc))
      if (made.count(a->getId().value()) == 0) held->second.emplace(a->getName(), a->getId());
    check(rc);
  }
  auto found = held->second.find(alias.getName());
  if (found != held->second.end()) {
    DIRId id = found->second;
    held->second.erase(found);
    KXRC rc = BVAlias::destroyId(id, 1);
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
    c.unload();
  }
  check(step.createBVAlias(&alias));
  made.insert(alias.getId().value());
}

void addRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* step = typed<BusinessView>(source.dirObj);
  switch (target.objType) {
    case DIRBase::BVScheduleType:
      // Stores the schedule and marks it stored itself.
      kx_schedule_relation(source, target, kAddRel);
      return;
    case DIRBase::BVAliasType: {
      auto* alias = impbld::targetAs<BVAlias>(source, target, DIRBase::BVAliasType, kAddRel);
      if (alias->getName() != step->getName()) linkAlias(source.run(), *step, *alias);
      break;
    }
    case DIRBase::MapType: {
      auto* map = impbld::targetAs<Map>(source, target, DIRBase::MapType, kAddRel);
      makeRoomForMap(source.run(), *step, *map, impbld::keyText(source.keys(), tagkey::kName));
      check(step->createMap(map));
      break;
    }
    case DIRBase::AttributeLinkType: {
      auto* attributeLink =
          impbld::targetAs<AttributeLink>(source, target, DIRBase::AttributeLinkType, kAddRel);
      findLinksGivenBefore(link, attributeLink->getName());
      if (link.targetEntry != nullptr &&
          impbld::takeStepsLinkOnItsColumn(source.run(), *link.targetEntry, *step)) {
        attributeLink = impbld::typed<AttributeLink>(link.targetEntry->dirObj);
        target.dirObj = attributeLink;
      }
      replaceLaterLink(source.run(), *step, *attributeLink);
      // Its own tagset stored it already: it is related, not made twice,
      // under the same rule for a step in production.
      if (attributeLink->isStored())
        checkLink(step->createAttributeLink(attributeLink));
      else
        check(step->createAttributeLink(attributeLink));
      break;
    }
    case DIRBase::AggreFuncType:
      addProgramInstance(*step, link);
      break;
    case DIRBase::AgentSiteType: {
      KXRC rc = step->setAgentSite(
          impbld::targetAs<AgentSite>(source, target, DIRBase::AgentSiteType, kAddRel));
      if (!rc.ok() && rc.nativeCode != -803) throw rc;
      break;
    }
    case DIRBase::SecurityGroupType:
      // Read over; a group that is nowhere is missing all the same.
      if (target.importState == Euit_ListEntry::Undefined) throw target.notFound(kAddRel);
      break;
    case DIRBase::InformationResourceType:
      checkLink(step->setTargetIR(impbld::targetAs<InformationResource>(
          source, target, DIRBase::InformationResourceType, kAddRel)));
      deriveAtomicFlag(*step);
      break;
    default:
      throw kx_wrong_target(source, target, kAddRel);
  }
  Euit_List& list = source.run().objects();
  if (list.state(target.listType(), target.keys()) == Euit_ListEntry::New)
    list.setCreatedFlag(target.listType(), target.keys());
}

// The commit checkpoint gives a step with a target table but no maps the
// table's default maps, then checks its relations.
void checkpoint(ImportRun& run, Euit_ListEntry& entry) {
  auto* step = typed<BusinessView>(entry.dirObj);
  KXRC rc;
  DataResource* target = step->getTargetResource(rc);
  check(rc);
  if (target != nullptr) {
    RelationElement* map = step->collection(BusinessView::BVToMap)->getFirstElement(rc);
    check(rc);
    if (map == nullptr) {
      check(step->createMapsTar(target));
      StepMaps& maps = run.kept<StepMaps>();
      maps.generated.insert(step->getId().value());
      maps.stored.erase(step->getId().value());
    }
  }
  check(step->validateRelationships());
}

// ---------------------------------------------------------------------------
// Relation-form handlers: the source is the step keyed by its NAME. A target
// of another type than the handler's is passed over.

template <typename T>
T* targetOf(KX_Obj& target, DIRBase::objectType type) {
  return target.objType == type ? dynamic_cast<T*>(target.dirObj) : nullptr;
}

BusinessView& stepOf(DIRBase* dirObj) { return *typed<BusinessView>(dirObj); }

Process* processOf(const KX_Link& link) { return dynamic_cast<Process*>(link.targetAssoc); }

KXRC noIdYet(const KXRC& rc, const KX_Obj& target, const wchar_t* method) {
  if (rc.code != kNotStoredToRelate) return rc;
  // The object without an id is the one the relation refers to.
  return target.notFound(method);
}

// A link between the step and another object that is there already (one
// the import made itself, as a reader's child link to the writer of its
// table, or one the file gives twice) is kept, as every relation is.
void bvparentAdd(KX_Link& link) {
  if (auto* child = targetOf<BusinessView>(link.target, DIRBase::BusinessViewType))
    checkLink(stepOf(link.source.dirObj).insertChildBV(child));
}

void bvpostbvAdd(KX_Link& link) {
  if (auto* next = targetOf<BusinessView>(link.target, DIRBase::BusinessViewType))
    checkLink(stepOf(link.source.dirObj).insertPostCascadeToBV(next));
}

void bvfailbvAdd(KX_Link& link) {
  if (auto* next = targetOf<BusinessView>(link.target, DIRBase::BusinessViewType))
    checkLink(stepOf(link.source.dirObj).insertPostCascadeToBVFail(next));
}

void bvntfysgAdd(KX_Link& link) {
  if (auto* group = targetOf<SecurityGroup>(link.target, DIRBase::SecurityGroupType))
    checkLink(stepOf(link.source.dirObj).insertNotificationSecurityGroup(group));
}

void bvhidtblAdd(KX_Link& link) {
  auto* table = targetOf<DataResource>(link.target, DIRBase::DataResourceType);
  if (table == nullptr) return;
  KXRC rc = stepOf(link.source.dirObj).insertHiddenDR(table);
  if (!impbld::linkMade(rc)) throw noIdYet(rc, link.target, L"BVhidtbl_add");
}

void bvinptblAdd(KX_Link& link) {
  auto* table = targetOf<DataResource>(link.target, DIRBase::DataResourceType);
  if (table == nullptr) return;
  if (Process* process = processOf(link)) checkLink(process->addDataResource(table));
  KXRC rc = stepOf(link.source.dirObj).insertSourceResource(table);
  if (!impbld::linkMade(rc)) throw noIdYet(rc, link.target, L"BVinptbl_add");
}

// The table as stored: the list's object when the run stored or read its
// row in this transaction, else the row read again by its id (`copy` holds
// it). A table that is not stored fails.
DataResource& storedTable(const KX_Link& link, DataResource& table,
                          std::unique_ptr<DataResource>& copy) {
  const Euit_ListEntry* entry = link.targetEntry;
  if (entry != nullptr && entry->dirObj == &table && entry->state == Euit_ListEntry::Stored &&
      !entry->isCommitted() && table.isStored())
    return table;
  copy = std::make_unique<DataResource>();
  DIRId id = table.getId();
  check(copy->retrieveId(id));
  return *copy;
}

// The target-table properties that the step holds move to the table when
// the step belongs to a process.
void moveTargetProperties(BusinessView& step, Process& process, DataResource& table) {
  checkLink(process.addDataResource(&table));
  if (step.persistentFlag)
    table.makePersistent();
  else
    table.makeTransient();
  table.setMaxEditions(step.getMaxEditionsBVOnly());
  table.setAutoGenCreateStmt(step.getAutoGenCreateStmtBVOnly());
  KXRC rc;
  const KXSTRING create = step.getCreateStmtBVOnly(rc);
  check(rc);
  table.createStmt.setValue(create);
  table.setCreateTarTab(step.getCreateTarTabBVOnly());
  table.setGrantToPublic(step.getGrantToPublicBVOnly());
  check(table.update(0));

  step.makeTransient();
  step.setMaxEditions(0);
  step.setAutoGenCreateStmt(0);
  step.createStmt.setValue(KXSTRING());
  step.setCreateTarTab(0);
  step.setGrantToPublic(0);
}

// The steps that read the table take its writer as a child, as a reader
// linked after the writer does (insertSourceResource): the links come out
// the same whichever of the two relations the file gives first.
void linkReaders(BusinessView& writer, DataResource& table) {
  const DIRId writerId = writer.getId();
  KXRC rc;
  // A table stored new in this transaction: its readers are the steps
  // linked to it since, in memory.
  RelationCollectionBase* readers = table.collection(DataResource::BVToInputDR);
  if (readers->knownToMatch()) {
    for (DIRBase* r = readers->getFirstBase(rc); r != nullptr; r = readers->getNextBase(rc)) {
      if (r->getId() == writerId) continue;
      checkLink(typed<BusinessView>(r)->insertChildBV(&writer));
    }
    check(rc);
    return;
  }
  BusinessView reader;
  DIRId tableId = table.getId();
  for (rc = reader.listFirstSourceDR(tableId); rc.ok(); rc = reader.listNext()) {
    if (reader.getId() == writerId) continue;
    checkLink(reader.insertChildBV(&writer));
  }
  if (rc.code != 3142) check(rc);
}

void bvouttblAdd(KX_Link& link) {
  auto* table = targetOf<DataResource>(link.target, DIRBase::DataResourceType);
  if (table == nullptr) return;
  BusinessView& step = stepOf(link.source.dirObj);
  std::unique_ptr<DataResource> copy;
  DataResource& stored = storedTable(link, *table, copy);
  if (Process* process = processOf(link)) moveTargetProperties(step, *process, stored);
  // The step links the list's own table object, which lives for the run.
  if (step.bvType == 3)
    checkLink(step.insertUDPManagedDR(table));
  else {
    check(step.setTargetResource(table));
    linkReaders(step, *table);
  }
}

void bvudpoutAdd(KX_Link& link) {
  auto* table = targetOf<DataResource>(link.target, DIRBase::DataResourceType);
  if (table == nullptr) return;
  std::unique_ptr<DataResource> copy;
  (void)storedTable(link, *table, copy);
  if (Process* process = processOf(link)) checkLink(process->addDataResource(table));
  checkLink(stepOf(link.source.dirObj).insertUDPManagedDR(table));
}

// A database link that is there already counts as made, so a file imported
// again does not fail on it.
void bvsrcirAdd(KX_Link& link) {
  if (auto* db = targetOf<InformationResource>(link.target, DIRBase::InformationResourceType)) {
    checkLink(stepOf(link.source.dirObj).setSourceIR(db));
    deriveAtomicFlag(stepOf(link.source.dirObj));
  }
}

void bvtarirAdd(KX_Link& link) {
  if (auto* db = targetOf<InformationResource>(link.target, DIRBase::InformationResourceType)) {
    checkLink(stepOf(link.source.dirObj).setTargetIR(db));
    deriveAtomicFlag(stepOf(link.source.dirObj));
  }
}

void bvprebvAdd(KX_Link&) {}

// A table the step names takes the step's associated object: the process
// of the step's subject area, which the step's relation links it to.
KXBOOL resolveTarget(KX_Link& link) {
  if (link.target.objType != DIRBase::DataResourceType) return 0;
  link.resolve(0);
  link.targetAssoc = link.sourceEntry != nullptr ? link.list.assocOf(*link.sourceEntry) : nullptr;
  return 1;
}

KX_RelationBuilder stepRelation(KXINT code, KX_AddRelHandler handler) {
  KX_RelationBuilder b(code, DIRBase::BusinessViewType, handler);
  b.withStore = 1;
  return b;
}

}  // namespace

namespace {

// The multi-table flags that the steps' tagsets gave, by step id.
struct GivenMultiTableFlags {
  std::unordered_map<std::string, KXBOOL> byStep;
};

}  // namespace

void kx_note_given_multi_table_flag(ImportRun& run, BusinessView& step) {
  run.kept<GivenMultiTableFlags>().byStep[step.getId().value()] = step.multiDRLinkFlag;
}

void kx_keep_given_multi_table_flag(ImportRun& run, const DIRId& stepId, BusinessView* held) {
  const auto& byStep = run.kept<GivenMultiTableFlags>().byStep;
  auto given = byStep.find(stepId.value());
  if (given == byStep.end()) return;
  check(BusinessView::writeMultiDRLinkFlagOf(stepId, given->second));
  if (held != nullptr) held->multiDRLinkFlag = given->second;
}

namespace euikx {

bool findPassedOverMap(ImportRun& run, Euit_ListEntry& map) {
  const auto& steps = run.keptWithObjects<MapsPassedOver>().stepOf;
  const auto noted = steps.find(&map);
  if (noted == steps.end()) return false;
  Euit_List& list = run.objects();
  auto* step = typed<BusinessView>(list.heldNow(*noted->second));
  // The step's maps are read once a transaction, by number, for all of its
  // maps used there.
  auto& byStep = run.keptInTransaction<StoredMaps>().byStep;
  auto [it, first] = byStep.try_emplace(kx::toUtf8(step->getId().toString()));
  KXRC rc;
  if (first) {
    RelationCollectionBase* maps = step->collection(BusinessView::BVToMap);
    maps->unload();
    for (DIRBase* m = maps->getFirstBase(rc); m != nullptr; m = maps->getNextBase(rc))
      it->second.emplace(typed<Map>(m)->getSeqNo(), m->getId());
    check(rc);
  }
  const auto found = it->second.find(typed<Map>(map.dirObj)->getSeqNo());
  if (found == it->second.end()) return false;
  DIRId id = found->second;
  std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, DIRBase::MapType, rc));
  check(rc);
  list.rebind(map, std::move(row));
  return true;
}

bool findPassedOverInstance(ImportRun& run, Euit_ListEntry& instance) {
  const auto& steps = run.keptWithObjects<InstancesPassedOver>().stepOf;
  const auto noted = steps.find(&instance);
  if (noted == steps.end()) return false;
  Euit_List& list = run.objects();
  auto* step = typed<BusinessView>(list.heldNow(*noted->second));
  KXRC rc;
  RelationElement* e = step->collection(BusinessView::BVToAggregFunc)->getFirstElement(rc);
  check(rc);
  // The relation stored it with the step: a step without one is not the
  // row that part stored.
  if (e == nullptr) return false;
  DIRId id = e->getId();
  auto row = std::make_unique<AggreFunc>();
  check(row->retrieveId(id));
  later::foundBefore(run, DIRBase::AggreFuncType, id);
  // Its parameters after the checkpoint take the place of those a later
  // commit of the run before stored.
  later::definedBefore(run, *row);
  list.rebind(instance, std::move(row));
  return true;
}

void findLinksGivenBefore(Euit_List& list, LinksOfOwners& linksOf, const Euit_ListEntry* owner,
                          const KXSTRING& name) {
  if (owner == nullptr) return;
  const auto given = linksOf.find({owner, name});
  if (given == linksOf.end()) return;
  // Taken out first: finding an entry may ask for them again.
  const std::vector<Euit_ListEntry*> left = std::move(given->second);
  linksOf.erase(given);
  for (Euit_ListEntry* e : left)
    if (e->isLeftToUse()) list.heldNow(*e);
}

bool findPassedOverLink(ImportRun& run, Euit_ListEntry& link) {
  const auto& steps = run.keptWithObjects<LinksPassedOver>().stepOf;
  const auto noted = steps.find(&link);
  if (noted == steps.end()) return true;
  auto* step = typed<BusinessView>(run.objects().heldNow(*noted->second));
  return impbld::takeOwnersLink(run, link, *step, *step->collection(BusinessView::BVToAttLink));
}

}  // namespace euikx

KX_TypeBuilder step_builder() {
  KX_TypeBuilder b(DIRBase::BusinessViewType, &obtain);
  b.foundByKey = 1;
  // A restart finds a step it passed over at its first use.
  b.blank = []() -> DIRBase* { return new BusinessView(); };
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::stepProperties(), n) != nullptr; };
  b.checkpoint = &checkpoint;
  b.set = &set;
  b.key = &tagkey::keyParm<tagcode::kStep>;
  b.store = &store;
  b.addRel = &addRel;
  b.passedOver = &passedOver;
  b.storedByValidate = 1;
  b.resolveTarget = &resolveTarget;
  b.storesChildren = 1;
  // A file of many steps keeps their keys and ids, not the steps.
  b.releasedAtCommit = 1;
  b.keepOverRelease = &keepGivenFlags;
  b.takeBack = &takeBackGivenFlags;
  return b;
}

KX_RelationBuilder bvparent_builder() { return stepRelation(tagcode::kStepChild, &bvparentAdd); }
KX_RelationBuilder bvouttbl_builder() { return stepRelation(tagcode::kStepOutTable, &bvouttblAdd); }
KX_RelationBuilder bvinptbl_builder() { return stepRelation(tagcode::kStepInTable, &bvinptblAdd); }
KX_RelationBuilder bvudpout_builder() {
  return stepRelation(tagcode::kStepProgramTable, &bvudpoutAdd);
}
KX_RelationBuilder bvprebv_builder() { return stepRelation(tagcode::kStepPreCascade, &bvprebvAdd); }
KX_RelationBuilder bvpostbv_builder() {
  return stepRelation(tagcode::kStepSuccessCascade, &bvpostbvAdd);
}
KX_RelationBuilder bvfailbv_builder() {
  return stepRelation(tagcode::kStepFailureCascade, &bvfailbvAdd);
}
KX_RelationBuilder bvntfysg_builder() {
  return stepRelation(tagcode::kStepNotifiedGroup, &bvntfysgAdd);
}
KX_RelationBuilder bvhidtbl_builder() {
  return stepRelation(tagcode::kStepHiddenTable, &bvhidtblAdd);
}
KX_RelationBuilder bvsrcir_builder() {
  return stepRelation(tagcode::kStepSourceDatabase, &bvsrcirAdd);
}
KX_RelationBuilder bvtarir_builder() {
  return stepRelation(tagcode::kStepTargetDatabase, &bvtarirAdd);
}

namespace impbld {

namespace {
// The attribute links of owners that relations linked before a restart, by
// owner type and id and then name, read once per owner in a transaction; a
// row is taken by one entry (TakenLinks).
struct StoredOwnersLinks {
  std::unordered_map<std::string, std::multimap<KXSTRING, DIRId>> byOwner;
};
}  // namespace

bool takeStoredOwnersLink(ImportRun& run, Euit_ListEntry& entry, const DIRBase& owner,
                          RelationCollectionBase& links) {
  auto* attributeLink = typed<AttributeLink>(entry.dirObj);
  if (attributeLink->isStored()) return false;
  auto& byOwner = run.keptInTransaction<StoredOwnersLinks>().byOwner;
  auto& taken = run.keptWithObjects<TakenLinks>().ids;
  const std::string ownerKey =
      std::to_string(owner.getObjectType()) + ' ' + kx::toUtf8(owner.getId().toString());
  auto [it, first] = byOwner.try_emplace(ownerKey);
  if (first) {
    KXRC rc;
    // Read as the owner holds them now: the collection may hold what an
    // earlier transaction read.
    links.unload();
    for (DIRBase* l = links.getFirstBase(rc); l != nullptr; l = links.getNextBase(rc))
      if (taken.count(l->getId().value()) == 0) it->second.emplace(l->getName(), l->getId());
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  }
  // A row read here may have been taken since by a link found by its name.
  auto found = it->second.find(attributeLink->getName());
  while (found != it->second.end() && found->first == attributeLink->getName() &&
         taken.count(found->second.value()) != 0)
    found = it->second.erase(found);
  if (found == it->second.end() || found->first != attributeLink->getName()) return false;
  DIRId id = found->second;
  it->second.erase(found);
  taken.insert(id.value());
  auto row = std::make_unique<AttributeLink>();
  tagrc::check(row->retrieveId(id));
  later::foundBefore(run, DIRBase::AttributeLinkType, id);
  run.objects().rebind(entry, std::move(row));
  return true;
}

}  // namespace impbld
