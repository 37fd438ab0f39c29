// Processes: their row, their relations, and the process name in the
// run-time tables (edition, logmsgs, statistics).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPPROC.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

// Needs no database: it looks only at what a newly constructed process holds.
TEST(ProcessObject, DefaultsAndCollections) {
  Process p;
  EXPECT_EQ(p.getObjectType(), DIRBase::ProcessType);
  EXPECT_EQ(p.longDescription.name, L"ProcessDesc");
  EXPECT_EQ(p.graphicsData.name, L"graphicsData");
  EXPECT_EQ(p.getProcessType(), 1);
  EXPECT_TRUE(p.getSubjectName().empty());
  EXPECT_FALSE(p.isStored());
  struct Coll {
    Process::Collection c;
    const wchar_t* name;
    KXBOOL reverse;
    DIRBase::objectType partner;
    KXBOOL single;
  } colls[] = {
      {Process::CollToProcess, L"COLL_TO_Process", 1, DIRBase::SubjectType, 1},
      {Process::ProcessToBV, L"Process_TO_BV", 0, DIRBase::BusinessViewType, 0},
      {Process::ProcessToDR, L"Process_TO_DR", 0, DIRBase::DataResourceType, 0},
      {Process::ProcessToBVPostCas, L"Process_TO_BVPOSTCAS", 0, DIRBase::BusinessViewType, 0},
      {Process::ProcessToBVPostCaf, L"Process_TO_BVPOSTCAF", 0, DIRBase::BusinessViewType, 0},
      {Process::ProcessToSchedule, L"Process_TO_BVSchedul", 0, DIRBase::BVScheduleType, 0},
      {Process::ProcessToSG, L"Process_TO_SG", 0, DIRBase::SecurityGroupType, 0}};
  // Each row carries its own enum value, so the rows may stand in any order. Only the subject
  // relation is reverse and to one; the others run forward from the process to many partners.
  for (const Coll& c : colls) {
    SCOPED_TRACE(u8(c.name));
    EXPECT_EQ(p.collection(c.c)->getName(), c.name);
    EXPECT_EQ(p.collection(c.c)->isReverse(), c.reverse);
    EXPECT_EQ(p.collection(c.c)->getPartnerType(), c.partner);
    EXPECT_EQ(p.collection(c.c)->isToOne(), c.single);
  }
}

// Adds helpers for the three run-time tables, which refer to steps and processes by name. Tests
// fill them with runTimeRows and then count how many rows carry a given process name.
class ProcessTest : public StepGroupsTest {
 protected:
  // One row in each run-time table for the step `step` of process `process`.
  void runTimeRows(const KXSTRING& step, const KXSTRING& process) {
    const KXSTRING s = quoted(step), p = quoted(process);
    // The id is the same in each edition row, so only the step name tells the rows apart.
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"edition") +
                       L" (businessviewid, businessview, status, processname) VALUES "
                       L"('0000000000', " + s + L", 0, " + p + L")"));
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"logmsgs") +
                       L" (msgbvname, processname) VALUES (" + s + L", " + p + L")"));
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"statistics") +
                       L" (bvname, processname) VALUES (" + s + L", " + p + L")"));
  }
  // Makes an SQL text literal by doubling each quote inside it: O'Old becomes 'O''Old'.
  static KXSTRING quoted(const KXSTRING& v) {
    KXSTRING q = L"'";
    for (wchar_t c : v) q += c == L'\'' ? KXSTRING(L"''") : KXSTRING(1, c);
    return q + L"'";
  }
  // Rows of the three tables that carry the process name.
  long long runTimeRowsOf(const KXSTRING& process) {
    const KXSTRING where = L"processname = " + quoted(process);
    // One call of runTimeRows adds 1 to each count, so a process with two steps gives 2 + 2 + 2 =
    // 6.
    return count(L"edition", where) + count(L"logmsgs", where) + count(L"statistics", where);
  }
};

TEST_P(ProcessTest, StoredShape) { checkStoredShape<Process>(L"Process", L"Process::retrieveId"); }

