// What the export reads of steps: the steps of a process, the steps a
// process starts after it ends, and the retry settings with their
// configured defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "dbaccess/KXConfiguration.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPPROC.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

class StepExport : public StepGroupsTest {
 protected:
  // The names of the steps a list yields, in its order; the list must end
  // with 3142.
  std::string names(BusinessView& bv, KXRC rc) {
    std::string out;
    for (; rc.ok(); rc = bv.listNext()) out += (out.empty() ? "" : ",") + u8(bv.getName());
    EXPECT_EQ(rc.code, 3142) << show(rc);
    return out;
  }

  // A program instance of a program of the installed type `typeNumber`.
  void populateBy(BusinessView& step, KXLONG typeNumber) {
    auto program = makeProgram(L"PROG_" + step.getName(), typeNumber);
    AggreFunc instance;
    ASSERT_TRUE(instance.setName(L"INST_" + step.getName()).ok());
    ZEL_ASSERT_OK(step.createBVAggreFunc(&instance, program.get()));
  }
};

TEST_P(StepExport, StepsOfAProcessByName) {
  auto process = made<Process>(L"P");
  auto other = made<Process>(L"Q");
  for (const wchar_t* name : {L"C", L"A", L"B"}) {
    auto step = makeStep(name);
    ZEL_ASSERT_OK(process->addBusinessView(step.get()));
  }
  auto elsewhere = makeStep(L"D");
  ZEL_ASSERT_OK(other->addBusinessView(elsewhere.get()));

  BusinessView bv;
  DIRId id = process->getId();
  EXPECT_EQ(names(bv, bv.listFirstByProcess(id)), "A,B,C");
  EXPECT_EQ(bv.listNext().code, 3116);

  auto empty = made<Process>(L"EMPTY");
  DIRId emptyId = empty->getId();
  KXRC rc = bv.listFirstByProcess(emptyId);
  expectError(rc, 3142, L"DDDPBUSV", L"BusinessView::listFirstByProcess", L"BusinessView", L"C");
  EXPECT_EQ(bv.getName(), L"C");
}

// After a process ends the steps of one outcome are listed when that outcome
// alone starts them and a notification program (number 6) populates them;
// those that both outcomes start, in a list of their own.
TEST_P(StepExport, StepsStartedAfterSuccessOrFailure) {
  auto process = made<Process>(L"P");
  auto other = made<Process>(L"Q");
  struct Case {
    const wchar_t* step;
    bool afterSuccess, afterFailure;
    KXLONG programType;  // negative: no program instance
    Process* by;
  } cases[] = {
      {L"OK_SUCCESS", true, false, 6, process.get()},
      {L"OK_FAILURE", false, true, 6, process.get()},
      {L"BOTH", true, true, 6, process.get()},
      {L"OTHER_TYPE", true, false, 1, process.get()},
      {L"NO_PROGRAM", true, false, -1, process.get()},
      {L"OF_Q", true, true, 6, other.get()},
  };
  for (const Case& c : cases) {
    auto step = makeStep(c.step);
    if (c.programType >= 0) populateBy(*step, c.programType);
    if (c.afterSuccess) relate(L"Process_TO_BVPOSTCAS", c.by->getId(), step->getId());
    if (c.afterFailure) ZEL_ASSERT_OK(c.by->insertPostCascadeToBVFail(step.get()));
  }
  auto otherSuccess = makeStep(L"Q_SUCCESS");
  populateBy(*otherSuccess, 6);
  relate(L"Process_TO_BVPOSTCAS", other->getId(), otherSuccess->getId());

  BusinessView bv;
  EXPECT_EQ(names(bv, bv.listFirstNotificationBVSuccessProcess(process.get())), "OK_SUCCESS");
  EXPECT_EQ(names(bv, bv.listFirstNotificationBVFailProcess(process.get())), "OK_FAILURE");
  EXPECT_EQ(names(bv, bv.listFirstNotificationBVUnconditionalProcess(process.get())), "BOTH");
  EXPECT_EQ(names(bv, bv.listFirstNotificationBVSuccessProcess(other.get())), "Q_SUCCESS");
  KXRC rc = bv.listFirstNotificationBVFailProcess(other.get());
  expectError(rc, 3142, L"DDDPBUSV", L"BusinessView::listFirstNotificationBVFailProcess",
              L"BusinessView", L"Q_SUCCESS");
  EXPECT_EQ(names(bv, bv.listFirstNotificationBVUnconditionalProcess(other.get())), "OF_Q");
  expectError(bv.listFirstNotificationBVSuccessProcess(nullptr), 3106, L"DDDPBUSV",
              L"BusinessView::listFirstNotificationBVSuccessProcess", L"BusinessView", L"Process");
}

TEST_P(StepExport, RetrySettingsFallBackToTheConfiguration) {
  KXConfiguration* config = KXConfiguration::getInstance();
  auto drop = [config](const wchar_t* name) {
    auto& e = config->entries;
    e.erase(std::remove_if(e.begin(), e.end(), [&](const ConfigEntry& x) { return x.name == name; }),
            e.end());
  };
  struct Getter {
    const wchar_t* name;
    KXLONG BusinessView::*field;
    std::function<KXLONG(BusinessView&, KXRC&)> get;
  };
  const Getter getters[] = {
      {L"RETRY_INTERVAL", &BusinessView::BVRetryIntrv,
       [](BusinessView& b, KXRC& r) { return b.getRetryInterval(r); }},
      {L"RETRY_COUNT", &BusinessView::BVRetryCount,
       [](BusinessView& b, KXRC& r) { return b.getRetryCount(r); }},
  };
  // The installation configures an interval of 5 and a count of 3.
  const KXLONG configured[] = {5, 3};
  KXRC marker;
  marker.code = 1;
  for (size_t i = 0; i < 2; ++i) {
    const Getter& g = getters[i];
    SCOPED_TRACE(u8(g.name));
    BusinessView own, unset;
    own.*g.field = 7;
    unset.*g.field = -99;
    KXRC rc = marker;
    EXPECT_EQ(g.get(own, rc), 7);
    EXPECT_EQ(rc.code, 1);
    EXPECT_EQ(g.get(unset, rc), configured[i]);
    EXPECT_EQ(rc.code, 1);
    EXPECT_EQ(unset.*g.field, configured[i]);

    // Without the value: -1 and 9162, once; with a text instead: 9163.
    drop(g.name);
    EXPECT_EQ(g.get(unset, rc), configured[i]);
    BusinessView missing;
    missing.*g.field = -99;
    rc = KXRC();
    EXPECT_EQ(g.get(missing, rc), -1);
    EXPECT_EQ(rc.code, 9162);
    rc = marker;
    EXPECT_EQ(g.get(missing, rc), -1);
    EXPECT_EQ(rc.code, 1);
    ZEL_ASSERT_OK(config->setValueString(KXConfiguration::CompDDD, g.name, L"often", L""));
    BusinessView text;
    text.*g.field = -99;
    rc = KXRC();
    EXPECT_EQ(g.get(text, rc), -1);
    EXPECT_EQ(rc.code, 9163);
  }
}

ZEL_DB_TEST_SUITE(StepExport);

}  // namespace
