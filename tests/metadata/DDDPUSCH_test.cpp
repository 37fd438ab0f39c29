// Custom calendars: read through the object factory, with their dates.
#include <gtest/gtest.h>

#include <memory>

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
  relate(L"CustCal_TO_Date", id, dateId);

  KXRC rc;
  std::unique_ptr<DIRBase> loaded(DIRBase::retrieveIdBase(id, DIRBase::CustomCalenderType, rc));
  ZEL_ASSERT_OK(rc);
  auto* cal = dynamic_cast<CustomCalender*>(loaded.get());
  ASSERT_NE(cal, nullptr);
  EXPECT_TRUE(cal->isStored());
  EXPECT_EQ(cal->getName(), L"HOLIDAYS");
  EXPECT_EQ(cal->getShortDescription(), L"off");
  auto* date = dynamic_cast<CalenderDate*>(cal->CustCal_TO_Date->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->getName(), L"NEW YEAR");
  EXPECT_EQ(date->specificDate.getYear(), 103);

  DIRId none;
  none.setValue("0000000399");
  rc = cal->retrieveId(none);
  expectError(rc, 3142, L"DDDPUSCH", L"CustomCalender::RetrieveId", L"CustomCalender",
              L"0000000399");
  EXPECT_TRUE(rc.context.empty());
  EXPECT_FALSE(cal->isStored());
}

ZEL_DB_TEST_SUITE(CustomCalenderTest);

}  // namespace
