// A step linked to the objects around it: the checks every link member
// makes, the child links that source and target tables bring, the process
// a table must belong to, and the part objects a step creates.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

// Tests here act on step objects through their members and then check the relation rows in the
// database rather than the objects' own state. Partners such as tables, groups and programs are
// stored first, since a link is a row made of two ids. Where a step's own columns matter, the step
// is read again into a second object, so a value that was set in memory but never written shows up
// as a failure.
class StepRelations : public StepGroupsTest {
 protected:
  // Reads the step by id into a new object, so the caller compares stored values and not what `bv`
  // still holds. A failed read is recorded as a test failure, but the object is returned all the
  // same, so the result is never null.
  std::unique_ptr<BusinessView> reload(const BusinessView& bv) {
    auto again = std::make_unique<BusinessView>();
    DIRId id = bv.getId();
    ZEL_EXPECT_OK(again->retrieveId(id));
    return again;
  }
  // The parent is the source of the relation and the child its target; swapping the two arguments
  // asks about a different link.
  long long children(const BusinessView& parent, const BusinessView& child) {
    return links(L"BV_TO_ChildBV", parent.getId(), child.getId());
  }
};

// Each case runs its member three times: on an unstored step (3104), on the stored step without a
// partner (3106), and on the stored step with one. The relation is counted after the two refusals
// and again after the success, so a refusal that still wrote a row would be caught.
TEST_P(StepRelations, EveryLinkNeedsAStoredStepAndAPartner) {
  auto step = makeStep(L"STEP");
  auto other = makeStep(L"OTHER");
  auto dr = makeTable(L"T");
  auto group = makeGroup(L"G");
  auto cube = made<OLAPCube>(L"CUBE");
  using Op = std::function<KXRC(BusinessView&, bool)>;
  // The short name and the reported method are separate strings because they don't always agree:
  // insertPostCascadeToBV reports itself as insertPostCascadeToBv, and the method text of
  // insertOLAPCube begins with a blank. Correcting either text here would break the comparison.
  struct Case {
    const wchar_t* shortName;
    const wchar_t* method;
    Op op;
    const wchar_t* relation;
    DIRId partner;
    bool stepIsSource;
  } cases[] = {
      {L"insertHiddenDR", L"BusinessView::insertHiddenDR",
       [&](BusinessView& b, bool p) { return b.insertHiddenDR(p ? dr.get() : nullptr); },
       L"BV_TO_Hidden_DR", dr->getId(), true},
      {L"insertUDPManagedDR", L"BusinessView::insertUDPManagedDR",
       [&](BusinessView& b, bool p) { return b.insertUDPManagedDR(p ? dr.get() : nullptr); },
       L"BV_TO_UDPManagedDR", dr->getId(), true},
      {L"setSourceIR", L"BusinessView::setSourceIR",
       [&](BusinessView& b, bool p) { return b.setSourceIR(p ? database.get() : nullptr); },
       L"BV_TO_SourceIR", database->getId(), true},
      {L"setTargetIR", L"BusinessView::setTargetIR",
       [&](BusinessView& b, bool p) { return b.setTargetIR(p ? database.get() : nullptr); },
       L"BV_TO_TargetIR", database->getId(), true},
      {L"insertChildBV", L"BusinessView::insertChildBV",
       [&](BusinessView& b, bool p) { return b.insertChildBV(p ? other.get() : nullptr); },
       L"BV_TO_ChildBV", other->getId(), true},
      {L"insertPostCascadeToBV", L"BusinessView::insertPostCascadeToBv",
       [&](BusinessView& b, bool p) { return b.insertPostCascadeToBV(p ? other.get() : nullptr); },
       L"BV_POSTCASCADE_TO_BV", other->getId(), true},
      {L"insertPostCascadeToBVFail", L"BusinessView::insertPostCascadeToBvFail",
       [&](BusinessView& b, bool p) {
         return b.insertPostCascadeToBVFail(p ? other.get() : nullptr);
       },
       L"BV_POSTCAS_TO_BVFAIL", other->getId(), true},
      {L"insertNotificationSecurityGroup", L"BusinessView::insertNotificationSecurityGroup",
       [&](BusinessView& b, bool p) {
         return b.insertNotificationSecurityGroup(p ? group.get() : nullptr);
       },
       L"BV_NOTIFY_GROUPS", group->getId(), true},
      {L"insertOLAPCube", L" BusinessView::insertOLAPCube",
       [&](BusinessView& b, bool p) { return b.insertOLAPCube(p ? cube.get() : nullptr); },
       L"BV_TO_OLAPCube", cube->getId(), true},
      {L"insertSourceResource", L"BusinessView::insertSourceResource",
       [&](BusinessView& b, bool p) { return b.insertSourceResource(p ? dr.get() : nullptr); },
       L"BV_TO_Input_DR", dr->getId(), true},
      {L"setTargetResource", L"BusinessView::setTargetResource",
       [&](BusinessView& b, bool p) { return b.setTargetResource(p ? dr.get() : nullptr); },
       L"BV_TO_Output_DR", dr->getId(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.shortName));
    // Named but never created: the refusal has to carry the step's name, NEW, as its last token.
    BusinessView fresh;
    ASSERT_TRUE(fresh.setName(L"NEW").ok());
    expectError(c.op(fresh, true), 3104, L"DDDPBUSV", c.method, L"BusinessView", L"NEW");
    // With the partner missing, the last token is the member's short name instead of the step's
    // name.
    expectError(c.op(*step, false), 3106, L"DDDPBUSV", c.method, L"BusinessView", c.shortName);
    // Counted over all steps, which works because every case has a relation name of its own; a
    // second case on the same relation would find the row of the first.
    EXPECT_EQ(links(c.relation), 0);
    ZEL_EXPECT_OK(c.op(*step, true));
    EXPECT_EQ(links(c.relation, step->getId(), c.partner), 1);
  }

  // The agent site's relation runs from the site to the step.
  AgentSite site;
  ASSERT_TRUE(site.setName(L"SITE").ok());
  ZEL_ASSERT_OK(site.create(1));
  expectError(step->setAgentSite(nullptr), 3106, L"DDDPBUSV", L"BusinessView::setAgentSite",
              L"BusinessView", L"setAgentSite");
  ZEL_ASSERT_OK(step->setAgentSite(&site));
  EXPECT_EQ(links(L"BV_TO_AgentSite", site.getId(), step->getId()), 1);

  // Hidden tables go in one statement, and the collections start afresh.
  ZEL_ASSERT_OK(step->removeAllHiddenDRs());
  EXPECT_EQ(links(L"BV_TO_Hidden_DR"), 0);
  // The same table is linked as hidden, managed, source and target. Its source link has to
  // survive, so the removal must go by relation and not by table.
  EXPECT_EQ(links(L"BV_TO_Input_DR"), 1);
  KXRC rc;
  EXPECT_EQ(step->collection(BusinessView::BVToHiddenDR)->entries(rc), 0);
  ZEL_EXPECT_OK(rc);
  // Nothing is left to delete this time, and that still counts as success.
  ZEL_EXPECT_OK(step->removeAllHiddenDRs());
}

