// BVSchedule: when a step or a process runs. One row of <prefix>.BVSchedule
// (fourteen INTEGER columns) and three relation collections: the step and
// the process it belongs to, and the custom calendar it uses.
//
// A schedule is written once, when it is related to its owner; it has no
// update. Each setter checks its value against the schedule kind in effect,
// so the kind is set first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class BusinessView;
class Process;

class BVSchedule : public DIRObject<BVSchedule> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPBVSH";

  // The schedule kind; 1 to 9 are the schedule frequencies of the
  // enumeration table, 10 to 12 have no text there. Any value can be set.
  enum schedtype : int32_t {
    noFrequency = 0,
    selectDates = 1,
    hourly = 2,
    daily = 3,
    weekly = 4,
    monthly = 5,
    yearly = 6,
    continuous = 7,
    userDefined = 8,
    fortnight = 9,
    datesOfMonth = 10,
    daysOfMonth = 11,
    intervals = 12,
  };
  // A selection of days of the month; only "none" (0) means anything here.
  enum monthDays : int32_t { noDays = 0 };

  BVSchedule();
  ~BVSchedule() override;

  static const DIRColumns<BVSchedule>& columns();

  // Inserts the schedule's row; the setters are its only checks.
  KXRC create(KXBOOL isNew);
  KXRC retrieveId(DIRId& bvsid);
  // Removes the schedule's row; with `destroyRel` first its relationship
  // rows and long description. Nothing is read: a schedule that is not
  // there leaves nothing to remove.
  static KXRC destroyId(DIRId& id, KXBOOL destroyRel);

  // The schedules of `process` in calendar order (year, month, day of month,
  // day of week, hour, minute, second); 3142 when there is none (the
  // schedule keeps its values), 3106 without a process.
  KXRC listFirstbyProcess(Process* process);
  KXRC listNext();

  // The step of the schedule (owned by the schedule's collection); none
  // without one.
  BusinessView* getBusinessView(KXRC& rc);

  // Range-checked setters: a refusal is the setter's message with the
  // setter's own name as method; the time and day fields are reset on
  // refusal, the kind-dependent ones keep their value.
  KXRC setSchedType(schedtype new_type);
  KXRC setSecond(KXINT new_sec);
  KXRC setMinute(KXINT new_min);
  KXRC setHour(KXINT new_hr);
  KXRC setDayOfWeek(KXINT new_dow);
  KXRC setDayOfMonth(KXINT new_dom);
  KXRC setMonthOfYear(KXINT new_moy);
  KXRC setYear(KXINT new_year);
  KXRC setFrequencyType(KXINT newdata);
  KXRC setDatesInMonth(KXINT newdata);
  KXRC setDaysInMonth(monthDays newdata);
  KXRC setEndDateDay(KXINT newdata);
  KXRC setEndDateMonth(KXINT newdata);
  KXRC setEndDateYear(KXINT newdata);

  schedtype getSchedType() const { return schedType; }
  KXINT getSecond() const { return second; }
  KXINT getMinute() const { return minute; }
  KXINT getHour() const { return hour; }
  KXINT getDayOfWeek() const { return dayOfWeek; }
  KXINT getDayOfMonth() const { return dayOfMonth; }
  KXINT getMonthOfYear() const { return monthOfYear; }
  KXINT getYear() const { return year; }
  KXINT getFrequencyType() const { return frequencyType; }
  KXINT getDatesInMonth() const { return datesInMonth; }
  monthDays getDaysInMonth() const { return daysInMonth; }
  KXINT getEndDateDay() const { return endDateDay; }
  KXINT getEndDateMonth() const { return endDateMonth; }
  KXINT getEndDateYear() const { return endDateYear; }
  KXBOOL isStored() const { return storedFlag; }

  // Row hooks: a loaded row makes the schedule stored; a list forgets the
  // row's text and partners before the next.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();

  enum Collection : int { BVToSchedule = 0, BVSToCustCalender, ProcessToBVSchedule, CollectionCount };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  void makeCollections();
  // A value refused: the message names it and the schedule.
  KXRC refuse(int32_t code, const wchar_t* method, KXINT value) const {
    return error(code, method, {kx::toWString(static_cast<long long>(value)), getName()});
  }

  schedtype schedType = selectDates;
  KXINT second = 0;
  KXINT minute = 0;
  KXINT hour = 0;
  KXINT dayOfWeek = 0;
  KXINT dayOfMonth = 1;
  KXINT monthOfYear = 1;
  KXINT year = 1;
  KXBOOL storedFlag = 0;
  KXINT frequencyType = 0;
  KXINT datesInMonth = 0;
  monthDays daysInMonth = noDays;
  KXINT endDateDay = 0;
  KXINT endDateMonth = 0;
  KXINT endDateYear = 0;

  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
};
