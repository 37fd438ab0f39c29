// The step's program instances: their relations and the removal of a
// populating program instance.
#include <gtest/gtest.h>

#include <memory>

#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/steps/DDDPAGRF.h"
#include "ProgramsFixture.h"

namespace {

using namespace progtest;

// Both kinds are merely constructed here, so no database is needed. The three plain pointers
// parmRelation, stepRelation and programRelation must equal the collections that the same object
// owns; code working through the pointers then reaches the relations of the right kind.
TEST(ProgramInstanceKinds, CollectionsOfEachKind) {
  struct Coll {
    RelationCollectionBase* c;
    const wchar_t* name;
    KXBOOL reverse;
    DIRBase::objectType partner;
    KXBOOL single;
  };
  AggreFunc a;
  EXPECT_EQ(a.getObjectType(), DIRBase::AggreFuncType);
  EXPECT_EQ(a.longDescription.name, L"AGRDesc");
  EXPECT_EQ(a.parmRelation, a.ProgParm_TOAggreFunc.get());
  EXPECT_EQ(a.stepRelation, a.BV_TO_AggregFunc.get());
  EXPECT_EQ(a.programRelation, a.UDP_TO_AggreFuncs.get());
  TrigFunc t;
  EXPECT_EQ(t.getObjectType(), DIRBase::TrigFuncType);
  EXPECT_EQ(t.longDescription.name, L"AGRDesc");
  EXPECT_EQ(t.parmRelation, t.ProgParm_TO_TrigFunc.get());
  EXPECT_EQ(t.stepRelation, t.BV_TO_TrigFunc.get());
  EXPECT_EQ(t.programRelation, t.UDP_TO_TrigFuncs.get());
  // Each row holds a raw pointer into a or t, so both objects must outlive the loop. Step
  // relations are seen from their reverse end, program and parameter relations are not. An
  // instance has one step and one program, but may have several parameters and, for TrigFunc,
  // several steps it is triggered from.
  Coll colls[] = {
      {a.ProgParm_TOAggreFunc.get(), L"ProgParm_TOAggreFunc", 0, DIRBase::ProgParmType, 0},
      {a.BV_TO_AggregFunc.get(), L"BV_TO_AggregFunc", 1, DIRBase::BusinessViewType, 1},
      {a.UDP_TO_AggreFuncs.get(), L"UDP_TO_AggreFuncs", 0, DIRBase::ProgFuncType, 1},
      {t.BV_TO_TrigFunc.get(), L"BV_TO_TrigFunc", 1, DIRBase::BusinessViewType, 1},
      {t.UDP_TO_TrigFuncs.get(), L"UDP_TO_TrigFuncs", 0, DIRBase::ProgFuncType, 1},
      {t.BV_TO_TriggeredFrom.get(), L"BV_TO_TriggeredFrom", 1, DIRBase::BusinessViewType, 0},
      {t.ProgParm_TO_TrigFunc.get(), L"ProgParm_TO_TrigFunc", 0, DIRBase::ProgParmType, 0},
      {t.BV_TO_TrigFromFail.get(), L"BV_TO_TrigFromFail", 1, DIRBase::BusinessViewType, 0},
  };
  for (const Coll& c : colls) {
    SCOPED_TRACE(u8(c.name));
    EXPECT_EQ(c.c->getName(), c.name);
    EXPECT_EQ(c.c->isReverse(), c.reverse);
    EXPECT_EQ(c.c->getPartnerType(), c.partner);
    EXPECT_EQ(c.c->isToOne(), c.single);
  }
}

class AggreFuncTest : public ProgramsTest {};

TEST_P(AggreFuncTest, DestroyRemovesTheInstance) {
  auto program = makeProgram(L"P");
  // The first parameter gets a value of 3500 characters, so that a text kept apart from the
  // parameter row is part of the test; the other two hold a short value.
  for (KXLONG n : {1, 2, 3}) {
    auto parm = makeParm(L"X" + kx::toWString(n), n, n == 1 ? KXSTRING(3500, L'l') : L"v");
    ASSERT_TRUE(parm->create(1).ok());
    ASSERT_TRUE(program->insertProgParm(parm.get()).ok());
  }
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  // Creating the instance gives it parameters of its own, one for each of the program's: 3 rows
  // before, 6 after.
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  relate(L"BV_TO_AggregFunc", step, instance.getId());
  // The call text is stored by its own call after create. The long description stays unset, so the
  // count below finds one text under the two names, not two.
  instance.callText.setValue(L"call me");
  ASSERT_TRUE(instance.callText.store().ok());
  // The instance's own long texts (a parameter may carry the same id number).
  const KXSTRING ofInstance = L"zelid = '" + instance.getId().toString() +
                              L"' AND name IN ('UDPcall', 'AGRDesc')";
  EXPECT_EQ(count(L"ZELSTRINGS", ofInstance), 1);
  EXPECT_EQ(count(L"ProgParm"), 6);

  // With its relations: the parameters, their texts, the links, the long
  // texts and the row.
  DIRId id = instance.getId();
  // The second argument decides whether the relations go too: 1 takes them along, 0 leaves them.
  KXRC rc = AggreFunc::destroyId(id, 1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  // Programs and their instances share this table, so one remaining row is the program itself.
  EXPECT_EQ(count(L"ProgFunc2"), 1);  // the program
  EXPECT_EQ(count(L"ProgParm"), 3);   // the program's
  EXPECT_EQ(count(L"ZELSTRINGS", ofInstance), 0);
  // The program's own long value for X1 must survive; losing it would mean that the deletion
  // reached past the instance's parameters.
  EXPECT_EQ(count(L"ZELSTRINGS", L"name = 'parmDataXLong' AND text <> ''"), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name IN ('BV_TO_AggregFunc', 'UDP_TO_AggreFuncs', "
                                   L"'ProgParm_TOAggreFunc')"),
            0);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'ProgParm_TO_ProgFunc'"), 3);

  // The row is gone, so a deletion with relations fails with 3142, and the context names destroyId
  // as the caller.
  rc = AggreFunc::destroyId(id, 1);
  EXPECT_EQ(rc.code, 3142) << show(rc);
  EXPECT_EQ(rc.context, L"AggreFunc::destroyId");

  // Without its relations only the row goes.
  AggreFunc second;
  ASSERT_TRUE(second.create(program.get(), step, 1).ok());
  DIRId secondId = second.getId();
  // The three parameter rows of the second instance stay behind with its program link: 3 of the
  // program plus 3 left over give the 6 below.
  ASSERT_TRUE(AggreFunc::destroyId(secondId, 0).ok());
  EXPECT_EQ(count(L"ProgFunc2"), 1);
  EXPECT_EQ(count(L"ProgParm"), 6);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'UDP_TO_AggreFuncs'"), 1);

  // An instance without parameters loses its links and its row.
  auto bare = makeProgram(L"BARE");
  // The leftovers of the second instance are still in the tables, so the checks below select by
  // the third id instead of counting whole tables.
  AggreFunc third;
  ASSERT_TRUE(third.create(bare.get(), step, 1).ok());
  DIRId thirdId = third.getId();
  ASSERT_TRUE(AggreFunc::destroyId(thirdId, 1).ok());
  EXPECT_EQ(count(L"ProgFunc2", L"zelid = '" + thirdId.toString() + L"'"), 0);
  EXPECT_EQ(count(L"RELATIONSHIP", L"source_zelid = '" + thirdId.toString() + L"'"), 0);
}

// An instance whose row reads with a warning (a value cut to its buffer) is
// removed all the same.
TEST_P(AggreFuncTest, DestroyTakesARowReadWithAWarning) {
  auto program = makeProgram(L"P");
  DIRId step = insertStep(L"S");
  AggreFunc instance;
  ASSERT_TRUE(instance.create(program.get(), step, 1).ok());
  if (engine() == zeltest::Engine::SQLite) {
    ASSERT_TRUE(exec(L"PRAGMA ignore_check_constraints = ON").ok());
  } else {
    ASSERT_TRUE(exec(L"ALTER TABLE " + table(L"ProgFunc2") +
                     L" DROP CONSTRAINT progfunc2_programname_check")
                    .ok());
    ASSERT_TRUE(
        exec(L"ALTER TABLE " + table(L"ProgFunc2") + L" ALTER COLUMN programName TYPE TEXT").ok());
  }
  // There is no WHERE clause: the program's row gets the overlong name as well as the instance's.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"ProgFunc2") + L" SET programName = '" +
                   KXSTRING(300, L'n') + L"'")
                  .ok());
  DIRId id = instance.getId();
  KXRC rc = AggreFunc::destroyId(id, 1);
  ASSERT_TRUE(rc.ok()) << show(rc);
  // The program's row stays although its name is just as long; the deletion took the instance by
  // its id.
  EXPECT_EQ(count(L"ProgFunc2"), 1);
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'UDP_TO_AggreFuncs'"), 0);
}