// A step that reads a table gets the steps that write it as children. Two writers and the reader
// itself all have T as target; inserting T as the reader's source must then give exactly one link
// to each writer and none to itself.
TEST_P(StepRelations, SourceTablesMakeTheirWritersChildren) {
  auto table = makeTable(L"T");
  auto firstWriter = makeStep(L"A_WRITER");
  auto secondWriter = makeStep(L"B_WRITER");
  auto reader = makeStep(L"READER");
  for (BusinessView* w : {firstWriter.get(), secondWriter.get(), reader.get()})
    ZEL_ASSERT_OK(w->setTargetResource(table.get()));
  // A link made before (by an earlier import) stands in the table already.
  relate(L"BV_TO_ChildBV", reader->getId(), firstWriter->getId());
  // The earlier link was written straight to the table, past the `reader` object, so a newly read
  // step does the insert.
  auto fresh = reload(*reader);
  ZEL_ASSERT_OK(fresh->insertSourceResource(table.get()));
  // One and not two: the link that stood there before is kept and not doubled.
  EXPECT_EQ(children(*reader, *firstWriter), 1);
  EXPECT_EQ(children(*reader, *secondWriter), 1);
  EXPECT_EQ(children(*reader, *reader), 0);  // never its own child
  EXPECT_EQ(links(L"BV_TO_Input_DR", reader->getId(), table->getId()), 1);

  // A new target: the readers of the old one lose the step as a child;
  // the same target again keeps the one target row.
  auto other = makeTable(L"U");
  ZEL_ASSERT_OK(firstWriter->setTargetResource(other.get()));
  EXPECT_EQ(children(*reader, *firstWriter), 0);
  EXPECT_EQ(children(*reader, *secondWriter), 1);
  // The target doesn't change, yet the reader loses this child as well, although T is still its
  // source. Code that sets a target again can't count on the child links staying.
  ZEL_ASSERT_OK(secondWriter->setTargetResource(table.get()));
  EXPECT_EQ(children(*reader, *secondWriter), 0);
  EXPECT_EQ(links(L"BV_TO_Output_DR", secondWriter->getId(), table->getId()), 1);
}

