// The import program on step aliases and schedules, in the layout the
// export writes, on both engines: a schedule of every kind keyed as its
// block is, a file imported again replacing a step's schedules, and the
// refusals of values and of relations to schedules or aliases never
// defined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuilderRunSupport.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

// One schedule as the export writes it: its block and its key.
struct Sched {
  std::string name;
  int kind;
  int dow, year, month, day, hour, minute, sec, ftype, dates, days;

  static std::string two(int v) { return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v); }
  std::string time() const {
    return std::to_string(year) + "-" + two(month) + "-" + two(day) + "-" + two(hour) + ":" +
           two(minute) + ":" + two(sec) + ".000000";
  }
  std::string key() const {
    return "NAME(" + name + ") SCHTYPE(" + std::to_string(kind) + ") SCHTIME(" + time() + ")";
  }
  std::string block() const {
    const std::string parms[] = {
        "NAME(" + name + ")",  "SCHTYPE(" + std::to_string(kind) + ")",
        "SCHDAYOW(" + std::to_string(dow) + ")", "SCHYEAR(" + std::to_string(year) + ")",
        "SCHMONOY(" + two(month) + ")", "SCHDAYOM(" + two(day) + ")",
        "SCHHOUR(" + two(hour) + ")", "SCHMIN(" + two(minute) + ")", "SCHSEC(" + two(sec) + ")",
        "SCHTIME(" + time() + ")", "SCHFTYPE(" + std::to_string(ftype) + ")",
        "SCHDATES(" + std::to_string(dates) + ")", "SCHDAYS(" + std::to_string(days) + ")",
        "SCHENDDY(0)", "SCHENDMN(3)", "SCHENDYR(2005)"};
    std::string out =
        ":COMMENT.------------------------------\n:ACTION.OBJINST(MERGE)\n"
        ":OBJECT.TYPE(ZELSCHED)\n:INSTANCE.\n";
    for (const std::string& p : parms) out += "    " + p + "\n";
    return out;
  }
  // The row that the schedule must give.
  KXSTRING where() const {
    auto n = [](int v) { return std::to_wstring(v); };
    return L" WHERE name = '" + kx::fromUtf8(name) + L"' AND schedType = " + n(kind) +
           L" AND dayOfWeek = " + n(dow) + L" AND year = " + n(year - 1900) +
           L" AND monthOfYear = " + n(month) + L" AND dayOfMonth = " + n(day) + L" AND hour = " +
           n(hour) + L" AND minute = " + n(minute) + L" AND second = " + n(sec) +
           L" AND frequencyType = " + n(ftype) + L" AND datesInMonth = " + n(dates) +
           L" AND daysInMonth = " + n(days) + L" AND endDateMonth = 3 AND endDateYear = 105";
  }
};

// A schedule of each kind with the fields that kind keeps; the unnamed one
// is keyed by its step's name, as the export writes it.
const std::vector<Sched>& everyKind() {
  static const std::vector<Sched> s = {
      {"Once", 1, 0, 2002, 1, 1, 9, 5, 0, 0, 0, 0},
      {"Hourly", 2, 0, 2002, 1, 1, 99, 30, 0, 24, 0, 0},
      {"Daily", 3, 0, 2002, 1, 1, 23, 59, 59, 31, 0, 0},
      {"Weekly", 4, 6, 2002, 1, 1, 8, 0, 0, 8, 0, 0},
      {"Monthly", 5, 0, 2002, 1, 15, 8, 0, 0, 0, 0, 0},
      {"Yearly", 6, 0, 2002, 12, 25, 8, 0, 0, 10, 0, 0},
      {"Always", 7, 0, 2002, 1, 1, 0, 0, 0, 0, 0, 0},
      {"Own", 8, 0, 2002, 1, 1, 0, 0, 0, 0, 0, 0},
      {"Fortnight", 9, 0, 2002, 1, 1, 0, 0, 0, 0, 0, 0},
      {"Dates", 10, 0, 2002, 1, 1, 6, 0, 0, 12, 5, 0},
      {"Days", 11, 0, 2002, 1, 1, 6, 0, 0, 12, 0, 3},
      {"S1", 12, 0, 1999, 3, 5, 7, 5, 0, 1000, 0, 0},
      // Without an interval count, as a block without SCHFTYPE leaves it.
      {"DailyNoCount", 3, 0, 2002, 1, 1, 22, 0, 0, 0, 0, 0},
      // Kinds 10 and 11 as a block without SCHDATES or SCHDAYS leaves them.
      {"DatesNone", 10, 0, 2002, 1, 1, 6, 0, 0, 12, 0, 0},
      {"DaysNone", 11, 0, 2002, 1, 1, 6, 0, 0, 12, 0, 0},
  };
  return s;
}

