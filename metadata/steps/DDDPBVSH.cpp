/*
 * Stores, reads and lists the schedules of steps and checks the values set on them. One column
 * description serves both directions: create() binds the fields from it and loadRow() copies a row
 * back through it. The setters change only the object, so nothing reaches the database until it is
 * stored. Several of them judge a value by schedType, so setSchedType has to come first. The step
 * that owns a schedule is reached through its relation collections, which are rebuilt when a
 * listing moves to another row.
 */
#include "metadata/steps/DDDPBVSH.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPPROC.h"

DIR_LOADER(BVSchedule)

namespace {

// The array has CollectionCount entries, so one left out would still compile and leave an empty
// entry at the end. The third relation name is repeated in the condition of listFirstbyProcess and
// must stay equal to it.
const std::array<RelationSpec, BVSchedule::CollectionCount> kCollections = {{
    {L"BV_TO_Schedule", 1, DIRBase::BusinessViewType, 1},
    {L"BVS_TO_CustCalender", 0, DIRBase::CustomCalenderType, 1},
    {L"Process_TO_BVSchedul", 1, DIRBase::ProcessType, 1},
}};

// The marker values that the time and day fields take besides their range.
constexpr KXINT kAnyValue = 99;

// Both ends are included, and a low above high accepts nothing.
bool inRange(KXINT v, KXINT low, KXINT high) { return v >= low && v <= high; }

// Years are held as years since 1900: a full year from 1900 on is turned
// into that count, a count is kept as it is.
KXINT sinceNineteenHundred(KXINT y) { return y >= 1900 ? y - 1900 : y; }

}  // namespace

// Built once, on first use, and shared by all schedules. nullSets applies to the column named just
// before it: dayOfMonth, monthOfYear and year each read 1 for a NULL, and schedType reads
// selectDates.
const DIRColumns<BVSchedule>& BVSchedule::columns() {
  // A NULL reads as the value of a new schedule.
  static const DIRColumns<BVSchedule> cols =
      DIRColumns<BVSchedule>(L"BVSchedule")
          .integer(L"schedType", &BVSchedule::schedType)
          .nullSets(selectDates)
          .integer(L"second", &BVSchedule::second)
          .integer(L"minute", &BVSchedule::minute)
          .integer(L"hour", &BVSchedule::hour)
          .integer(L"dayOfWeek", &BVSchedule::dayOfWeek)
          .integer(L"dayOfMonth", &BVSchedule::dayOfMonth)
          .nullSets(1)
          .integer(L"monthOfYear", &BVSchedule::monthOfYear)
          .nullSets(1)
          .integer(L"year", &BVSchedule::year)
          .nullSets(1)
          .integer(L"frequencyType", &BVSchedule::frequencyType)
          .integer(L"datesInMonth", &BVSchedule::datesInMonth)
          .integer(L"daysInMonth", &BVSchedule::daysInMonth)
          .integer(L"endDateDay", &BVSchedule::endDateDay)
          .integer(L"endDateMonth", &BVSchedule::endDateMonth)
          .integer(L"endDateYear", &BVSchedule::endDateYear);
  return cols;
}

BVSchedule::BVSchedule() {
  objType = DIRBase::BVScheduleType;
  longDescription.name = L"BVSched";
  makeCollections();
}

BVSchedule::~BVSchedule() {
  // The collections were built with a pointer to this schedule, so they are released here, while
  // the other members still exist.
  for (auto& c : collections) c.reset();
}

void BVSchedule::makeCollections() { makeRelationCollections(this, kCollections, collections); }

// ---------------------------------------------------------------------------
// Rows

KXRC BVSchedule::create(KXBOOL isNew) {
  // No name of a schedule is unique: a duplicate key is only ever an id, and
  // is passed on as the database reported it.
  DIRInsert ins(columns().tableName());
  // Holds the values bound for the insert, so it must outlive the SQLInsert call.
  DIRRecord values;
  KXRC rc = columns().bindInsert(*this, ins, values);
  if (rc.ok()) rc = SQLInsert(isNew, ins, KXOdbc::getConnection(0)->keptCursor(ins.insertStatement()));
  if (!rc.ok()) return rc.addContext(L"Called from BVSchedule::create");
  // Set only after the insert succeeded; a schedule whose create() failed still counts as not
  // stored.
  storedFlag = 1;
  return rc;
}

