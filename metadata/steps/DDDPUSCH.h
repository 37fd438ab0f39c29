// Custom calendars: named sets of dates that schedules can use (object type
// 21, one row of <prefix>.CUSTCAL with the common columns only). Only read
// here: the object factory loads them.
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class CustomCalender : public DIRObject<CustomCalender> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPUSCH";

  CustomCalender();
  ~CustomCalender() override;

  static const DIRColumns<CustomCalender>& columns();

  KXRC retrieveId(DIRId& ID);

  // Row hook: a row read makes the calendar stored.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }

  // The calendar's dates (the calendar is the source of the rows) and the
  // schedules that use it.
  std::unique_ptr<RelationCollectionBase> CustCal_TO_Date;
  std::unique_ptr<RelationCollectionBase> BVS_TO_CustCalender;

 private:
  KXBOOL storedFlag = 0;
};
