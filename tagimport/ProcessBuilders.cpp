// Import builders of processes (with the steps they start after success or
// failure) and subject areas.
//
// A step that a tag file puts straight into a subject area joins a process of
// that subject area: its own, else the one the subject area used for the step
// before it, else a new process with a default name and the subject area's
// security groups.
#include <memory>
#include <vector>

#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/ScheduleBuilders.h"
#include "tag/KeyTable.h"
#include "tag/ProgramProperties.h"
#include "tag/Vocabulary.h"

using namespace impbld;

namespace {
// Processes this module loaded or made for steps of subject areas. The
// imported-object list's entries point at them as associated objects, so they
// live as long as the run.
struct OwnProcesses {
  std::vector<std::unique_ptr<Process>> kept;
};

Process* keep(ImportRun& run, std::unique_ptr<Process> process) {
  std::vector<std::unique_ptr<Process>>& kept = run.kept<OwnProcesses>().kept;
  kept.push_back(std::move(process));
  return kept.back().get();
}

// ---------------------------------------------------------------------------
// Processes

DIRBase* processObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto process = std::make_unique<Process>();
  KXRC rc = process->retrieve(keyText(key, tagkey::kName));
  return lookedUp(std::move(process), rc, found);
}

void processSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* process = typed<Process>(obj);
  if (setDescribed(self, *process, p)) return;
  if (const auto* row = tagprop::find(tagprop::processProperties(), p.nameRef()))
    tagprop::apply(*row, *process, p, kSource);
}

void processAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* process = typed<Process>(source.dirObj);
  const wchar_t* const method = L"Process_addRel";
  switch (target.objType) {
    case DIRBase::BusinessViewType:
      checkLink(process->addBusinessView(
          targetAs<BusinessView>(source, target, DIRBase::BusinessViewType, method)));
      break;
    case DIRBase::BVScheduleType:
      // Replaces the process's stored schedules on the first one of the run.
      kx_schedule_relation(source, target, method);
      break;
    case DIRBase::DataResourceType:
      checkLink(process->addDataResource(
          targetAs<DataResource>(source, target, DIRBase::DataResourceType, method)));
      break;
    case DIRBase::SecurityGroupType:
      checkLink(process->addSecurityGroup(
          targetAs<SecurityGroup>(source, target, DIRBase::SecurityGroupType, method)));
      break;
    default:
      throw kx_wrong_target(source, target, method);
  }
}

// The steps the process starts when it has succeeded, and when it has
// failed; a step started after either outcome is named by both relations.
// A target that is no step is passed over.
void processAfterRun(KX_Link& link) {
  auto* step = link.target.objType == DIRBase::BusinessViewType
                   ? dynamic_cast<BusinessView*>(link.target.dirObj)
                   : nullptr;
  if (step != nullptr)
    checkLink(typed<Process>(link.source.dirObj)->insertPostCascadeToBVSuccess(step));
}

void processAfterFailure(KX_Link& link) {
  auto* step = link.target.objType == DIRBase::BusinessViewType
                   ? dynamic_cast<BusinessView*>(link.target.dirObj)
                   : nullptr;
  if (step != nullptr)
    checkLink(typed<Process>(link.source.dirObj)->insertPostCascadeToBVFail(step));
}

// ---------------------------------------------------------------------------
// Subject areas

DIRBase* subjectObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto subject = std::make_unique<Subject>();
  KXRC rc = subject->retrieve(keyText(key, tagkey::kName));
  return lookedUp(std::move(subject), rc, found);
}

void subjectSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* subject = typed<Subject>(obj);
  if (setDescribed(self, *subject, p)) return;
  if (const auto* row = tagprop::find(tagprop::subjectProperties(), p.nameRef()))
    tagprop::apply(*row, *subject, p, kSource);
}

// The process the step belongs to in the control database, or null. The
// object the tag file gave for that process is used when there is one;
// otherwise a copy of this module's own, since the step's relation holds its
// partner only while the relation is not read again.
Process* processOfStep(ImportRun& run, BusinessView& step) {
  KXRC rc;
  RelationElement* element = step.collection(BusinessView::ProcessToBV)->getFirstElement(rc);
  if (!rc.ok()) {
    if (DIRBase::isNotFound(rc)) return nullptr;
    throw rc.addContext(L"Subject_addRel");
  }
  if (element == nullptr) return nullptr;
  DIRId id = element->getId();
  auto process = std::make_unique<Process>();
  rc = process->retrieveId(id);
  if (DIRBase::isNotFound(rc)) return nullptr;
  check(rc);
  KXSTRING name = process->getName();
  Euit_ParmList key;
  key.append(tagkey::kName, quote_parens(name));
  if (Euit_ListEntry* entry = run.objects().find(DIRBase::ProcessType, key)) {
    auto* listed = dynamic_cast<Process*>(entry->dirObj);
    if (listed != nullptr && listed->isStored() && listed->getId() == id) return listed;
  }
  return keep(run, std::move(process));
}

// A new process of the subject area, with the subject area's security groups.
Process* newProcessFor(ImportRun& run, Subject& subject) {
  auto process = std::make_unique<Process>();
  KXRC rc;
  const KXSTRING name = process->getDefaultName(rc, 1, 0);
  check(rc);
  (void)process->setName(name);
  check(process->create(1));
  Process* made = keep(run, std::move(process));
  check(subject.addProcess(made));

  SecurityGroup group;
  DIRId subjectId = subject.getId();
  for (rc = group.listFirstBySubject(subjectId); rc.ok(); rc = group.listNext())
    check(made->addSecurityGroup(&group));
  if (!DIRBase::isNotFound(rc)) throw rc;
  return made;
}

