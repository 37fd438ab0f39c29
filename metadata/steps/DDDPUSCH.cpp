/*
 * Reads custom calendars by id and ties them to their dates and to the schedules that use them.
 * There is no create or update here, so storedFlag changes only through retrieveId(), which clears
 * it, and loadRow(), which sets it.
 */
#include "metadata/steps/DDDPUSCH.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(CustomCalender)

CustomCalender::CustomCalender() {
  objType = DIRBase::CustomCalenderType;
  longDescription.name = L"CUSTCALDesc";
  makeRelationCollections(this, {
      {&CustCal_TO_Date, {L"CustCal_TO_Date", 0, CalenderDateType, 0}},
      {&BVS_TO_CustCalender, {L"BVS_TO_CustCalender", 1, BVScheduleType, 0}}});
}

CustomCalender::~CustomCalender() = default;

const DIRColumns<CustomCalender>& CustomCalender::columns() {
  // No columns are added, so copying a row fills in just the common ones.
  static const DIRColumns<CustomCalender> cols(L"CUSTCAL");
  return cols;
}

KXRC CustomCalender::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  storedFlag = 1;
  return rc;
}

KXRC CustomCalender::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"CustomCalender::RetrieveId", L"CustomCalender::retrieveId",
                     {L"CustomCalender", ID.toString()}});
}