TEST_P(ProcessTest, ColumnsAndGraphics) {
  Process p;
  ASSERT_TRUE(p.setName(L"P").ok());
  ZEL_ASSERT_OK(p.setProcessType(7));
  const char bytes[] = {4, 5, 6};
  // The bytes are set before create, which stores them as one BINARYDATA row under the id of the
  // process.
  p.graphicsData.setData(3, bytes);
  ZEL_ASSERT_OK(p.create(1));
  EXPECT_EQ(count(L"BINARYDATA", L"zelid = '" + p.getId().toString() + L"'"), 1);
  // The subject name has no setter: what the row holds is kept and written back.
  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"Process") + L" SET SubjectName = 'AREA'"));
  Process read;
  ZEL_ASSERT_OK(read.retrieve(L"P"));
  EXPECT_EQ(read.getSubjectName(), L"AREA");
  EXPECT_EQ(read.getProcessType(), 7);
  // Reading the process does not bring its graphics along: three bytes are stored, but none are
  // held after retrieve.
  EXPECT_EQ(read.graphicsData.getHeldLength(), 0);
  ASSERT_TRUE(read.setContact(L"me").ok());
  // Only the contact was changed, but the subject name has to survive the write as well.
  ZEL_ASSERT_OK(read.update());
  EXPECT_EQ(queryText(L"SELECT SubjectName FROM " + table(L"Process")), "AREA");
}

// A renamed process carries its name into the run-time rows that hold the
// old one, exactly (a change of case counts), values bound as parameters.
TEST_P(ProcessTest, RenameReachesRunTimeTables) {
  // Old and new name both contain a quote, which would end the literal early if a name were pasted
  // unescaped into the statement.
  auto p = made<Process>(L"O'Old");
  runTimeRows(L"S1", L"O'Old");
  runTimeRows(L"S2", L"O'Old");
  runTimeRows(L"S3", L"OTHER");
  ASSERT_TRUE(p->setName(L"N'New").ok());
  ZEL_ASSERT_OK(p->update());
  // S1 and S2 have three rows each, so six move to the new name, while the three rows of OTHER
  // stay as they are.
  EXPECT_EQ(runTimeRowsOf(L"N'New"), 6);
  EXPECT_EQ(runTimeRowsOf(L"O'Old"), 0);
  EXPECT_EQ(runTimeRowsOf(L"OTHER"), 3);

  ASSERT_TRUE(p->setName(L"n'new").ok());
  ZEL_ASSERT_OK(p->update());
  EXPECT_EQ(runTimeRowsOf(L"n'new"), 6);

  // A rename no run-time row knows is no failure.
  ASSERT_TRUE(p->setName(L"FRESH").ok());
  ZEL_ASSERT_OK(p->update());
  ASSERT_TRUE(p->setName(L"AGAIN").ok());
  ZEL_ASSERT_OK(p->update());
  // The same six rows have now followed four renames. Each update therefore has to look for the
  // name stored last, not for the one the process was created with.
  EXPECT_EQ(runTimeRowsOf(L"AGAIN"), 6);
}

// Without a rename the run-time tables are not touched; with one, a failure
// there is the result of update.
TEST_P(ProcessTest, RunTimeTablesOnlyOnRename) {
  auto p = made<Process>(L"P");
  // With logmsgs gone, any access to it fails. The first update changes only the contact and
  // succeeds, which shows that it stayed away from the table; the rename then has to fail.
  ZEL_ASSERT_OK(exec(L"DROP TABLE " + table(L"logmsgs")));
  ASSERT_TRUE(p->setContact(L"someone").ok());
  ZEL_ASSERT_OK(p->update());
  ASSERT_TRUE(p->setName(L"Q").ok());
  KXRC rc = p->update();
  EXPECT_FALSE(rc.ok());
  // A missing run-time table must not be reported as a process that was not found.
  EXPECT_NE(rc.code, 3142) << show(rc);
}