// Ends a list walk: the end of the list is success, anything else thrown.
void endOfList(const KXRC& rc) {
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
}

// The step's target, source and program-managed tables join the process.
void addStepTables(Process& process, BusinessView& step) {
  KXRC rc;
  DataResource* target = step.getTargetResource(rc);
  endOfList(rc);
  if (rc.ok() && target != nullptr) check(process.addDataResource(target));

  DataResource table;
  for (rc = table.listFirstByBVSourceTables(&step); rc.ok(); rc = table.listNext())
    check(process.addDataResource(&table));
  endOfList(rc);
  DIRId stepId = step.getId();
  for (rc = table.listFirstUDPManaged(stepId); rc.ok(); rc = table.listNext())
    check(process.addDataResource(&table));
  endOfList(rc);
  for (rc = table.listFirstUDPManagedCascade(stepId); rc.ok(); rc = table.listNext())
    check(process.addDataResource(&table));
  endOfList(rc);
}

void subjectAddStep(Subject& subject, BusinessView& step, KX_Link& link) {
  Process* process = processOfStep(link.source.run(), step);
  if (process == nullptr) process = dynamic_cast<Process*>(link.targetAssoc);
  if (process == nullptr) process = newProcessFor(link.source.run(), subject);
  link.targetAssoc = process;
  checkLink(process->addBusinessView(&step));
  addStepTables(*process, step);
}

void subjectAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* subject = typed<Subject>(source.dirObj);
  const wchar_t* const method = L"Subject_addRel";
  switch (target.objType) {
    case DIRBase::BusinessViewType:
      subjectAddStep(*subject,
                     *targetAs<BusinessView>(source, target, DIRBase::BusinessViewType, method),
                     link);
      break;
    case DIRBase::SecurityGroupType: {
      auto* group = targetAs<SecurityGroup>(source, target, DIRBase::SecurityGroupType, method);
      checkLink(subject->addSecurityGroup(group));
      // The group may use the process made or used for this subject area's
      // steps; a second import of the same file finds it linked.
      if (auto* process = dynamic_cast<Process*>(link.targetAssoc))
        checkLink(process->addSecurityGroup(group));
      break;
    }
    case DIRBase::ProcessType:
      checkLink(subject->addProcess(
          targetAs<Process>(source, target, DIRBase::ProcessType, method)));
      break;
    default:
      throw kx_wrong_target(source, target, method);
  }
}

// A step or security group the subject area names takes the subject area's
// process (its associated object), null before its first step.
KXBOOL subjectResolve(KX_Link& link) {
  const DIRBase::objectType type = link.target.objType;
  if (type != DIRBase::BusinessViewType && type != DIRBase::SecurityGroupType) return 0;
  link.resolve(0);
  link.targetAssoc = link.sourceEntry != nullptr ? link.list.assocOf(*link.sourceEntry) : nullptr;
  return 1;
}

// The process that a step's link made or found stays the subject area's and
// the step's, for their later relations.
void subjectAfterLink(KX_Link& link) {
  if (link.target.objType != DIRBase::BusinessViewType) return;
  if (link.sourceEntry != nullptr) link.list.associateOutside(*link.sourceEntry, link.targetAssoc);
  if (link.targetEntry != nullptr) link.list.associateOutside(*link.targetEntry, link.targetAssoc);
}

}  // namespace

KX_TypeBuilder process_builder() {
  KX_TypeBuilder b(DIRBase::ProcessType, &processObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::processProperties(), n) != nullptr; };
  b.set = &processSet;
  b.key = &tagkey::keyParm<tagcode::kProcess>;
  b.store = &storeObject<Process>;
  b.addRel = &processAddRel;
  b.passedOver = [](KX_Link& link) { kx_schedule_passed_over(link.source, link.target); };
  b.storedByValidate = 1;
  // A restart finds a process it passed over at its first use.
  b.blank = []() -> DIRBase* { return new Process(); };
  return b;
}

KX_RelationBuilder prpostbv_builder() {
  KX_RelationBuilder b(tagcode::kProcessSuccessCascade, DIRBase::ProcessType, &processAfterRun);
  b.withStore = 1;
  return b;
}

KX_RelationBuilder prfailbv_builder() {
  KX_RelationBuilder b(tagcode::kProcessFailureCascade, DIRBase::ProcessType, &processAfterFailure);
  b.withStore = 1;
  return b;
}

KX_TypeBuilder subject_builder() {
  KX_TypeBuilder b(DIRBase::SubjectType, &subjectObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::subjectProperties(), n) != nullptr; };
  b.set = &subjectSet;
  b.key = &tagkey::keyParm<tagcode::kSubject>;
  b.store = &storeObject<Subject>;
  b.addRel = &subjectAddRel;
  b.storedByValidate = 1;
  b.resolveTarget = &subjectResolve;
  b.afterLink = &subjectAfterLink;
  // A restart finds a subject area it passed over at its first use.
  b.blank = []() -> DIRBase* { return new Subject(); };
  return b;
}
