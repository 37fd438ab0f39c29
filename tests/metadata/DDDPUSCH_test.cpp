// Custom calendars: read through the object factory, with their dates.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCDAT.h"
#include "metadata/steps/DDDPUSCH.h"
#include "StepGroupsFixture.h"

namespace {

using namespace grouptest;

class CustomCalenderTest : public StepGroupsTest {};

TEST_P(CustomCalenderTest, LoadedWithItsDates) {
  CustomCalender fresh;
  EXPECT_EQ(fresh.getObjectType(), DIRBase::CustomCalenderType);
  EXPECT_EQ(fresh.longDescription.name, L"CUSTCALDesc");
  EXPECT_EQ(fresh.CustCal_TO_Date->getName(), L"CustCal_TO_Date");
  // The calendar is the source of its dates, so this relation runs forward. In BVS_TO_CustCalender
  // the schedule is the source and the calendar the target, so the calendar sees it in reverse.
  EXPECT_FALSE(fresh.CustCal_TO_Date->isReverse());
  EXPECT_EQ(fresh.CustCal_TO_Date->getPartnerType(), DIRBase::CalenderDateType);
  EXPECT_EQ(fresh.BVS_TO_CustCalender->getName(), L"BVS_TO_CustCalender");
  EXPECT_TRUE(fresh.BVS_TO_CustCalender->isReverse());
  EXPECT_EQ(fresh.BVS_TO_CustCalender->getPartnerType(), DIRBase::BVScheduleType);

  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"CUSTCAL") +
                     L" (zelid, name, short_description) VALUES "
                     L"('0000000301', 'HOLIDAYS', 'off')"));
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"CALDATE") +
                     L" (zelid, name, specificDate) VALUES ('0000000302', 'NEW YEAR', "
                     L"'2003-01-01 00:00:00')"));
  DIRId id, dateId;
  id.setValue("0000000301");
  dateId.setValue("0000000302");
  // The order of the ids follows the relation's direction: calendar first, date second.
  relate(L"CustCal_TO_Date", id, dateId);

  KXRC rc;
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::CustomCalenderType, rc));
  ZEL_ASSERT_OK(rc);
  // The cast pointer only borrows the object; loaded keeps the ownership until the test ends.
  auto* cal = dynamic_cast<CustomCalender*>(loaded.get());
  ASSERT_NE(cal, nullptr);
  EXPECT_TRUE(cal->isStored());
  EXPECT_EQ(cal->getName(), L"HOLIDAYS");
  EXPECT_EQ(cal->getShortDescription(), L"off");
  auto* date = dynamic_cast<CalenderDate*>(cal->CustCal_TO_Date->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->getName(), L"NEW YEAR");
  // Years count from 1900, so 2003 reads as 103.
  EXPECT_EQ(date->specificDate.getYear(), 103);

  DIRId none;
  none.setValue("0000000399");
  rc = cal->retrieveId(none);
  expectError(rc, 3142, L"DDDPUSCH", L"CustomCalender::RetrieveId", L"CustomCalender",
              L"0000000399");
  EXPECT_TRUE(rc.context.empty());
  // The object was loaded before, so a failed read must clear the flag and not leave that of the
  // earlier row.
  EXPECT_FALSE(cal->isStored());
}

// A schedule finds its calendar, and the calendar all its dates and the
// schedules that use it, each loaded by the object factory.
TEST_P(CustomCalenderTest, UsedByAScheduleWithAllItsDates) {
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"CUSTCAL") +
                     L" (zelid, name) VALUES ('0000000401', 'CLOSING')"));
  // One row to insert with the parts expected back. The text keeps its SQL quotes because it is
  // pasted into the statement; the year is left out as both dates lie in 2002.
  struct Day {
    const char* id;
    const wchar_t* when;
    KXINT month, day, hour, minute, second;
  };
  // The second date carries a fraction of a second, which is dropped.
  const Day days[] = {{"0000000402", L"'2002-03-15 14:30:05'", 3, 15, 14, 30, 5},
                      {"0000000403", L"'2002-06-30 23:59:58.75'", 6, 30, 23, 59, 58}};
  DIRId calId;
  calId.setValue("0000000401");
  for (const Day& d : days) {
    // Both rows bear the name 'D', so the loop further down tells them apart by month.
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"CALDATE") + L" (zelid, name, specificDate) " +
                       L"VALUES ('" + kx::fromUtf8(d.id) + L"', 'D', " + d.when + L")"));
    DIRId dateId;
    dateId.setValue(d.id);
    relate(L"CustCal_TO_Date", calId, dateId);
  }
  BVSchedule schedule;
  ZEL_ASSERT_OK(schedule.setName(L"MONTH END"));
  ZEL_ASSERT_OK(schedule.create(1));
  relate(L"BVS_TO_CustCalender", schedule.getId(), calId);

  // A second object that knows only the id must get the calendar from the tables, not from
  // anything the first one holds in memory.
  BVSchedule reread;
  DIRId scheduleId = schedule.getId();
  ZEL_ASSERT_OK(reread.retrieveId(scheduleId));
  KXRC rc;
  auto* cal = dynamic_cast<CustomCalender*>(
      reread.collection(BVSchedule::BVSToCustCalender)->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->getName(), L"CLOSING");
  EXPECT_TRUE(cal->isStored());

  std::set<int> months;
  // The end of the collection is a null pointer with rc still ok, which the check after the loop
  // relies on.
  for (DIRBase* b = cal->CustCal_TO_Date->getFirstBase(rc); b != nullptr;
       b = cal->CustCal_TO_Date->getNextBase(rc)) {
    auto* date = dynamic_cast<CalenderDate*>(b);
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(date->isStored());
    const Timestamp& t = date->specificDate;
    // A month other than 3 is compared with the June entry, so a wrong month still fails at the
    // month check.
    const Day& want = t.getMonth() == 3 ? days[0] : days[1];
    EXPECT_EQ(t.getYear(), 102);
    EXPECT_EQ(t.getMonth(), want.month);
    EXPECT_EQ(t.getDay(), want.day);
    EXPECT_EQ(t.getHour(), want.hour);
    EXPECT_EQ(t.getMinute(), want.minute);
    // 23:59:58.75 must give 58: the fraction is cut off, not rounded up to 59.
    EXPECT_EQ(t.getSecond(), want.second);
    months.insert(t.getMonth());
  }
  ZEL_ASSERT_OK(rc);
  // No order of the dates is assumed. The set shows that both came: the same date read twice would
  // leave only one month in it.
  EXPECT_EQ(months, (std::set<int>{3, 6}));

  // Walks the relation backwards, from the calendar to the schedule through which it was reached.
  auto* user = dynamic_cast<BVSchedule*>(cal->BVS_TO_CustCalender->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->getName(), L"MONTH END");
}

ZEL_DB_TEST_SUITE(CustomCalenderTest);

}  // namespace