TEST_P(ProcessTest, UpdateOfARowThatIsGone) {
  auto p = made<Process>(L"P");
  runTimeRows(L"S", L"P");
  // The row is deleted behind the object's back, so p still takes itself for stored when it is
  // renamed.
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"Process")));
  ASSERT_TRUE(p->setName(L"Q").ok());
  // The error names retrieveId because update reads the row by id before it writes. The run-time
  // rows therefore keep the old name, and no new process row appears.
  expectError(p->update(), 3142, L"DDDPPROC", L"Process::retrieveId", L"Process",
              p->getId().toString());
  EXPECT_EQ(runTimeRowsOf(L"P"), 3);
  EXPECT_EQ(count(L"Process"), 0);
}

// A read that fails is reported as that failure, never as "not found".
TEST_P(ProcessTest, FailedReadsAreNotNotFound) {
  auto p = made<Process>(L"P");
  auto step = makeStep(L"S");
  relate(L"Process_TO_BV", p->getId(), step->getId());
  // The process, the step and their link are stored first, because reads of the Process table fail
  // from here on.
  failReadsOf(L"Process",
              L"zelid, updated_by, update_ts, name, short_description, SubjectName, contact",
              L"processType", L"1 = 1", L"0 AS unused");
  DIRId id = p->getId();
  DIRId stepId = step->getId();
  Process byId, byName, byStep;
  // Covers the four ways to reach the row: by id, by name, through a step, and the read that
  // update makes before writing. Initializers in braces are evaluated from left to right, so the
  // calls run in this order.
  KXRC results[] = {byId.retrieveId(id), byName.retrieve(L"P"), byStep.listFirstByBV(stepId),
                    p->update()};
  for (const KXRC& rc : results) {
    EXPECT_FALSE(rc.ok());
    EXPECT_NE(rc.code, 3142) << show(rc);
  }
  // The search by step works through a list, which must not stay open after the failure.
  EXPECT_FALSE(byStep.list.isOpen());
}

TEST_P(ProcessTest, ProcessOfAStep) {
  auto step = makeStep(L"S");
  auto lonely = makeStep(L"LONELY");
  auto b = made<Process>(L"B");
  auto a = made<Process>(L"A");
  // B is created and linked before A, yet A is the one expected below: the first process of a step
  // goes by name, not by age.
  relate(L"Process_TO_BV", b->getId(), step->getId());
  relate(L"Process_TO_BV", a->getId(), step->getId());
  DIRId stepId = step->getId();
  Process found;
  ZEL_ASSERT_OK(found.listFirstByBV(stepId));
  EXPECT_EQ(found.getName(), L"A");
  EXPECT_TRUE(found.isStored());

  Process none;
  DIRId lonelyId = lonely->getId();
  // No process is linked to this step, so the search ends with 3142 and token 2 has no process to
  // name. The space before Process in the method text is part of what is compared.
  expectError(none.listFirstByBV(lonelyId), 3142, L"DDDPPROC", L" Process::listFirstByBV",
              L"Process", L"");
  EXPECT_FALSE(none.list.isOpen());
  EXPECT_FALSE(none.isStored());
}

TEST_P(ProcessTest, Steps) {
  auto p = made<Process>(L"P");
  auto dev = makeStep(L"DEV", BusinessView::Development);
  auto test = makeStep(L"TEST", BusinessView::Test);
  auto prod = makeStep(L"PROD", BusinessView::Production);
  // The rows exist before the steps are added, so that adding a step has something to write the
  // process name into.
  for (const wchar_t* s : {L"DEV", L"TEST", L"PROD"}) runTimeRows(s, L"");

  for (BusinessView* bv : {dev.get(), test.get(), prod.get()}) {
    ZEL_ASSERT_OK(p->addBusinessView(bv));
    EXPECT_EQ(links(L"Process_TO_BV", p->getId(), bv->getId()), 1);
  }
  // Only steps in test or production take the process name.
  EXPECT_EQ(runTimeRowsOf(L"P"), 6);
  // The six rows are three for TEST and three for PROD. DEV is linked like the others, but its
  // rows do not take the name.
  EXPECT_EQ(count(L"edition", L"processname = 'P' AND businessview = 'DEV'"), 0);
  // Adding a step that the process already holds answers 3102, unlike a table, where a repeat
  // succeeds.
  EXPECT_EQ(p->addBusinessView(dev.get()).code, 3102);

  // A step belongs to one process: it moves.
  auto q = made<Process>(L"Q");
  // TEST still belongs to P at this point. Adding it to Q has to remove the old link, write the
  // new one and put Q into the run-time rows of the step.
  ZEL_ASSERT_OK(q->addBusinessView(test.get()));
  EXPECT_EQ(links(L"Process_TO_BV", p->getId(), test->getId()), 0);
  EXPECT_EQ(links(L"Process_TO_BV", q->getId(), test->getId()), 1);
  EXPECT_EQ(count(L"statistics", L"processname = 'Q' AND bvname = 'TEST'"), 1);
}

