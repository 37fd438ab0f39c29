// Schedules: the setters' checks against the schedule kind, the year rule,
// and the row written once and read back by id and through a step.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SourcesFixture.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPPROC.h"

namespace {

using srctest::SourcesTest;
using Kind = BVSchedule::schedtype;

// Failure text for the checks below: code, method and context on one line. The last two are wide
// strings, so they go through toUtf8 before they can join the narrow one.
std::string showSchedule(const KXRC& rc) {
  return std::to_string(rc.code) + " " + kx::toUtf8(rc.method) + " / " + kx::toUtf8(rc.context);
}

// The starting values matter to later tests too: a kind that does not use a day field puts it back
// to these values, and a row holding NULLs is read as them.
TEST(ScheduleObject, NewScheduleAndItsCollections) {
  BVSchedule s;
  EXPECT_EQ(s.getObjectType(), DIRBase::BVScheduleType);
  EXPECT_EQ(s.longDescription.name, L"BVSched");
  EXPECT_EQ(s.getSchedType(), BVSchedule::selectDates);
  EXPECT_EQ(s.getDayOfMonth(), 1);
  EXPECT_EQ(s.getMonthOfYear(), 1);
  EXPECT_EQ(s.getYear(), 1);
  EXPECT_EQ(s.getFrequencyType(), 0);
  EXPECT_FALSE(s.isStored());
  // Names are compared character for character, so their exact spelling is part of the check.
  // BV_TO_Schedule is also the relation_name the row test looks for in RELATIONSHIP.
  struct Coll {
    BVSchedule::Collection c;
    const wchar_t* name;
    KXBOOL reverse;
    DIRBase::objectType partner;
  };
  for (const Coll& c : {Coll{BVSchedule::BVToSchedule, L"BV_TO_Schedule", 1, DIRBase::BusinessViewType},
                        Coll{BVSchedule::BVSToCustCalender, L"BVS_TO_CustCalender", 0,
                             DIRBase::CustomCalenderType},
                        Coll{BVSchedule::ProcessToBVSchedule, L"Process_TO_BVSchedul", 1,
                             DIRBase::ProcessType}}) {
    SCOPED_TRACE(kx::toUtf8(c.name));
    EXPECT_EQ(s.collection(c.c)->getName(), c.name);
    EXPECT_EQ(s.collection(c.c)->isReverse(), c.reverse);
    EXPECT_EQ(s.collection(c.c)->getPartnerType(), c.partner);
    EXPECT_TRUE(s.collection(c.c)->isToOne());
  }
}

// One setter call on a schedule of a given kind: the answer and the field
// afterwards. Every field is first given a value of its own (7; the day of
// the week 6), so that a refusal shows whether it resets the field or keeps it.
struct ScheduleSetterCase {
  // Serves three purposes: setterNamed picks the calls by it, a refusal must carry it as
  // rc.method, and caseName builds the test's name from it.
  const char* setter;
  // A plain int, so that the table can also hold numbers outside the list of kinds, such as 0 or
  // 13; scheduleOfKind casts it.
  int kind;
  KXINT value;
  int32_t code;   // 0: accepted
  KXINT after;    // the field afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const ScheduleSetterCase& c, std::ostream* os) {
  *os << c.setter << "(" << c.value << ") kind " << c.kind;
}

class ScheduleSetters : public ::testing::TestWithParam<ScheduleSetterCase> {};

// Gives every setter and getter the same KXINT signature, so one test body can drive them all from
// the table.
struct Setter {
  std::function<KXRC(BVSchedule&, KXINT)> set;
  std::function<KXINT(const BVSchedule&)> get;
};

// A name that matches no branch gets the setDaysInMonth pair at the end. A new setter therefore
// needs its own branch before that return, or its rows would exercise the wrong field.
Setter setterNamed(const std::string& name) {
  if (name == "setSecond")
    return {[](BVSchedule& s, KXINT v) { return s.setSecond(v); },
            [](const BVSchedule& s) { return s.getSecond(); }};
  if (name == "setMinute")
    return {[](BVSchedule& s, KXINT v) { return s.setMinute(v); },
            [](const BVSchedule& s) { return s.getMinute(); }};
  if (name == "setHour")
    return {[](BVSchedule& s, KXINT v) { return s.setHour(v); },
            [](const BVSchedule& s) { return s.getHour(); }};
  if (name == "setDayOfWeek")
    return {[](BVSchedule& s, KXINT v) { return s.setDayOfWeek(v); },
            [](const BVSchedule& s) { return s.getDayOfWeek(); }};
  if (name == "setDayOfMonth")
    return {[](BVSchedule& s, KXINT v) { return s.setDayOfMonth(v); },
            [](const BVSchedule& s) { return s.getDayOfMonth(); }};
  if (name == "setMonthOfYear")
    return {[](BVSchedule& s, KXINT v) { return s.setMonthOfYear(v); },
            [](const BVSchedule& s) { return s.getMonthOfYear(); }};
  if (name == "setFrequencyType")
    return {[](BVSchedule& s, KXINT v) { return s.setFrequencyType(v); },
            [](const BVSchedule& s) { return s.getFrequencyType(); }};
  if (name == "setDatesInMonth")
    return {[](BVSchedule& s, KXINT v) { return s.setDatesInMonth(v); },
            [](const BVSchedule& s) { return s.getDatesInMonth(); }};
  // This setter takes an enum, so the table's number is cast on the way in and the getter's answer
  // cast back on the way out.
  return {[](BVSchedule& s, KXINT v) {
            return s.setDaysInMonth(static_cast<BVSchedule::monthDays>(v));
          },
          [](const BVSchedule& s) { return static_cast<KXINT>(s.getDaysInMonth()); }};
}

// A schedule of `kind` whose fields hold a value the checks let through
// (the kind-dependent ones set while a kind takes them).
std::unique_ptr<BVSchedule> scheduleOfKind(int kind) {
  // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a value,
  // which does not compile in a function that returns a pointer.
  auto s = std::make_unique<BVSchedule>();
  // Yearly comes first because it accepts an interval count of 7 (10 passes, 11 is refused). The
  // kind a new schedule starts with takes only 0.
  EXPECT_TRUE(s->setSchedType(BVSchedule::yearly).ok());
  for (const char* f : {"setSecond", "setMinute", "setHour", "setFrequencyType"})
    EXPECT_TRUE(setterNamed(f).set(*s, 7).ok()) << f;
  // A date of the month other than 0 is accepted under kind 10 only, and days of the month other
  // than none under kind 11 only, so the schedule passes through both kinds before it gets the
  // wanted one. The later changes of kind must leave both fields alone: the refusal rows expect to
  // find the 7 still there.
  EXPECT_TRUE(s->setSchedType(BVSchedule::datesOfMonth).ok());
  EXPECT_TRUE(s->setDatesInMonth(7).ok());
  EXPECT_TRUE(s->setSchedType(BVSchedule::daysOfMonth).ok());
  EXPECT_TRUE(s->setDaysInMonth(static_cast<BVSchedule::monthDays>(7)).ok());
  // setSchedType resets the day fields: give them their value again.
  EXPECT_TRUE(s->setSchedType(static_cast<Kind>(kind)).ok());
  // 6 and not 7, since the day of the week runs from 0 to 6 and 7 would be refused.
  EXPECT_TRUE(s->setDayOfWeek(6).ok());
  EXPECT_TRUE(s->setDayOfMonth(7).ok());
  EXPECT_TRUE(s->setMonthOfYear(7).ok());
  return s;
}

TEST_P(ScheduleSetters, AnswerAndFieldAfterwards) {
  const ScheduleSetterCase& c = GetParam();
  auto s = scheduleOfKind(c.kind);
  const Setter setter = setterNamed(c.setter);
  KXRC rc = setter.set(*s, c.value);
  EXPECT_EQ(rc.code, c.code) << showSchedule(rc);
  // A refusal by a setter is a metadata error without a database code, and its method is the bare
  // setter name, unlike the load and list errors further down, which carry the class name too.
  if (c.code != 0) {
    EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
    EXPECT_EQ(rc.nativeCode, 0);
    EXPECT_EQ(rc.source, L"DDDPBVSH");
    EXPECT_EQ(kx::toUtf8(rc.method), c.setter);
    // The refused value, then the schedule.
    EXPECT_EQ(rc.tokens[0], kx::toWString(static_cast<long long>(c.value)));
    EXPECT_EQ(rc.tokens[1], s->getName());
    EXPECT_TRUE(rc.context.empty());
  }
  // Read after accepted and refused calls alike. For example, setHour(24) under kind 1 answers
  // 3831 and leaves 0, while setFrequencyType(1) under kind 1 answers 3843 and leaves the 7 from
  // scheduleOfKind.
  EXPECT_EQ(setter.get(*s), c.after);
}

// kinds: 1 selectDates, 2 hourly, 4 weekly, 5 monthly, 6 yearly,
// 7 continuous, 10 dates of the month, 11 days of the month, 12 intervals.
const ScheduleSetterCase kSetterCases[] = {
    // time of day: refused values reset the field to 0
    {"setSecond", 1, 0, 0, 0},
    {"setSecond", 1, 59, 0, 59},
    {"setSecond", 1, 99, 0, 99},
    {"setSecond", 1, 60, 3830, 0},
    {"setSecond", 1, -1, 3830, 0},
    {"setSecond", 7, 75, 3830, 0},
    {"setMinute", 1, 59, 0, 59},
    {"setMinute", 1, 99, 0, 99},
    {"setMinute", 1, 60, 3829, 0},
    {"setMinute", 7, 75, 0, 75},
    {"setMinute", 7, -5, 0, -5},
    {"setHour", 1, 23, 0, 23},
    {"setHour", 1, 99, 0, 99},
    {"setHour", 1, 24, 3831, 0},
    {"setHour", 1, -1, 3831, 0},
    {"setHour", 7, 30, 0, 30},
    // day and month: refused values reset the field to its first value
    {"setDayOfWeek", 1, 0, 0, 0},
    {"setDayOfWeek", 1, 6, 0, 6},
    {"setDayOfWeek", 1, 99, 0, 99},
    {"setDayOfWeek", 1, 7, 3701, 0},
    {"setDayOfWeek", 1, -1, 3701, 0},
    {"setDayOfMonth", 1, 1, 0, 1},
    {"setDayOfMonth", 1, 31, 0, 31},
    {"setDayOfMonth", 1, 99, 0, 99},
    {"setDayOfMonth", 1, 0, 3702, 1},
    {"setDayOfMonth", 1, 32, 3702, 1},
    {"setMonthOfYear", 1, 12, 0, 12},
    {"setMonthOfYear", 1, 99, 0, 99},
    {"setMonthOfYear", 1, 0, 3703, 1},
    {"setMonthOfYear", 1, 13, 3703, 1},
    // interval count by kind: refusals keep the value (7)
    {"setFrequencyType", 1, 0, 0, 0},
    {"setFrequencyType", 1, 1, 3843, 7},
    {"setFrequencyType", 2, 24, 0, 24},
    {"setFrequencyType", 2, 25, 3843, 7},
    {"setFrequencyType", 2, 0, 3843, 7},
    {"setFrequencyType", 3, 31, 0, 31},
    {"setFrequencyType", 3, 32, 3843, 7},
    {"setFrequencyType", 4, 8, 0, 8},
    {"setFrequencyType", 4, 9, 3843, 7},
    {"setFrequencyType", 6, 10, 0, 10},
    {"setFrequencyType", 6, 11, 3843, 7},
    {"setFrequencyType", 10, 12, 0, 12},
    {"setFrequencyType", 11, 13, 3843, 7},
    {"setFrequencyType", 12, 1000, 0, 1000},
    {"setFrequencyType", 12, 1001, 3843, 7},
    {"setFrequencyType", 0, 1, 3700, 7},
    {"setFrequencyType", 5, 1, 3700, 7},
    {"setFrequencyType", 7, 0, 3700, 7},
    {"setFrequencyType", 8, 1, 3700, 7},
    {"setFrequencyType", 9, 1, 3700, 7},
    {"setFrequencyType", 13, 1, 3700, 7},
    // the date of the month: kind 10 only, other kinds 0 only
    {"setDatesInMonth", 10, 31, 0, 31},
    {"setDatesInMonth", 10, 99, 0, 99},
    {"setDatesInMonth", 10, 0, 3844, 7},
    {"setDatesInMonth", 10, 32, 3844, 7},
    {"setDatesInMonth", 2, 0, 0, 0},
    {"setDatesInMonth", 2, 5, 3844, 7},
    // the days of the month: kind 11 anything but none, other kinds none
    {"setDaysInMonth", 11, 3, 0, 3},
    {"setDaysInMonth", 11, 0, 3845, 7},
    {"setDaysInMonth", 2, 0, 0, 0},
    {"setDaysInMonth", 2, 3, 3845, 7},
};

// GoogleTest allows only letters, digits and underscores in these names and wants each one unique,
// so a minus sign is spelled out, and two rows with the same setter, kind and value would clash.
std::string caseName(const ::testing::TestParamInfo<ScheduleSetterCase>& info) {
  const ScheduleSetterCase& c = info.param;
  // Skipping three characters drops "set": the row setSecond, kind 1, value -1 becomes
  // Second_kind1_minus1.
  return std::string(c.setter + 3) + "_kind" + std::to_string(c.kind) + "_" +
         (c.value < 0 ? "minus" + std::to_string(-c.value) : std::to_string(c.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScheduleSetters, ::testing::ValuesIn(kSetterCases), caseName);

TEST(ScheduleObject, TheKindResetsTheDayFieldsItDoesNotUse) {
  struct Case {
    int kind;
    KXINT dayOfWeek, dayOfMonth, monthOfYear;
  };
  // Starting from weekday 2, day 15 and month 7, kind 4 keeps the weekday, 5 the day, 6 the day
  // and the month, and 3 keeps none of them. 42 is no listed kind: it is still accepted and held,
  // and resets all three.
  for (const Case& c : {Case{3, 0, 1, 1}, Case{4, 2, 1, 1}, Case{5, 0, 15, 1}, Case{6, 0, 15, 7},
                        Case{42, 0, 1, 1}}) {
    SCOPED_TRACE(c.kind);
    BVSchedule s;
    // These values differ from the starting ones (0, 1, 1), so a reset can be told from a field
    // that was kept. They are set before the kind because the change of kind is what resets them.
    ASSERT_TRUE(s.setDayOfWeek(2).ok());
    ASSERT_TRUE(s.setDayOfMonth(15).ok());
    ASSERT_TRUE(s.setMonthOfYear(7).ok());
    ASSERT_TRUE(s.setSchedType(static_cast<Kind>(c.kind)).ok());
    EXPECT_EQ(s.getSchedType(), c.kind);
    EXPECT_EQ(s.getDayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(s.getDayOfMonth(), c.dayOfMonth);
    EXPECT_EQ(s.getMonthOfYear(), c.monthOfYear);
  }
}

// No setSchedType call comes first, so the check runs against selectDates, which takes only 0. The
// refused 5 leaves the field at its starting 0.
TEST(ScheduleObject, ANewScheduleChecksTheIntervalCountAgainstItsFirstKind) {
  BVSchedule s;
  EXPECT_EQ(s.setFrequencyType(5).code, 3843);
  EXPECT_EQ(s.getFrequencyType(), 0);
}

// Years from 1900 on are held as years since 1900, 1900 itself as 0;
// earlier values are taken as such a count already.
TEST(ScheduleObject, YearsAreHeldAsYearsSince1900) {
  struct Case {
    KXINT given, held;
  };
  // 1900 and 1899 sit on either side of the limit: 1900 - 1900 gives 0, while 1899 is kept
  // unchanged. 102 stays 102, so the held form of 2002 can be passed in again without shifting.
  for (const Case& c : {Case{2002, 102}, Case{1901, 1}, Case{1900, 0}, Case{1899, 1899},
                        Case{102, 102}, Case{0, 0}}) {
    SCOPED_TRACE(c.given);
    BVSchedule s;
    ZEL_EXPECT_OK(s.setYear(c.given));
    ZEL_EXPECT_OK(s.setEndDateYear(c.given));
    EXPECT_EQ(s.getYear(), c.held);
    EXPECT_EQ(s.getEndDateYear(), c.held);
  }
}

// ---------------------------------------------------------------------------
// The row

class ScheduleDb : public SourcesTest {
 protected:
  // With no condition given, the WHERE clause is left out and the whole table is counted.
  long long count(const KXSTRING& word, const KXSTRING& where = KXSTRING()) {
    return queryInt(L"SELECT count(*) FROM " + table(word) + (where.empty() ? L"" : L" WHERE " + where));
  }
};

TEST_P(ScheduleDb, StoredWithItsStepAndLoadedThroughIt) {
  BVSchedule s;
  ZEL_ASSERT_OK(s.setName(L"NIGHTLY"));
  // Has to come before the interval count: 3 is within the yearly limit of 10, but the starting
  // kind would refuse it.
  ZEL_ASSERT_OK(s.setSchedType(BVSchedule::yearly));
  ZEL_ASSERT_OK(s.setSecond(5));
  ZEL_ASSERT_OK(s.setMinute(30));
  ZEL_ASSERT_OK(s.setHour(23));
  ZEL_ASSERT_OK(s.setDayOfMonth(28));
  ZEL_ASSERT_OK(s.setMonthOfYear(2));
  ZEL_ASSERT_OK(s.setYear(2002));
  ZEL_ASSERT_OK(s.setFrequencyType(3));
  ZEL_ASSERT_OK(s.setEndDateDay(31));
  ZEL_ASSERT_OK(s.setEndDateMonth(12));
  ZEL_ASSERT_OK(s.setEndDateYear(2010));
  s.longDescription.setValue(L"every year");
  ZEL_ASSERT_OK(s.create(1));
  EXPECT_TRUE(s.isStored());
  // The row holds the years in their held form, 2002 as 102 and 2010 as 110, and the kind as its
  // number. A query on this table has to use those values.
  EXPECT_EQ(count(L"BVSchedule", L"year = 102 AND endDateYear = 110 AND schedType = 6"), 1);

  // The owner writes the relationship row once the schedule is stored.
  BusinessView step;
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  ZEL_ASSERT_OK(step.retrieveId(stepId));
  // Comes after create, since the relationship row names the schedule by its id. The step is the
  // source and the schedule the target.
  ZEL_ASSERT_OK(step.collection(BusinessView::BVToSchedule)->addDB(&s, 0));
  EXPECT_EQ(count(L"RELATIONSHIP", L"relation_name = 'BV_TO_Schedule' AND source_zelid = '" +
                                       stepId.toString() + L"' AND target_zelid = '" +
                                       s.getId().toString() + L"'"),
            1);

  // Another run finds it through its step (the object factory loads it).
  BusinessView again;
  // Only the id is carried over to this new object, so the schedule has to come from the database
  // and not from the objects above.
  ZEL_ASSERT_OK(again.retrieveId(stepId));
  KXRC rc;
  // getFirstBase hands back a base pointer, and the cast gives null if the object is of another
  // type. Hence the check for null before the first use.
  auto* loaded =
      dynamic_cast<BVSchedule*>(again.collection(BusinessView::BVToSchedule)->getFirstBase(rc));
  ZEL_ASSERT_OK(rc);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->isStored());
  EXPECT_EQ(loaded->getName(), L"NIGHTLY");
  // This array and the next run in parallel, and a mismatch reports only its index, so a field
  // added to one needs its value at the same place in the other. The zeros at 4, 9 and 10 are
  // fields never set above.
  const KXINT got[] = {loaded->getSchedType(),  loaded->getSecond(),       loaded->getMinute(),
                       loaded->getHour(),       loaded->getDayOfWeek(),    loaded->getDayOfMonth(),
                       loaded->getMonthOfYear(), loaded->getYear(),        loaded->getFrequencyType(),
                       loaded->getDatesInMonth(), loaded->getDaysInMonth(), loaded->getEndDateDay(),
                       loaded->getEndDateMonth(), loaded->getEndDateYear()};
  const KXINT want[] = {6, 5, 30, 23, 0, 28, 2, 102, 3, 0, 0, 31, 12, 110};
  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) EXPECT_EQ(got[i], want[i]) << i;
  EXPECT_EQ(loaded->longDescription.getValue(rc), L"every year");
  KXRC owner;
  // The link also has to be visible from the schedule's side, as exactly one owner.
  EXPECT_EQ(loaded->collection(BVSchedule::BVToSchedule)->entries(owner), 1);
}

TEST_P(ScheduleDb, ARowWithNullsReadsAsANewSchedule) {
  BVSchedule s;
  ZEL_ASSERT_OK(s.setSchedType(BVSchedule::yearly));
  // 9 and 4 differ from the starting values 1 and 0. The row is loaded back into this same object,
  // so the test passes only if a NULL overwrites what the field held.
  ZEL_ASSERT_OK(s.setDayOfMonth(9));
  ZEL_ASSERT_OK(s.setHour(4));
  ZEL_ASSERT_OK(s.create(1));
  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"BVSchedule") +
                     L" SET schedType = NULL, dayOfMonth = NULL, hour = NULL"));
  DIRId id = s.getId();
  ZEL_ASSERT_OK(s.retrieveId(id));
  EXPECT_EQ(s.getSchedType(), BVSchedule::selectDates);
  EXPECT_EQ(s.getDayOfMonth(), 1);
  EXPECT_EQ(s.getHour(), 0);
}