std::string stepFile(const std::vector<Sched>& schedules) {
  std::string body = objinst("ZELSAVU", "NAME(S1) HASSCHED(Y)") +
                     objinst("ZELBVALI", "NAME(S1_ALIAS)") +
                     relation("ZELSAVU", "NAME(S1)", "ZELBVALI", "NAME(S1_ALIAS)");
  for (const Sched& s : schedules)
    body += s.block() + relation("ZELSAVU", "NAME(S1)", "ZELSCHED", s.key());
  return tagFile(body);
}

class ScheduleImportTest : public BuilderRunTest {
 protected:
  long long schedules(const KXSTRING& where = KXSTRING()) {
    return count(L"SELECT count(*) FROM " + table(L"BVSchedule") + where);
  }
  long long stepSchedules() {
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " +
                 table(L"BusinessView") +
                 L" b ON b.zelid = r.source_zelid WHERE b.name = 'S1' AND r.relation_name = "
                 L"'BV_TO_Schedule'");
  }
};

// Every kind comes back as written, once; the same file again leaves the
// same schedules, and a file with fewer replaces them.
TEST_P(ScheduleImportTest, EveryKindStoredOnceAndReplacedByTheNextFile) {
  std::string rc;
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    ASSERT_EQ(import(run, stepFile(everyKind()), rc), 0) << log(run);
    EXPECT_EQ(schedules(), static_cast<long long>(everyKind().size()));
    for (const Sched& s : everyKind()) EXPECT_EQ(schedules(s.where()), 1) << s.name;
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BVAlias")), 1);
  }
  EXPECT_EQ(stepSchedules(), static_cast<long long>(everyKind().size()));

  const std::vector<Sched> fewer(everyKind().begin(), everyKind().begin() + 2);
  ASSERT_EQ(import("fewer", stepFile(fewer), rc), 0) << log("fewer");
  EXPECT_EQ(schedules(), 2);
  EXPECT_EQ(stepSchedules(), 2);
  for (const Sched& s : fewer) EXPECT_EQ(schedules(s.where()), 1) << s.name;
}

// A step's stored schedules are replaced once a run, however many
// checkpoints stand between the file's schedules of it: the step read again
// after a commit (another step in its place in memory) is the same owner,
// and keeps the schedules the run gave it.
TEST_P(ScheduleImportTest, ReplacedOnceOverCheckpoints) {
  std::string body = objinst("ZELSAVU", "NAME(S1) HASSCHED(Y)") + ":COMMIT.CHKPID(1)\n";
  const std::vector<Sched> three(everyKind().begin(), everyKind().begin() + 3);
  for (size_t i = 0; i < three.size(); ++i)
    body += objinst("ZELSAVU", "NAME(T" + std::to_string(i) + ")") + three[i].block() +
            relation("ZELSAVU", "NAME(S1)", "ZELSCHED", three[i].key()) + ":COMMIT.CHKPID(" +
            std::to_string(i + 2) + ")\n";
  std::string rc;
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    ASSERT_EQ(import(run, tagFile(body), rc), 0) << log(run);
    EXPECT_EQ(stepSchedules(), 3);
    EXPECT_EQ(schedules(), 3);
  }
}

// Two steps that name one schedule key (same name, kind and time) each get
// a schedule of their own.
TEST_P(ScheduleImportTest, OneKeyNamedByTwoSteps) {
  const Sched& daily = everyKind()[2];
  std::string body = daily.block();
  for (const char* step : {"S1", "S2"})
    body += objinst("ZELSAVU", std::string("NAME(") + step + ")") +
            relation("ZELSAVU", std::string("NAME(") + step + ")", "ZELSCHED", daily.key());
  std::string rc;
  ASSERT_EQ(import("shared", tagFile(body), rc), 0) << log("shared");
  EXPECT_EQ(schedules(daily.where()), 2);
  for (const wchar_t* step : {L"S1", L"S2"})
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " +
                    table(L"BusinessView") + L" b ON b.zelid = r.source_zelid WHERE b.name = '" +
                    step + L"' AND r.relation_name = 'BV_TO_Schedule'"),
              1);
}

