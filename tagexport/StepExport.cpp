#include "tagexport/StepExport.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "metadata/framework/DDDPREL.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/programs/DDDPUDPI.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "tagexport/MSGEXP.h"
#include "tagexport/MSGXSTEP.h"
#include "tagexport/SourceExport.h"
#include "tagexport/TAGXOBJ.h"
#include "tagexport/ProcessExport.h"
#include "tagexport/ProgramExport.h"
#include "tagexport/BlockLines.h"
#include "tagexport/StepPartExport.h"
#include "tagexport/tagxlist.h"
#include "tag/KeyTable.h"
#include "tag/StepProperties.h"
#include "tag/Vocabulary.h"

using namespace tagx;
using namespace tagcode;

namespace {

// Every live partner of the step's collection `c`, in the order of their
// keys (tagx::forEachPartnerByKey).
template <class P, class F>
void forEachPartner(ExportRun& run, BusinessView& step, BusinessView::Collection c, F each) {
  tagx::forEachPartnerByKey<P>(run, step.collection(c), each);
}

// The first live partner of a single-partner collection, or null.
template <class P>
P* firstPartner(ExportRun& run, BusinessView& step, BusinessView::Collection c) {
  return tagx::firstPartner<P>(run, step.collection(c));
}


// A row of the step's table that the exporter writes itself. A retry
// setting falls back on the configured default; one that cannot be read is
// left out, and the count follows only an interval that was read (`retry`
// carries that). Whether the step has schedules travels only with its
// schedules (/s). The stored statement's lines come after the rows.
void writeHandRow(Tag_File& file, BusinessView& step, const tagprop::Property<BusinessView>& row,
                  const ExportFlags& f, KXRC& retry) {
  const KXSTRING keyword = row.keyword;
  if (keyword == tagprop::kStepHasSchedules) {
    if (row.number(step) != 0 && f.s != 0) prop(file, row.keyword, L"Y");
  } else if ((keyword == tagprop::kStepRetryInterval || keyword == tagprop::kStepRetryCount) &&
             retry.ok()) {
    const KXLONG value = keyword == tagprop::kStepRetryInterval ? step.getRetryInterval(retry)
                                                                : step.getRetryCount(retry);
    if (retry.ok()) propNum(file, row.keyword, value);
  }
}

void writeStepBlock(ExportRun& run, BusinessView& step, const ExportFlags& f) {
  begin_instance(run.tagFile, run.blocks, kStep);
  propQ(run.tagFile, tagkey::kName, step.getName());
  propDescriptions(run.tagFile, step);
  KXRC retry;
  propRows(run.tagFile, tagprop::stepProperties(), step,
           [&](const tagprop::Property<BusinessView>& row) {
             writeHandRow(run.tagFile, step, row, f, retry);
           });

  // The stored statement travels in a side file; one that cannot be read
  // is left behind.
  KXRC blob;
  const KXLONG length = step.getBLOBDATALength(blob);
  const unsigned char* bytes = blob.ok() ? step.getBLOBDATA(blob) : nullptr;
  if (blob.ok() && bytes != nullptr && length > 0) {
    const KXINT number = writeSideFile(run.tagFile, bytes, length, L"export_BV");
    propNum(run.tagFile, tagprop::kStepStatementLength, length);
    propNum(run.tagFile, tagprop::kStepStatementFile, number);
  }
  end_instance(run.tagFile, run.blocks, kStep);
}

// The population type the import gives the step as the file writes it:
// that of its program instance's program's group, a loader's by the
// program's name, and a new step's (8) without them.
KXLONG populationInTheFile(ExportRun& run, BusinessView& step) {
  KXLONG population = 8;
  AggreFunc* instance = firstPartner<AggreFunc>(run, step, BusinessView::BVToAggregFunc);
  if (instance == nullptr) return population;
  ProgFunc* program = tagx::firstPartner<ProgFunc>(run, instance->programRelation);
  if (program == nullptr) return population;
  UDPGrouping* group = tagx::firstPartner<UDPGrouping>(run, program->UDP_TO_Grouping.get());
  if (group != nullptr) population = group->groupType;
  const KXSTRING name = program->getProgramName();
  if (name == L"kxpmarlo") return 12;
  if (name == L"PRVOXOLU" || name == L"PRVOXKXU" || name == L"PRVOXKXD") return 13;
  return population;
}

// Whether the import refuses the step as the file writes it because it
// reads tables of several databases (3807), which only a step of a
// program of a group of type 11 may: its source database, or its first
// table's, against every table's.
bool readsSeveralDatabasesWithoutItsProgram(ExportRun& run, BusinessView& step) {
  if (populationInTheFile(run, step) == 11) return false;
  InformationResource* source =
      firstPartner<InformationResource>(run, step, BusinessView::BVToSourceIR);
  bool several = false;
  forEachPartner<DataResource>(run, step, BusinessView::BVToInputDR, [&](DataResource& table) {
    InformationResource* database =
        tagx::firstPartner<InformationResource>(run, table.collection(DataResource::IRToDR));
    if (database == nullptr) return;
    if (source == nullptr) {
      source = database;
    } else if (database->getDbName() != source->getDbName() ||
               database->getHostName() != source->getHostName() ||
               database->getSubdbType() != source->getSubdbType()) {
      several = true;
    }
  });
  return several;
}

}  // namespace