// Each kind is read through its own program relation; both keep their long
// description under one key, told apart by the id.
TEST_P(AggreFuncTest, ReadThroughItsProgramRelation) {
  auto program = makeProgram(L"P");
  // Both instances hang on the same program and the same step, so nothing but their kind and id
  // can tell them apart.
  DIRId step = insertStep(L"S");
  AggreFunc populating;
  populating.longDescription.setValue(L"fills the step");
  ASSERT_TRUE(populating.create(program.get(), step, 1).ok());
  TrigFunc triggered;
  triggered.longDescription.setValue(L"runs afterwards");
  ASSERT_TRUE(triggered.create(program.get(), step, 1).ok());
  EXPECT_EQ(count(L"ZELSTRINGS", L"name = 'AGRDesc'"), 2);

  DIRId aggId = populating.getId();
  DIRId trigId = triggered.getId();
  AggreFunc a;
  TrigFunc t;
  ASSERT_TRUE(a.retrieveId(aggId).ok());
  KXRC rc;
  EXPECT_EQ(a.longDescription.getValue(rc), L"fills the step");
  ASSERT_TRUE(t.retrieveId(trigId).ok());
  EXPECT_EQ(t.longDescription.getValue(rc), L"runs afterwards");
  // Not through the other kind's relation.
  AggreFunc wrongKind;
  // The row exists, but it is linked by UDP_TO_TrigFuncs, so an AggreFunc does not find it.
  EXPECT_EQ(wrongKind.retrieveId(trigId).code, 3142);

  // An instance whose program link is gone is not found.
  ASSERT_TRUE(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = 'UDP_TO_AggreFuncs'")
                  .ok());
  // The instance row itself is still in place; the missing link alone makes the read fail. The
  // error names UDPInstance::retrieveId, not a method of AggreFunc.
  AggreFunc unlinked;
  expectError(unlinked.retrieveId(aggId), 3142, L"DDDPUDPI", L"UDPInstance::retrieveId",
              L"UDPInstance");
}

ZEL_DB_TEST_SUITE(AggreFuncTest);

}  // namespace
