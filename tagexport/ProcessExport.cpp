/*
 * Writes processes and subject areas to the tag file, with the links to what belongs to them.
 * export_Process enters the process in the run's list, exports its subject area and security
 * groups, writes its own block and only then their links, because a link may not name an object
 * the file defines later. Tables, steps and schedules follow, and export_ProcessCascades comes
 * last. The list is the state they share: it stops a second export of the same object.
 */
#include "tagexport/ProcessExport.h"

#include <utility>
#include <vector>

#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tagexport/SourceExport.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/ProgramExport.h"
#include "tagexport/BlockLines.h"
#include "tagexport/StepExport.h"
#include "tagexport/StepPartExport.h"
#include "tag/KeyTable.h"
#include "tagexport/tagxlist.h"
#include "tag/ProgramProperties.h"
#include "tag/Vocabulary.h"

using namespace tagx;
using namespace tagcode;

namespace {

// The steps one of the process's cascade lists names, each exported; their
// keys into `keys`.
template <class Open>
void exportStarted(ExportRun& run, Open open, const ExportFlags& f,
                   std::vector<Euit_ParmList>& keys) {
  BusinessView step;
  forEachListed(step, open(step), [&](BusinessView& s) {
    export_BV(run, s, 0, f);
    // Asking the list after the export keeps a step that export_BV did not write from being named
    // in a cascade link.
    if (run.list.contains(&s)) keys.push_back(keyOf(run, s));  // else passed over
  });
}

}  // namespace

void export_Process(ExportRun& run, Process& process, const ExportFlags& f) {
  Euit_ParmList key;
  // The process is listed before anything it leads to is exported, so a path that comes back to it
  // ends here instead of going round again.
  if (run.list.add(&process, key) != 0) return;
  DIRId id = process.getId();

  // A process of every type is written with its subject area, where it has
  // one: a process of none is stored by its own block, as the import stored
  // it.
  {
    Subject subject;
    KXRC rc = subject.listFirstByProcess(id);
    // Not found is the one result that means no subject area. Any other failure counts as found at
    // first and is thrown by the check below, before the subject is used.
    const bool inSubject = !DIRBase::isNotFound(rc);
    Euit_ParmList subjectKey;
    if (inSubject) {
      check(rc);
      export_Subject(run, subject);
      subjectKey = keyOf(run, subject);
    }
    tellPassedOver(run, process, L"COLL_TO_Process", true, inSubject ? 1 : 0);

    // The groups are exported ahead of the process's block and linked after it, so their keys are
    // kept in between. Two new groups give two group blocks, the process block, then two links.
    std::vector<Euit_ParmList> groupKeys;
    SecurityGroup group;
    tellPassedOver(run, process, L"Process_TO_SG", false,
                   forEachListed(group, group.listFirstByProcess(id), [&](SecurityGroup& g) {
                     export_SecurityGroup(run, g);
                     groupKeys.push_back(keyOf(run, g));
                   }));

    begin_instance(run.tagFile, run.blocks, kProcess);
    propQ(run.tagFile, tagkey::kName, process.getName());
    propDescriptions(run.tagFile, process);
    propRows(run.tagFile, tagprop::processProperties(), process);
    end_instance(run.tagFile, run.blocks, kProcess);
    if (inSubject) export_relation(run.tagFile, run.blocks, kSubject, subjectKey, kProcess, key, 1);
    for (const Euit_ParmList& g : groupKeys)
      export_relation(run.tagFile, run.blocks, kProcess, key, kSecurityGroup, g, 0);
  }

  DataResource table;
  tellPassedOver(run, process, L"Process_TO_DR", false,
                 forEachListed(table, table.listFirstByProcess(id), [&](DataResource& t) {
                   export_LinkedTable(run, t, f.nonWarehouseTables);
                   export_relation(run.tagFile, run.blocks, kProcess, key, kTable,
                                   keyOf(run, t), 0);
                 }));

  BusinessView step;
  tellPassedOver(run, process, L"Process_TO_BV", false,
                 forEachListed(step, step.listFirstByProcess(id),
                               [&](BusinessView& s) { export_BV(run, s, 1, f); }));

  if (f.s != 0) {
    BVSchedule schedule;
    tellPassedOver(
        run, process, L"Process_TO_BVSchedul", false,
        forEachListedByKey(run, schedule, schedule.listFirstbyProcess(&process),
                           [&](BVSchedule& s) {
                             export_Schedule(run, s, key);
                             export_relation(run.tagFile, run.blocks, kProcess, key, kSchedule,
                                             keyOf(run, s), 1);
                           }));
  }
  run.tagFile.writeCheckpoint();
  export_ProcessCascades(run, process, f);
}