TEST_P(ProcessTest, TablesGroupsAndCascades) {
  auto p = made<Process>(L"P");
  auto orders = makeTable(L"ORDERS");
  ZEL_ASSERT_OK(p->addDataResource(orders.get()));
  // A table held already is no failure and no second row.
  ZEL_ASSERT_OK(p->addDataResource(orders.get()));
  EXPECT_EQ(links(L"Process_TO_DR", p->getId(), orders->getId()), 1);

  auto group = makeGroup(L"G");
  ZEL_ASSERT_OK(p->addSecurityGroup(group.get()));
  EXPECT_EQ(links(L"Process_TO_SG", p->getId(), group->getId()), 1);

  auto onFail = makeStep(L"F");
  auto always = makeStep(L"A");
  auto onSuccess = makeStep(L"OK");
  ZEL_ASSERT_OK(p->insertPostCascadeToBVFail(onFail.get()));
  // Unconditional means started after success and after failure, so this one call writes a row in
  // both cascade relations, while the failure cascade above writes only its own.
  ZEL_ASSERT_OK(p->insertPostCascadeToBVUnconditional(always.get()));
  EXPECT_EQ(links(L"Process_TO_BVPOSTCAF", p->getId(), onFail->getId()), 1);
  EXPECT_EQ(links(L"Process_TO_BVPOSTCAS", p->getId(), onFail->getId()), 0);
  EXPECT_EQ(links(L"Process_TO_BVPOSTCAS", p->getId(), always->getId()), 1);
  EXPECT_EQ(links(L"Process_TO_BVPOSTCAF", p->getId(), always->getId()), 1);

  // A schedule is stored new by the process that it belongs to.
  BVSchedule schedule;
  // The schedule is passed in new, and the process both stores and links it. The add methods
  // differ: they refuse a partner that is not stored yet.
  ZEL_ASSERT_OK(p->createBVSchedule(&schedule));
  EXPECT_TRUE(schedule.isStored());
  EXPECT_EQ(count(L"BVSchedule"), 1);
  EXPECT_EQ(links(L"Process_TO_BVSchedul", p->getId(), schedule.getId()), 1);

  // A step started on success already answers 3102 and gets no failure row.
  Process reread;
  DIRId pid = p->getId();
  // The success link is written straight into the relation table, and the process that is tested
  // is read only afterwards.
  relate(L"Process_TO_BVPOSTCAS", pid, onSuccess->getId());
  ZEL_ASSERT_OK(reread.retrieveId(pid));
  // The success half is refused before the failure half is written, so the call does not leave
  // half a cascade behind.
  EXPECT_EQ(reread.insertPostCascadeToBVUnconditional(onSuccess.get()).code, 3102);
  EXPECT_EQ(links(L"Process_TO_BVPOSTCAF", pid, onSuccess->getId()), 0);
}

