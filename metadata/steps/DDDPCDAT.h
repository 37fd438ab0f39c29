// Calendar dates: one date of a custom calendar (object type 22, one row of
// <prefix>.CALDATE). Only read here: the object factory loads them.
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "runtime/Timestamp.h"

class CalenderDate : public DIRObject<CalenderDate> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPCDAT";

  CalenderDate();
  ~CalenderDate() override;

  // specificDate, a time stamp read as local time.
  static const DIRColumns<CalenderDate>& columns();

  KXRC retrieveId(DIRId& ID);

  // Row hook: a row read makes the date stored.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }

  // The time at which the object was built until a row sets it.
  Timestamp specificDate;

  // The calendar that the date belongs to.
  std::unique_ptr<RelationCollectionBase> CustCal_TO_Date;

 private:
  KXBOOL storedFlag = 0;
};