void write_relation_object(ExportRun& run, const Euit_ParmList& stepKey, KXINT code,
                           KXBOOL contain) {
  begin_instance(run.tagFile, run.blocks, code);
  keyLines(run.tagFile, stepKey);
  end_instance(run.tagFile, run.blocks, code);
  export_relation(run.tagFile, run.blocks, kStep, stepKey, code, stepKey, contain);
}

namespace {

void writeChildLinks(ExportRun& run, const Euit_ParmList& key,
                     const std::vector<Euit_ParmList>& children) {
  write_relation_object(run, key, kStepChild);
  for (const Euit_ParmList& child : children)
    export_relation(run.tagFile, run.blocks, kStepChild, key, kStep, child, 1);
}

}  // namespace

void export_BV(ExportRun& run, BusinessView& step, KXINT calledFromProcess, const ExportFlags& f) {
  if (run.list.contains(&step)) return;

  Process* process = firstPartner<Process>(run, step, BusinessView::ProcessToBV);
  // Every step is found again through its process; one without cannot be
  // placed by the import.
  if (process == nullptr) throw exportError(kStepWithoutProcess, L"export_BV", step.getName());
  if (calledFromProcess == 0) export_Process(run, *process, f);
  const Euit_ParmList processKey = keyOf(run, *process);
  // A step whose program another program removed cannot come back as it
  // is where it reads tables of several databases: passed over, told once.
  if (run.stepsPassedOver.count(step.getId().value()) != 0) return;
  if (readsSeveralDatabasesWithoutItsProgram(run, step)) {
    run.stepsPassedOver.insert(step.getId().value());
    run.warn(exportError(kStepWithoutItsProgram, L"export_BV", objectKey(run.tagFile, step)));
    return;
  }

  Euit_ParmList key;
  if (run.list.add(&step, key) != 0) return;
  run.list.setPending(&step, true);

  // What the step depends on, before its block. The keys are taken as each
  // partner is reached: a later walk may free the partner objects.
  std::vector<Euit_ParmList> childKeys;
  // A child not written yet: under /b, or one whose own children lead
  // back to a step whose block is still to come.
  bool childLater = false;
  forEachPartner<BusinessView>(run, step, BusinessView::BVToChildBV, [&](BusinessView& child) {
    if (f.childSteps != 0) export_BV(run, child, 0, f);
    if (f.childSteps != 0 && !run.list.contains(&child)) return;  // passed over
    if (!run.list.isWritten(&child)) childLater = true;
    childKeys.push_back(keyOf(run, child));
  });

  // The step's own links to databases only: one that is derived from its
  // tables is derived again from them where the file is imported.
  KXRC rc;
  Euit_ParmList targetDbKey;
  InformationResource* ir = firstPartner<InformationResource>(run, step, BusinessView::BVToTargetIR);
  if (ir != nullptr) {
    export_Database(run, *ir);
    targetDbKey = keyOf(run, *ir);
  }
  Euit_ParmList sourceDbKey;
  ir = firstPartner<InformationResource>(run, step, BusinessView::BVToSourceIR);
  if (ir != nullptr) {
    export_Database(run, *ir);
    sourceDbKey = keyOf(run, *ir);
  }

  Euit_ParmList targetKey;
  if (DataResource* target = firstPartner<DataResource>(run, step, BusinessView::BVToOutputDR)) {
    export_DataRes(run, *target);
    targetKey = keyOf(run, *target);
  }
  std::vector<Euit_ParmList> sourceKeys;
  forEachPartner<DataResource>(run, step, BusinessView::BVToInputDR, [&](DataResource& table) {
    export_LinkedTable(run, table, f.nonWarehouseTables);
    sourceKeys.push_back(keyOf(run, table));
  });
  std::vector<Euit_ParmList> managedKeys;
  forEachPartner<DataResource>(run, step, BusinessView::BVToUDPManagedDR, [&](DataResource& table) {
    export_DataRes(run, table);
    managedKeys.push_back(keyOf(run, table));
  });
  std::vector<Euit_ParmList> hiddenKeys;
  {
    DataResource hidden;
    tellPassedOver(run, step, L"BV_TO_Hidden_DR", false,
                   forEachListedByKey(run, hidden, hidden.listFirstHiddenBV(&step),
                                      [&](DataResource& table) {
                                        export_DataRes(run, table);
                                        hiddenKeys.push_back(keyOf(run, table));
                                      }));
  }
  {
    DRCorrelation correlation;
    tellPassedOver(run, step, L"BV_TO_Correlation", false,
                   forEachListedByKey(run, correlation, correlation.listFirstByBV(&step),
                                      [&](DRCorrelation& c) { export_CorrelationTable(run, c, f); }));
  }
  forEachPartner<Map>(run, step, BusinessView::BVToMap,
                      [&](Map& map) { export_MapTables(run, map, f); });
  forEachPartner<AttributeLink>(run, step, BusinessView::BVToAttLink,
                                [&](AttributeLink& link) { export_LinkTables(run, link, f); });
  rc = KXRC();
  Euit_ParmList siteKey;
  AgentSite* site = step.getAgentSite(rc);
  check(rc);
  if (site != nullptr) {
    export_AgentSite(run, *site);
    siteKey = keyOf(run, *site);
  }
  // The groups the step notifies travel with their links, under /s only:
  // a group without its link would come back as a group of nothing.
  std::vector<Euit_ParmList> groupKeys;
  if (f.s != 0) {
    SecurityGroup group;
    tellPassedOver(run, step, L"BV_NOTIFY_GROUPS", false,
                   forEachListed(group, group.listFirstByNotificationBV(&step),
                                 [&](SecurityGroup& g) {
                                   export_SecurityGroup(run, g);
                                   groupKeys.push_back(keyOf(run, g));
                                 }));
  }
  AggreFunc* instance = firstPartner<AggreFunc>(run, step, BusinessView::BVToAggregFunc);
  if (instance != nullptr) {
    ProgFunc* program = tagx::firstPartner<ProgFunc>(run, instance->programRelation);
    if (program != nullptr) {
      Euit_ParmList programKey;
      export_ProgFunc(run, *program, programKey);
    }
  }

  writeStepBlock(run, step, f);
  run.list.setPending(&step, false);

  // The links, then the objects that belong to the step. No checkpoint
  // falls between the block and the one that ends the step, so an import
  // restarted at a checkpoint never begins amid a step's links.
  export_relation(run.tagFile, run.blocks, kProcess, processKey, kStep, key, 1);
  forEachPartner<BVAlias>(run, step, BusinessView::BVToBVAlias,
                          [&](BVAlias& alias) { export_BVAlias(run, alias, key); });
  if (childLater)
    run.list.keepChildLinks({key, std::move(childKeys)});
  else if (!childKeys.empty())
    writeChildLinks(run, key, childKeys);
  if (!targetDbKey.empty()) {
    export_relation(run.tagFile, run.blocks, kStep, key, kStepTargetDatabase, key, 1);
    export_relation(run.tagFile, run.blocks, kStepTargetDatabase, key, kDatabase, targetDbKey, 1);
  }
  if (!sourceDbKey.empty()) {
    export_relation(run.tagFile, run.blocks, kStep, key, kStepSourceDatabase, key, 1);
    export_relation(run.tagFile, run.blocks, kStepSourceDatabase, key, kDatabase, sourceDbKey, 1);
  }
  if (!targetKey.empty()) {
    write_relation_object(run, key, kStepOutTable);
    export_relation(run.tagFile, run.blocks, kStepOutTable, key, kTable, targetKey, 1);
  }
  for (const Euit_ParmList& table : sourceKeys) {
    write_relation_object(run, key, kStepInTable);
    export_relation(run.tagFile, run.blocks, kStepInTable, key, kTable, table, 1);
  }
  for (const Euit_ParmList& table : managedKeys) {
    write_relation_object(run, key, kStepProgramTable);
    export_relation(run.tagFile, run.blocks, kStepProgramTable, key, kTable, table, 1);
  }
  if (!hiddenKeys.empty()) {
    write_relation_object(run, key, kStepHiddenTable);
    for (const Euit_ParmList& table : hiddenKeys)
      export_relation(run.tagFile, run.blocks, kStepHiddenTable, key, kTable, table, 1);
  }
  {
    DRCorrelation correlation;
    forEachListedByKey(run, correlation, correlation.listFirstByBV(&step),
                  [&](DRCorrelation& c) { export_Correlation(run, c, key); });
  }
  forEachPartner<Map>(run, step, BusinessView::BVToMap, [&](Map& map) { export_Map(run, map, key); });
  forEachPartner<AttributeLink>(run, step, BusinessView::BVToAttLink, [&](AttributeLink& link) {
    export_AttributeLink(run, link, key, kStep);
  });
  if (instance != nullptr) export_ProgInstance(run, *instance, key);
  if (!siteKey.empty())
    export_relation(run.tagFile, run.blocks, kStep, key, kAgentSite, siteKey, 0);
  if (f.s != 0) {
    forEachPartner<BVSchedule>(run, step, BusinessView::BVToSchedule, [&](BVSchedule& schedule) {
      export_Schedule(run, schedule, key);
      export_relation(run.tagFile, run.blocks, kStep, key, kSchedule, keyOf(run, schedule), 1);
    });
    if (!groupKeys.empty()) {
      write_relation_object(run, key, kStepNotifiedGroup, 0);
      for (const Euit_ParmList& group : groupKeys)
        export_relation(run.tagFile, run.blocks, kStepNotifiedGroup, key, kSecurityGroup, group, 0);
    }
  }
  run.tagFile.writeCheckpoint();
}

