// Calendar dates: read through the object factory.
#include <gtest/gtest.h>

#include <memory>

#include "metadata/steps/DDDPCDAT.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

// Loads dates the way callers of the object factory do, by type and id, so the tests also cover
// the factory's choice of class.
class CalenderDateTest : public StepGroupsTest {
 protected:
  // The returned object passes into the unique_ptr. A missing row still yields an object, so
  // callers must check rc as well as the pointer.
  std::unique_ptr<CalenderDate> load(const char* id, KXRC& rc) {
    DIRId dateId;
    dateId.setValue(id);
    DIRBase* o = DIRBase::retrieveIdBase(dateId, DIRBase::CalenderDateType, rc);
    return std::unique_ptr<CalenderDate>(dynamic_cast<CalenderDate*>(o));
  }
};

// Microseconds, three quarters of a second past the whole second 1797372000; the product needs 64
// bits.
int64_t readClock() { return int64_t{1797372000} * 1000000 + 750000; }

TEST_P(CalenderDateTest, DatesAsLocalTime) {
  CalenderDate fresh;
  EXPECT_EQ(fresh.getObjectType(), DIRBase::CalenderDateType);
  EXPECT_EQ(fresh.longDescription.name, L"CALDDesc");
  EXPECT_EQ(fresh.CustCal_TO_Date->getName(), L"CustCal_TO_Date");
  EXPECT_TRUE(fresh.CustCal_TO_Date->isReverse());
  EXPECT_TRUE(fresh.CustCal_TO_Date->isToOne());
  EXPECT_EQ(fresh.CustCal_TO_Date->getPartnerType(), DIRBase::CustomCalenderType);

  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"CALDATE") +
                     L" (zelid, name, specificDate) VALUES ('0000000401', 'D1', "
                     L"'2002-03-15 14:30:05.75'), ('0000000402', 'D2', NULL)"));
  KXRC rc;
  auto date = load("0000000401", rc);
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->isStored());
  const Timestamp& t = date->specificDate;
  // Years count from 1900, so 2002 reads as 102, while months count from 1: March is 3.
  EXPECT_EQ(t.getYear(), 102);
  EXPECT_EQ(t.getMonth(), 3);
  EXPECT_EQ(t.getDay(), 15);
  EXPECT_EQ(t.getHour(), 14);
  EXPECT_EQ(t.getMinute(), 30);
  EXPECT_EQ(t.getSecond(), 5);

  // No date in the row: the time at which it was read, by the clock the
  // classes read.
  struct StillClock {
    // useClock hands back the clock it replaces. The destructor reinstates it even when a failed
    // ASSERT leaves the test early, so later tests don't run on the fixed time.
    Timestamp::Clock before = Timestamp::useClock(&readClock);
    ~StillClock() { Timestamp::useClock(before); }
  } clock;
  auto undated = load("0000000402", rc);
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(undated, nullptr);
  // Only whole seconds are compared; the clock's 750000 microseconds don't round them up.
  EXPECT_EQ(undated->specificDate.seconds, 1797372000);

  auto missing = load("0000000499", rc);
  ASSERT_NE(missing, nullptr);
  expectError(rc, 3142, L"DDDPCDAT", L"CalenderDate::RetrieveId", L"CalenderDate",
              L"0000000499");
  EXPECT_TRUE(rc.context.empty());
  EXPECT_FALSE(missing->isStored());
}

ZEL_DB_TEST_SUITE(CalenderDateTest);

}  // namespace