// Once a step is in a process, its sources and targets must be tables of that process; others are
// refused with 3840. The step is added before the process has any table, so even IN is refused
// until addDataResource puts it there.
TEST_P(StepRelations, TablesMustBelongToTheStepsProcess) {
  auto inProcess = makeTable(L"IN");
  auto outside = makeTable(L"OUT");
  auto step = makeStep(L"STEP");
  auto loose = makeStep(L"LOOSE");
  auto process = made<Process>(L"P");
  ZEL_ASSERT_OK(process->addBusinessView(step.get()));

  // A process without tables holds none of them.
  expectError(step->insertSourceResource(inProcess.get()), 3840, L"DDDPBUSV",
              L"BusinessView::insertSourceResource", L"BusinessView", L"insertSourceResource");
  ZEL_ASSERT_OK(process->addDataResource(inProcess.get()));
  ZEL_EXPECT_OK(step->insertSourceResource(inProcess.get()));
  ZEL_EXPECT_OK(step->setTargetResource(inProcess.get()));
  expectError(step->insertSourceResource(outside.get()), 3840, L"DDDPBUSV",
              L"BusinessView::insertSourceResource", L"BusinessView", L"insertSourceResource");
  expectError(step->setTargetResource(outside.get()), 3840, L"DDDPBUSV",
              L"BusinessView::setTargetResource", L"BusinessView", L"setTargetResource");
  EXPECT_EQ(links(L"BV_TO_Input_DR", step->getId(), outside->getId()), 0);
  // The refused target OUT must not cost the step the target it had: the check has to come before
  // the old link is removed.
  EXPECT_EQ(links(L"BV_TO_Output_DR", step->getId(), inProcess->getId()), 1);
  // A step of no process takes any table.
  ZEL_EXPECT_OK(loose->insertSourceResource(outside.get()));

  // A listing of the process's tables that fails is that failure.
  ZEL_ASSERT_OK(exec(L"DROP TABLE " + table(L"DataResource")));
  // With the DataResource table gone the membership can't be read. OUT would be refused with 3840
  // anyway, so the code is what tells a failed read from a table that doesn't belong.
  KXRC rc = step->insertSourceResource(outside.get());
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.code, 3840) << show(rc);
}

// The check that a table belongs to the step's process reads that table's
// row alone: the same rows with 50 tables in the process as with 200, where
// one that went through the process's tables would read four times as many.
TEST_P(StepRelations, ProcessCheckReadsOneRowWhateverTheProcessHolds) {
  auto process = made<Process>(L"P");
  std::vector<std::unique_ptr<DataResource>> tables;
  struct Size {
    size_t tables;
    // Rows fetched by the one check, filled in by the loop below and compared after it.
    uint64_t rows = 0;
  } sizes[] = {{50}, {200}};
  for (Size& size : sizes) {
    while (tables.size() < size.tables) {
      // Counting from 1000 keeps all names equally long, so text order is also the order of
      // creation: T1000 to T1049 for the first size, on to T1199 for the second. The first 50
      // tables stay, and the second round adds 150.
      tables.push_back(makeTable(L"T" + std::to_wstring(1000 + tables.size())));
      ZEL_ASSERT_OK(process->addDataResource(tables.back().get()));
    }
    // The table made last, which comes last in the process's order too.
    const DIRId wanted = tables.back()->getId();
    DataResource check;
    // The counter runs on from earlier work, so the cost is the difference between two readings.
    // Any other read placed between them would be counted too.
    const kx::OdbcCounts before = kx::odbcCounts();
    ZEL_ASSERT_OK(check.retrieveInProcess(process->getId(), wanted));
    size.rows = kx::odbcCounts().fetched - before.fetched;
    EXPECT_EQ(check.getId(), wanted);
  }
  EXPECT_EQ(sizes[0].rows, 1u);
  EXPECT_EQ(sizes[1].rows, sizes[0].rows) << "50 tables " << sizes[0].rows << " rows, 200 tables "
                                          << sizes[1].rows;
}