TEST_P(ProcessTest, RefusedLinks) {
  // This process has a name but is never created, so a refusal can show NEW in token 2. The new
  // partners below are named for the same reason.
  Process fresh;
  ASSERT_TRUE(fresh.setName(L"NEW").ok());
  auto stored = made<Process>(L"P");
  auto step = makeStep(L"S");
  // This local hides the fixture's table() helper for the rest of the test.
  auto table = makeTable(L"T");
  auto group = makeGroup(L"G");
  BusinessView newStep;
  ASSERT_TRUE(newStep.setName(L"NS").ok());
  DataResource newTable;
  ASSERT_TRUE(newTable.setName(L"NT").ok());
  SecurityGroup newGroup;
  ASSERT_TRUE(newGroup.setName(L"NG").ok());
  BVSchedule schedule;
  // Each refusal names the object that is missing or not stored: the
  // process, or the partner, never the process in the partner's place.
  struct Case {
    const char* what;
    // Holds the result of a call made while the array is being built, row after row. The loop
    // below only compares, so all calls are done before the first check.
    KXRC rc;
    int32_t code;
    // The expected text as reported: the add methods carry a leading space, and the cascade
    // methods spell Bv where the function name has BV.
    const wchar_t* method;
    // For 3104 the tokens are the type and the name of the object that is not stored, such as
    // BusinessView and NS. For 3106 they are Process and the type of the partner that was null.
    KXSTRING token1;
    KXSTRING token2;
  } cases[] = {
      {"step, process new", fresh.addBusinessView(step.get()), 3104,
       L" Process::addBusinessView", L"Process", L"NEW"},
      {"step new", stored->addBusinessView(&newStep), 3104, L" Process::addBusinessView",
       L"BusinessView", L"NS"},
      {"no step", stored->addBusinessView(nullptr), 3106, L" Process::addBusinessView",
       L"Process", L"BusinessView"},
      {"table, process new", fresh.addDataResource(table.get()), 3104,
       L" Process::addDataResource", L"Process", L"NEW"},
      {"table new", stored->addDataResource(&newTable), 3104, L" Process::addDataResource",
       L"DataResource", L"NT"},
      {"no table", stored->addDataResource(nullptr), 3106, L" Process::addDataResource",
       L"Process", L"DataResource"},
      {"group, process new", fresh.addSecurityGroup(group.get()), 3104,
       L" Process::addSecurityGroup", L"Process", L"NEW"},
      {"group new", stored->addSecurityGroup(&newGroup), 3104, L" Process::addSecurityGroup",
       L"SecurityGroup", L"NG"},
      {"fail cascade, process new", fresh.insertPostCascadeToBVFail(step.get()), 3104,
       L"Process::insertPostCascadeToBvFail", L"Process", L"NEW"},
      {"fail cascade, no step", stored->insertPostCascadeToBVFail(nullptr), 3106,
       L"Process::insertPostCascadeToBvFail", L"Process", L"BusinessView"},
      {"success cascade, no step", stored->insertPostCascadeToBVSuccess(nullptr), 3106,
       L"Process::insertPostCascadeToBvSuccess", L"Process", L"BusinessView"},
      {"cascade, process new", fresh.insertPostCascadeToBVUnconditional(step.get()), 3104,
       L"Process::insertPostCascadeToBvUnconditional", L"Process", L"NEW"},
      {"cascade, no step", stored->insertPostCascadeToBVUnconditional(nullptr), 3106,
       L"Process::insertPostCascadeToBvUnconditional", L"Process", L"BusinessView"},
      {"schedule, process new", fresh.createBVSchedule(&schedule), 3104,
       L"Process::createBVSchedule", L"Process", L"NEW"},
      {"no schedule", stored->createBVSchedule(nullptr), 3106, L"Process::createBVSchedule",
       L"Process", L"BVSchedule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectError(c.rc, c.code, L"DDDPPROC", c.method, c.token1, c.token2);
  }
  // No refused call may leave a trace: there is no link of any Process relation, and the schedule
  // offered to the new process was not stored either.
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name LIKE 'Process%'"), 0);
  EXPECT_EQ(count(L"BVSchedule"), 0);
}

// Supplies the parameters without which the TEST_P bodies above would not run.
ZEL_DB_TEST_SUITE(ProcessTest);

}  // namespace