TEST_P(ScheduleDb, LoadOfAMissingIdAndAFailedInsert) {
  BVSchedule s;
  ZEL_ASSERT_OK(s.create(1));
  ASSERT_TRUE(s.isStored());
  DIRId none;
  none.setValue("0999999999");
  // The object was stored a moment ago. A failed load must clear that state, and the tokens name
  // the class and the id that was looked for.
  KXRC rc = s.retrieveId(none);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
  EXPECT_EQ(rc.source, L"DDDPBVSH");
  EXPECT_EQ(rc.method, L"BVSchedule::retrieveId");
  EXPECT_EQ(rc.tokens[0], L"BVSchedule");
  EXPECT_EQ(rc.tokens[1], L"0999999999");
  EXPECT_EQ(rc.context, L"BVSchedule::retrieveId");
  EXPECT_FALSE(s.isStored());

  // A second row under a taken id: the database's refusal, not a name
  // conflict, and the schedule stays not stored.
  BVSchedule twin;
  twin.setId(s.getId());
  // The id is set by hand and the argument is 0, where the other tests pass 1, so the insert meets
  // the existing key.
  rc = twin.create(0);
  EXPECT_NE(rc.code, 0);
  EXPECT_NE(rc.code, 3105) << showSchedule(rc);
  EXPECT_EQ(rc.nativeCode, -803) << showSchedule(rc);
  // The context is a text of lines and the last one names the outermost caller. Without a line
  // break rfind gives npos, and npos + 1 wraps to 0, so the whole text is compared.
  EXPECT_EQ(rc.context.substr(rc.context.rfind(L'\n') + 1), L"Called from BVSchedule::create");
  EXPECT_FALSE(twin.isStored());
  EXPECT_EQ(count(L"BVSchedule"), 1);
}