TEST_P(StepRelations, PartObjectsAreStoredAndRelated) {
  auto step = makeStep(L"STEP");
  // Without a schedule the refusal names the schedule that is missing.
  expectError(step->createBVSchedule(nullptr), 3106, L"DDDPBUSV",
              L"BusinessView::createBVSchedule", L"BusinessView", L"BVSchedule");
  BVSchedule schedule;
  ZEL_ASSERT_OK(step->createBVSchedule(&schedule));
  EXPECT_TRUE(schedule.isStored());
  EXPECT_EQ(links(L"BV_TO_Schedule", step->getId(), schedule.getId()), 1);
  // The flag is checked on a step read again, so createBVSchedule must have written it to the
  // step's row and not just set it in the object.
  EXPECT_EQ(reload(*step)->schedulesFlag, 1);

  Map map;
  ASSERT_TRUE(map.setName(L"M").ok());
  map.setTypeOfMap(Map::Literal);
  ZEL_ASSERT_OK(step->createMap(&map));
  // This relation runs from the map to the step, the opposite way to the schedule and the alias.
  EXPECT_EQ(links(L"BV_TO_Map", map.getId(), step->getId()), 1);
  // The map's row also holds the step's name, which createMap fills in; the test never sets it on
  // the map.
  EXPECT_EQ(queryText(L"SELECT bvname FROM " + table(L"map")), "STEP");

  BVAlias alias;
  ASSERT_TRUE(alias.setName(L"AL").ok());
  ZEL_ASSERT_OK(step->createBVAlias(&alias));
  EXPECT_EQ(links(L"BV_TO_BVAlias", step->getId(), alias.getId()), 1);

  // Attribute links only while the step is in development or test.
  for (auto status : {BusinessView::Production, BusinessView::None}) {
    auto fixed = makeStep(status == BusinessView::None ? L"NONE" : L"PROD", status);
    AttributeLink link;
    expectError(fixed->createAttributeLink(&link), 3705, L"DDDPBUSV",
                L"BusinessView::createAttributeLink");
  }
  EXPECT_EQ(links(L"BV_TO_AttLink_Rel"), 0);
}

// What createBVAggreFunc writes to the step depends on the program's name and group. A plain
// program in a group gives the group's type, 20, and the instance's name as join text; without a
// group the step has type 8 and keeps its text. The two special names give 12 and 13, empty the
// text and put the step into production.
TEST_P(StepRelations, ProgramInstanceSetsHowTheStepIsPopulated) {
  auto group = std::make_unique<UDPGrouping>();
  ASSERT_TRUE(group->setName(L"GROUP").ok());
  group->setGroupType(20);
  ZEL_ASSERT_OK(group->create(1));
  struct Case {
    const wchar_t* programName;
    bool grouped;
    BusinessView::statusEnum status;
    KXLONG populationType;
    const wchar_t* join;  // null: the instance's name
  } cases[] = {
      {L"prog.exe", true, BusinessView::Development, 20, nullptr},
      {L"prog.exe", false, BusinessView::Development, 8, L"KEPT"},
      {L"kxpmarlo", true, BusinessView::Production, 12, L""},
      {L"PRVOXKXU", false, BusinessView::Production, 13, L""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.programName));
    const KXSTRING tag = std::to_wstring(n++);
    auto step = makeStep(L"STEP" + tag);
    // Set in memory and not written here. That KEPT is later found in the stored row of the
    // ungrouped case shows that createBVAggreFunc writes the step as well.
    step->EUIJoinXY = L"KEPT";
    auto program = makeProgram(L"P" + tag, 1, c.programName);
    if (c.grouped) ZEL_ASSERT_OK(program->setUDPGrouping(group.get()));
    AggreFunc instance;
    ASSERT_TRUE(instance.setName(L"INST" + tag).ok());
    expectError(step->createBVAggreFunc(&instance, nullptr), 3106, L"DDDPBUSV",
                L"BusinessView::createBVAggreFunc", L"BusinessView", L"createBVAggreFunc");
    ZEL_ASSERT_OK(step->createBVAggreFunc(&instance, program.get()));
    KXRC rc;
    EXPECT_EQ(step->hasUDP(rc), 1);
    auto stored = reload(*step);
    EXPECT_EQ(stored->ProgFuncId, program->getId());
    EXPECT_EQ(stored->getStatus(), c.status);
    EXPECT_EQ(stored->populationType, c.populationType);
    EXPECT_EQ(u8(stored->EUIJoinXY), u8(c.join ? KXSTRING(c.join) : instance.getName()));

    // The instance itself moved the step to production, and from there it can't be removed; the
    // remaining checks would have nothing to look at.
    if (c.status == BusinessView::Production) {
      expectError(step->destroyAggreFunc(&instance), 3705, L"DDDPBUSV",
                  L"BusinessView::destroyAggreFunc");
      continue;
    }
    ZEL_ASSERT_OK(step->destroyAggreFunc(&instance));
    EXPECT_EQ(step->hasUDP(rc), 0);
    stored = reload(*step);
    EXPECT_EQ(stored->ProgFuncId, DIRId());
    EXPECT_EQ(stored->populationType, 8);
    // Removal goes back to the value of a newly made step, not to the KEPT that stood there before
    // the instance was created.
    EXPECT_EQ(stored->EUIJoinXY, BusinessView().EUIJoinXY);
  }
}