void export_Subject(ExportRun& run, Subject& subject) {
  Euit_ParmList key;
  // A subject area shared by two processes is written with the first; for the second this returns,
  // and export_Process adds only the new link.
  if (run.list.add(&subject, key) != 0) return;
  begin_instance(run.tagFile, run.blocks, kSubject);
  propQ(run.tagFile, tagkey::kName, subject.getName());
  propDescriptions(run.tagFile, subject);
  propRows(run.tagFile, tagprop::subjectProperties(), subject);
  end_instance(run.tagFile, run.blocks, kSubject);

  DIRId id = subject.getId();
  SecurityGroup group;
  tellPassedOver(run, subject, L"COLL_TO_SG", false,
                 forEachListed(group, group.listFirstBySubject(id), [&](SecurityGroup& g) {
                   export_SecurityGroup(run, g);
                   export_relation(run.tagFile, run.blocks, kSubject, key, kSecurityGroup,
                                   keyOf(run, g), 1);
                 }));
  run.tagFile.writeCheckpoint();
}

// A step started after either outcome is named under both relations, as the
// import adds each outcome's link on its own.
void export_ProcessCascades(ExportRun& run, Process& process, const ExportFlags& f) {
  // The three lists are exported before the first cascade block is begun, so no step's block falls
  // inside one and the links come after these exports.
  std::vector<Euit_ParmList> successKeys;
  exportStarted(
      run, [&](BusinessView& s) { return s.listFirstNotificationBVSuccessProcess(&process); }, f,
      successKeys);
  std::vector<Euit_ParmList> failureKeys;
  exportStarted(
      run, [&](BusinessView& s) { return s.listFirstNotificationBVFailProcess(&process); }, f,
      failureKeys);
  std::vector<Euit_ParmList> bothKeys;
  exportStarted(
      run, [&](BusinessView& s) { return s.listFirstNotificationBVUnconditionalProcess(&process); },
      f, bothKeys);
  // With step A started on success, B on failure and C in both cases, successKeys becomes A, C and
  // failureKeys B, C: C is exported once and linked twice.
  successKeys.insert(successKeys.end(), bothKeys.begin(), bothKeys.end());
  failureKeys.insert(failureKeys.end(), bothKeys.begin(), bothKeys.end());

  const Euit_ParmList key = keyOf(run, process);
  for (const auto& [code, targets] : {std::make_pair(kProcessSuccessCascade, &successKeys),
                                      std::make_pair(kProcessFailureCascade, &failureKeys)}) {
    if (targets->empty()) continue;
    // The block carries the process's own key and is told apart by its code. Two steps on success
    // give one block, one link from the process and two links to steps; an outcome without steps
    // gives nothing.
    begin_instance(run.tagFile, run.blocks, code);
    keyLines(run.tagFile, key);
    end_instance(run.tagFile, run.blocks, code);
    export_relation(run.tagFile, run.blocks, kProcess, key, code, key, 0);
    for (const Euit_ParmList& step : *targets)
      export_relation(run.tagFile, run.blocks, code, key, kStep, step, 0);
    run.tagFile.writeCheckpoint();
  }
}