void export_BVAlias(ExportRun& run, BVAlias& alias, const Euit_ParmList& stepKey) {
  Euit_ParmList key;
  if (run.list.add(&alias, key) != 0) return;
  begin_instance(run.tagFile, run.blocks, kAlias);
  propQ(run.tagFile, tagkey::kName, alias.getName());
  propQIf(run.tagFile, tagprop::kShortDescription, alias.getShortDescription());
  end_instance(run.tagFile, run.blocks, kAlias);
  export_relation(run.tagFile, run.blocks, kStep, stepKey, kAlias, key, 1);
}

void export_StepCascades(ExportRun& run, const ExportFlags& f) {
  BusinessView step;
  KXINT position = 0;
  for (;;) {
    Euit_ParmList key;
    run.list.nextStep(position, key);
    if (position < 0) break;
    KXSTRING name = key.getValue(tagkey::kName);
    KXRC rc = step.retrieve(unquote_parens(name));
    check(rc);
    export_BVCascades(run, step, f);
  }
  // Every step of the run is written now, a child reached through a
  // cascade included.
  for (const TagX_List::ChildLinks& links : run.list.takeChildLinks()) {
    writeChildLinks(run, links.parent, links.children);
    run.tagFile.writeCheckpoint();
  }
}

void export_BVCascades(ExportRun& run, BusinessView& step, const ExportFlags& f) {
  if (run.list.isDone(&step)) return;
  const Euit_ParmList key = keyOf(run, step);

  // The targets first (a target outside the tag file brings its process),
  // so that the links name steps the import has already read.
  std::vector<Euit_ParmList> successKeys;
  forEachPartner<BusinessView>(run, step, BusinessView::BVPostCascadeFrom, [&](BusinessView& target) {
    export_BV(run, target, 0, f);
    if (run.list.contains(&target)) successKeys.push_back(keyOf(run, target));
  });
  std::vector<Euit_ParmList> failureKeys;
  forEachPartner<BusinessView>(run, step, BusinessView::BVPostCasFailFrom, [&](BusinessView& target) {
    export_BV(run, target, 0, f);
    if (run.list.contains(&target)) failureKeys.push_back(keyOf(run, target));
  });

  for (const auto& [code, targets] : {std::make_pair(kStepSuccessCascade, &successKeys),
                                      std::make_pair(kStepFailureCascade, &failureKeys)}) {
    if (targets->empty()) continue;
    write_relation_object(run, key, code);
    for (const Euit_ParmList& target : *targets)
      export_relation(run.tagFile, run.blocks, code, key, kStep, target, 1);
    run.tagFile.writeCheckpoint();
  }
  run.list.markDone(&step);
}