// A program that joins a group after the step's instance of it was stored:
// the step takes what the instance would have given with the group then; a
// step of another program, and one a self-loading program put into
// production, keep theirs.
TEST_P(StepRelations, ProgramJoiningAGroupLaterGivesItsStepsTheGroupsValues) {
  auto group = std::make_unique<UDPGrouping>();
  ASSERT_TRUE(group->setName(L"GROUP").ok());
  group->setGroupType(20);
  ZEL_ASSERT_OK(group->create(1));
  struct Case {
    const wchar_t* programName;
    bool joinsOwnProgram;
    KXLONG populationType;
    const wchar_t* join;  // null: the program's name
  } cases[] = {
      {L"prog.exe", true, 20, nullptr},
      {L"prog.exe", false, 8, L"KEPT"},
      {L"kxpmarlo", true, 12, L""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const KXSTRING tag = L"J" + std::to_wstring(n++);
    auto step = makeStep(L"STEP" + tag);
    step->EUIJoinXY = L"KEPT";
    auto program = makeProgram(L"P" + tag, 1, c.programName);
    auto other = makeProgram(L"O" + tag, 1, L"other.exe");
    AggreFunc instance;
    // The instance is stored before the program gets its group; the other way round,
    // createBVAggreFunc would already give the group's values and the later call would prove
    // nothing. The instance has no name here, and the join text expected is the program's.
    ZEL_ASSERT_OK(step->createBVAggreFunc(&instance, program.get()));
    ZEL_ASSERT_OK(program->setUDPGrouping(group.get()));
    // In the second case the step is told about a program it doesn't use, so it must stay at type
    // 8 with its text KEPT.
    ZEL_ASSERT_OK(step->programJoinedGroup(c.joinsOwnProgram ? *program : *other, *group));
    auto stored = reload(*step);
    EXPECT_EQ(stored->populationType, c.populationType);
    EXPECT_EQ(u8(stored->EUIJoinXY), u8(c.join ? KXSTRING(c.join) : program->getName()));
  }
}

// The flag is 1 as soon as a step has more than one correlation. Both correlations point to the
// same table ORDERS, so it is correlations that count, not different tables: one gives 0, two give
// 1, and after one is destroyed it is 0 again.
TEST_P(StepRelations, MultiTableFlagFollowsTheCorrelations) {
  auto orders = makeTable(L"ORDERS");
  auto step = makeStep(L"STEP");
  std::unique_ptr<DRCorrelation> made[2];
  const KXSTRING flagOfStep = L"SELECT multiDRLinkFlag FROM " + table(L"BusinessView") +
                              L" WHERE zelid = '" + step->getId().toString() + L"'";
  for (int i = 0; i < 2; ++i) {
    made[i] = std::make_unique<DRCorrelation>();
    ASSERT_TRUE(made[i]->setName(L"C" + std::to_wstring(i)).ok());
    ASSERT_TRUE(made[i]->setCorrelationName(L"T" + std::to_wstring(i)).ok());
    ZEL_ASSERT_OK(made[i]->create(1));
    ZEL_ASSERT_OK(made[i]->setBusinessViewRel(step.get()));
    ZEL_ASSERT_OK(made[i]->setDataResourceRel(orders.get()));
    ZEL_ASSERT_OK(step->refreshMultiDRLinkFlag());
    EXPECT_EQ(step->multiDRLinkFlag, i == 1 ? 1 : 0);
    EXPECT_EQ(queryInt(flagOfStep), i == 1 ? 1 : 0);
  }
  DIRId gone = made[0]->getId();
  // Destroyed by id, without the step being involved, so the refresh has to count what is stored
  // now.
  ZEL_ASSERT_OK(DRCorrelation::destroyId(gone, 1));
  ZEL_ASSERT_OK(step->refreshMultiDRLinkFlag());
  EXPECT_EQ(queryInt(flagOfStep), 0);
  // The row's stamp stays: the step read before still updates.
  ZEL_EXPECT_OK(step->update());
}

ZEL_DB_TEST_SUITE(StepRelations);

}  // namespace