// Values a schedule or alias cannot take, and relations to a schedule or
// alias that no block defined, end the import with their message; no empty
// schedule is stored.
TEST_P(ScheduleImportTest, RefusedValuesAndUndefinedTargets) {
  const Sched daily = everyKind()[2];
  Sched hourly = everyKind()[1];
  hourly.ftype = 25;
  Sched weekly = everyKind()[3];
  weekly.dow = 7;
  Sched dates = daily;
  dates.dates = 5;
  const std::string step = objinst("ZELSAVU", "NAME(S1)");
  // A block with one value written otherwise.
  auto with = [](std::string block, const std::string& parm, const std::string& value) {
    const size_t at = block.find(parm + "(");
    const size_t close = block.find(')', at);
    return block.replace(at + parm.size() + 1, close - at - parm.size() - 1, value);
  };
  struct Case {
    const char* name;
    std::string body;
    int code;
    const char* named = nullptr;  // what the feedback file's message names
  };
  const std::vector<Case> cases = {
      {"interval_count", hourly.block(), 3843},
      {"day_of_week", weekly.block(), 3701},
      {"dates_of_a_daily_schedule", dates.block(), 3844},
      // The block keys the schedule by its own name, the relation by the
      // step's: two different schedules.
      {"relation_keyed_otherwise",
       daily.block() + relation("ZELSAVU", "NAME(S1)", "ZELSCHED",
                                "NAME(S1) SCHTYPE(3) SCHTIME(" + daily.time() + ")"),
       13230},
      {"alias_name_too_long", objinst("ZELBVALI", "NAME(" + std::string(81, 'A') + ")"), 3110},
      {"alias_never_defined", relation("ZELSAVU", "NAME(S1)", "ZELBVALI", "NAME(X)"), 13230},
      // Numbers beyond 32 bits are refused, never wrapped into range.
      {"second_beyond_32_bits", with(daily.block(), "SCHSEC", "4294967296"), 13241, "SCHSEC"},
      {"hour_beyond_32_bits", with(daily.block(), "SCHHOUR", "4294967305"), 13241, "SCHHOUR"},
      {"end_year_below_32_bits", with(daily.block(), "SCHENDYR", " -2147483649"), 13241,
       "SCHENDYR"},
      {"step_type_beyond_32_bits", objinst("ZELSAVU", "NAME(S2) ZELBVTYP(4294967298)"), 13241,
       "ZELBVTYP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_EQ(import(c.name, tagFile(step + c.body), rc), program_exit_status(c.code))
        << log(c.name);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc;
    if (c.named) {
      EXPECT_NE(feedback(c.name).find(c.named), std::string::npos) << feedback(c.name);
    }
    EXPECT_EQ(schedules(), 0);
  }
}

// A file that gives a step's alias again without the step's own tagset
// leaves the step one alias of that name, with the file's description; an
// alias of another step stays refused.
TEST_P(ScheduleImportTest, AliasGivenAgainWithoutItsStep) {
  auto aliasOf = [](const std::string& step, const std::string& desc) {
    return objinst("ZELBVALI", "NAME(A1) SHRTDESC(" + desc + ")") +
           relation("ZELSAVU", "NAME(" + step + ")", "ZELBVALI", "NAME(A1)");
  };
  std::string rc;
  ASSERT_EQ(import("steps", tagFile(objinst("ZELSAVU", "NAME(S1)") + objinst("ZELSAVU", "NAME(S2)") +
                                    aliasOf("S1", "first")),
                   rc),
            0)
      << log("steps");
  struct Case {
    const char* name;
    std::string body;
    int code;
    const char* desc;  // the alias's description after the run
  };
  const std::vector<Case> cases = {
      {"again", aliasOf("S1", "second"), 0, "second"},
      {"once_more", aliasOf("S1", "third"), 0, "third"},
      {"named_twice", aliasOf("S1", "fourth") +
                          relation("ZELSAVU", "NAME(S1)", "ZELBVALI", "NAME(A1)"),
       0, "fourth"},
      {"of_another_step", aliasOf("S2", "fifth"), 3105, "fourth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(import(c.name, tagFile(c.body), rc), program_exit_status(c.code)) << log(c.name);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc;
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BVAlias")), 1);
    EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"BVAlias")), c.desc);
    EXPECT_EQ(links(L"BV_TO_BVAlias", L"BusinessView", L"S1", L"BVAlias", L"A1"), 1);
    EXPECT_EQ(links(L"BV_TO_BVAlias", L"BusinessView", L"S2", L"BVAlias", L"A1"), 0);
  }
}

ZEL_DB_TEST_SUITE(ScheduleImportTest);

}  // namespace