// storedFlag is set whatever copy() reports, which lets retrieveId tell a row loaded with a
// warning from no row at all. The long description is marked because any text held belongs to an
// earlier row.
KXRC BVSchedule::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  longDescription.markNotLoaded();
  storedFlag = 1;
  return rc;
}

KXRC BVSchedule::destroyId(DIRId& id, KXBOOL destroyRel) {
  return dirDestroyRow<BVSchedule>(id, destroyRel,
                                   {L"BVSchedule::destroyId", columns().tableName(),
                                    &BVSchedule::storedFlag, DIRReadBeforeRemoval::Never});
}

KXRC BVSchedule::retrieveId(DIRId& bvsid) {
  // Cleared first so that afterwards the flag speaks for this read alone: still 0 means that no
  // row was loaded.
  storedFlag = 0;
  KXRC rc = readId(bvsid, {L"BVSchedule::retrieveId", KXSTRING(),
                           {L"BVSchedule", bvsid.toString()}});
  // A row loaded with a warning stands; any other outcome names this read.
  if (!rc.ok() && !storedFlag) rc.addContext(L"BVSchedule::retrieveId");
  return rc;
}

// Drops what belonged to the previous row. Without new collections, getBusinessView() could answer
// with the step of the schedule before.
void BVSchedule::nextRow() {
  longDescription.markNotLoaded();
  makeCollections();
}

// Opens the walk that listNext() continues. Sorting from year down to second gives the order in
// time; the marker 99 sorts after the real values, so minute 99 follows minute 59 of the same
// hour.
KXRC BVSchedule::listFirstbyProcess(Process* process) {
  const wchar_t* const method = L"BVSchedule::listFirstbyProcess";
  if (process == nullptr) return error(3106, method, {L"BVSchedule", L"Process"});
  return listOpen(L" where" + dirRelated(L"Process_TO_BVSchedul", DIRRelBySource) +
                      L" ORDER BY year,monthofyear,dayofmonth,dayofweek,hour,minute,second",
                  {DIRParm::id(process->getId())}, {method, method, {L"BVSchedule", getName()}});
}

KXRC BVSchedule::listNext() { return listStep(L"BVSchedule::listNext"); }

BusinessView* BVSchedule::getBusinessView(KXRC& rc) {
  DIRBase* step = collections[BVToSchedule]->getFirstBase(rc);
  // A null result with rc ok means that no step is related; with a failed rc it means that the
  // read failed.
  return rc.ok() ? dynamic_cast<BusinessView*>(step) : nullptr;
}

// ---------------------------------------------------------------------------
// Setters

KXRC BVSchedule::setSchedType(schedtype new_type) {
  // Fields the new kind does not use return to their neutral values. Going from yearly to monthly
  // with day 15 and month 6 keeps day 15 and sets month 1; going to daily sets both to 1. The
  // interval and the in-month fields are not touched, nor is any kept value tested again.
  schedType = new_type;
  if (schedType != weekly) dayOfWeek = 0;
  if (schedType != monthly && schedType != yearly) dayOfMonth = 1;
  if (schedType != yearly) monthOfYear = 1;
  return KXRC();
}

KXRC BVSchedule::setSecond(KXINT new_sec) {
  if (inRange(new_sec, 0, 59) || new_sec == kAnyValue) {
    second = new_sec;
    return KXRC();
  }
  // A refused value does not leave the old one in place: 75 sets second to 0 and reports 3830. The
  // time, day and month setters all work this way.
  second = 0;
  return refuse(3830, L"setSecond", new_sec);
}

KXRC BVSchedule::setMinute(KXINT new_min) {
  // A continuous schedule takes any number here: 90 is accepted for it but refused for a daily
  // one. setHour has the same exception, setSecond does not.
  if (schedType == continuous || inRange(new_min, 0, 59) || new_min == kAnyValue) {
    minute = new_min;
    return KXRC();
  }
  minute = 0;
  return refuse(3829, L"setMinute", new_min);
}

