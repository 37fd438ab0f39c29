/*
 * Reads one date row of a custom calendar: retrieveId clears the stored flag, and loadRow copies
 * the row's column and sets the flag for a row that arrives.
 */
#include "metadata/steps/DDDPCDAT.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(CalenderDate)

CalenderDate::CalenderDate() {
  objType = DIRBase::CalenderDateType;
  longDescription.name = L"CALDDesc";
  makeRelationCollections(this,
                          {{&CustCal_TO_Date, {L"CustCal_TO_Date", 1, CustomCalenderType, 1}}});
}

CalenderDate::~CalenderDate() = default;

const DIRColumns<CalenderDate>& CalenderDate::columns() {
  static const DIRColumns<CalenderDate> cols =
      DIRColumns<CalenderDate>(L"CALDATE").timestamp(L"specificDate", &CalenderDate::specificDate);
  return cols;
}

KXRC CalenderDate::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  // Set whatever copy returns: the flag says that a row came, rc how well it was copied.
  storedFlag = 1;
  return rc;
}

KXRC CalenderDate::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"CalenderDate::RetrieveId", L"CalenderDate::retrieveId",
                     {L"CalenderDate", ID.toString()}});
}