TEST_P(ScheduleDb, SchedulesOfAProcessInCalendarOrderWithTheirStep) {
  Process process;
  ZEL_ASSERT_OK(process.setName(L"P"));
  ZEL_ASSERT_OK(process.create(1));
  Process other;
  ZEL_ASSERT_OK(other.setName(L"Q"));
  ZEL_ASSERT_OK(other.create(1));
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  BusinessView step;
  ZEL_ASSERT_OK(step.retrieveId(stepId));

  // Written out of order. Each neighbour in the wanted order differs from
  // the one before in one field while a later field goes the other way, so
  // the order of the fields is what decides.
  struct When {
    const wchar_t* name;
    Kind kind;
    KXINT year, month, day, weekday, hour, minute, second;
  };
  // The wanted order is A W B C D F E. A precedes W by weekday (0 before 3) despite its later
  // hour, W precedes B by day, B precedes C by month, C precedes D by second, D precedes F by
  // minute although its second is higher, and F precedes E by year. The kind does not group the
  // rows: weekly W stands between two yearly ones.
  const When written[] = {
      {L"E", BVSchedule::yearly, 2003, 1, 1, 0, 0, 0, 0},
      {L"F", BVSchedule::yearly, 2002, 5, 1, 0, 0, 1, 0},
      {L"C", BVSchedule::yearly, 2002, 5, 1, 0, 0, 0, 0},
      {L"W", BVSchedule::weekly, 2002, 1, 1, 3, 0, 0, 0},
      {L"B", BVSchedule::yearly, 2002, 1, 2, 0, 0, 0, 0},
      {L"D", BVSchedule::yearly, 2002, 5, 1, 0, 0, 0, 1},
      {L"A", BVSchedule::yearly, 2002, 1, 1, 0, 5, 0, 0},
  };
  // The process and the step are given raw pointers, so the vector keeps the schedules alive until
  // the test ends.
  std::vector<std::unique_ptr<BVSchedule>> kept;
  for (const When& w : written) {
    auto s = std::make_unique<BVSchedule>();
    ZEL_ASSERT_OK(s->setName(w.name));
    ZEL_ASSERT_OK(s->setSchedType(w.kind));
    ZEL_ASSERT_OK(s->setYear(w.year));
    // A weekly schedule sets only its weekday. Its month and day stay at the starting 1 and 1, the
    // values its row in the table shows.
    if (w.kind == BVSchedule::yearly) {
      ZEL_ASSERT_OK(s->setMonthOfYear(w.month));
      ZEL_ASSERT_OK(s->setDayOfMonth(w.day));
    } else {
      ZEL_ASSERT_OK(s->setDayOfWeek(w.weekday));
    }
    ZEL_ASSERT_OK(s->setHour(w.hour));
    ZEL_ASSERT_OK(s->setMinute(w.minute));
    ZEL_ASSERT_OK(s->setSecond(w.second));
    ZEL_ASSERT_OK(process.createBVSchedule(s.get()));
    if (std::wstring(w.name) == L"W")
      ZEL_ASSERT_OK(step.collection(BusinessView::BVToSchedule)->addDB(s.get(), 0));
    kept.push_back(std::move(s));
  }
  // Belongs to the other process, so it must not turn up in the first one's list.
  BVSchedule elsewhere;
  ZEL_ASSERT_OK(elsewhere.setName(L"OTHER"));
  ZEL_ASSERT_OK(other.createBVSchedule(&elsewhere));

  BVSchedule s;
  std::wstring order;
  KXRC rc;
  // One object is refilled for each row. Any error ends the loop, so the code is checked
  // afterwards to tell the normal end of the list, 3142, from a real failure.
  for (rc = s.listFirstbyProcess(&process); rc.ok(); rc = s.listNext()) {
    order += s.getName();
    EXPECT_TRUE(s.isStored());
    // Only W has a step; no row keeps the step of the row before.
    KXRC stepRc;
    // Having no step is not an error: the answer is ok and the pointer null. B follows W in the
    // list, which is where a step left over from the row before would show.
    BusinessView* owner = s.getBusinessView(stepRc);
    ZEL_EXPECT_OK(stepRc);
    if (s.getName() == L"W") {
      ASSERT_NE(owner, nullptr);
      EXPECT_EQ(owner->getName(), L"STEP");
      EXPECT_EQ(s.getDayOfWeek(), 3);
    } else {
      EXPECT_EQ(owner, nullptr) << kx::toUtf8(s.getName());
    }
  }
  EXPECT_EQ(rc.code, 3142) << showSchedule(rc);
  EXPECT_EQ(rc.method, L"BVSchedule::listNext");
  EXPECT_EQ(kx::toUtf8(order), "AWBCDFE");
  // The end is reported once as 3142. After that the list is closed, and another listNext answers
  // 3116.
  EXPECT_EQ(s.listNext().code, 3116);

  // A process without schedules: 3142, and the object keeps the last row.
  Process empty;
  ZEL_ASSERT_OK(empty.setName(L"EMPTY"));
  ZEL_ASSERT_OK(empty.create(1));
  rc = s.listFirstbyProcess(&empty);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"BVSchedule::listFirstbyProcess");
  EXPECT_EQ(rc.tokens[0], L"BVSchedule");
  // The second token is the object's own name, still E from the last row read, and the year 103
  // below is E's 2003.
  EXPECT_EQ(rc.tokens[1], L"E");
  EXPECT_EQ(s.getYear(), 103);
  EXPECT_EQ(s.listNext().code, 3116);
  EXPECT_EQ(s.listFirstbyProcess(nullptr).code, 3106);

  // Opened again, the list starts over; another process lists its own.
  ZEL_ASSERT_OK(s.listFirstbyProcess(&process));
  EXPECT_EQ(s.getName(), L"A");
  // The first list is still open at A here. Opening another replaces it, so the next listNext
  // reports the end and does not go on to W.
  ZEL_ASSERT_OK(s.listFirstbyProcess(&other));
  EXPECT_EQ(s.getName(), L"OTHER");
  EXPECT_EQ(s.listNext().code, 3142);
}

ZEL_DB_TEST_SUITE(ScheduleDb);

}  // namespace