KXRC BVSchedule::setHour(KXINT new_hr) {
  if (schedType == continuous || inRange(new_hr, 0, 23) || new_hr == kAnyValue) {
    hour = new_hr;
    return KXRC();
  }
  // Hours end at 23, so 24 is refused and leaves hour 0.
  hour = 0;
  return refuse(3831, L"setHour", new_hr);
}

KXRC BVSchedule::setDayOfWeek(KXINT new_dow) {
  if (inRange(new_dow, 0, 6) || new_dow == kAnyValue) {
    dayOfWeek = new_dow;
    return KXRC();
  }
  dayOfWeek = 0;
  return refuse(3701, L"setDayOfWeek", new_dow);
}

// The day is not compared with the month, so 31 is accepted whatever monthOfYear holds.
KXRC BVSchedule::setDayOfMonth(KXINT new_dom) {
  if (inRange(new_dom, 1, 31) || new_dom == kAnyValue) {
    dayOfMonth = new_dom;
    return KXRC();
  }
  dayOfMonth = 1;
  return refuse(3702, L"setDayOfMonth", new_dom);
}

KXRC BVSchedule::setMonthOfYear(KXINT new_moy) {
  if (inRange(new_moy, 1, 12) || new_moy == kAnyValue) {
    monthOfYear = new_moy;
    return KXRC();
  }
  // The fallback is 1, not 0, because months start at 1; a 13 therefore leaves January.
  monthOfYear = 1;
  return refuse(3703, L"setMonthOfYear", new_moy);
}

KXRC BVSchedule::setYear(KXINT new_year) {
  // No range is tested. 2003 is held as 103, while 1999 and 99 both end up as 99.
  year = sinceNineteenHundred(new_year);
  return KXRC();
}

KXRC BVSchedule::setFrequencyType(KXINT newdata) {
  // The starting pair is an empty range; each listed kind sets its own limits. A weekly schedule
  // takes 1 to 8, so 9 gives 3843 with both limits in the message, and selectDates takes only 0. A
  // refusal leaves frequencyType as it was.
  KXINT low = 1;
  KXINT high = 0;
  switch (schedType) {
    case selectDates: low = 0; high = 0; break;
    case hourly: high = 24; break;
    case daily: high = 31; break;
    case weekly: high = 8; break;
    case yearly: high = 10; break;
    case datesOfMonth:
    case daysOfMonth: high = 12; break;
    case intervals: high = 1000; break;
    default:
      // The kind has no interval count.
      return refuse(3700, L"setFrequencyType", newdata);
  }
  if (!inRange(newdata, low, high))
    return error(3843, L"setFrequencyType",
                 {kx::toWString(static_cast<long long>(newdata)), getName(),
                  kx::toWString(static_cast<long long>(low)), kx::toWString(static_cast<long long>(high))});
  frequencyType = newdata;
  return KXRC();
}

KXRC BVSchedule::setDatesInMonth(KXINT newdata) {
  // Outside datesOfMonth only 0 is accepted, so 15 on a daily schedule gives 3844 and the stored
  // value stays.
  const bool ok = schedType == datesOfMonth ? inRange(newdata, 1, 31) || newdata == kAnyValue
                                            : newdata == 0;
  if (!ok) return refuse(3844, L"setDatesInMonth", newdata);
  datesInMonth = newdata;
  return KXRC();
}

KXRC BVSchedule::setDaysInMonth(monthDays newdata) {
  // The same pairing for weekdays: daysOfMonth demands a real choice, every other kind demands
  // noDays.
  const bool ok = schedType == daysOfMonth ? newdata != noDays : newdata == noDays;
  if (!ok) return refuse(3845, L"setDaysInMonth", newdata);
  daysInMonth = newdata;
  return KXRC();
}

KXRC BVSchedule::setEndDateDay(KXINT newdata) {
  endDateDay = newdata;
  return KXRC();
}

KXRC BVSchedule::setEndDateMonth(KXINT newdata) {
  endDateMonth = newdata;
  return KXRC();
}

KXRC BVSchedule::setEndDateYear(KXINT newdata) {
  // Converted like the start year, so the two can be compared directly.
  endDateYear = sinceNineteenHundred(newdata);
  return KXRC();
}
