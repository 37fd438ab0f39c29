#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "runtime/KXPasswordHooks.h"
#include "runtime/Timestamp.h"

namespace {

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

SQL_TIMESTAMP_STRUCT stamp(int y, int mo, int d, int h, int mi, int s) {
  SQL_TIMESTAMP_STRUCT t{};
  t.year = static_cast<SQLSMALLINT>(y);
  t.month = static_cast<SQLUSMALLINT>(mo);
  t.day = static_cast<SQLUSMALLINT>(d);
  t.hour = static_cast<SQLUSMALLINT>(h);
  t.minute = static_cast<SQLUSMALLINT>(mi);
  t.second = static_cast<SQLUSMALLINT>(s);
  t.fraction = 123456;
  return t;
}

}  // namespace

class TimestampZones : public ::testing::TestWithParam<const char*> {};

TEST_P(TimestampZones, StructRoundTripIncludingAfter2038) {
  ZoneGuard zone(GetParam());
  const SQL_TIMESTAMP_STRUCT cases[] = {
      stamp(2030, 6, 15, 10, 20, 30), stamp(2002, 1, 5, 9, 3, 7),   stamp(2038, 1, 19, 3, 14, 8),
      stamp(2038, 1, 19, 3, 14, 9),   stamp(2099, 12, 31, 23, 59, 59), stamp(2400, 2, 29, 0, 0, 0),
      stamp(1970, 1, 1, 5, 0, 0),     stamp(2021, 3, 28, 12, 0, 0),  stamp(2021, 10, 31, 1, 30, 0)};
  for (const auto& in : cases) {
    Timestamp ts;
    ASSERT_EQ(ts.fromTimestampStruct(in), 0) << in.year;
    SQL_TIMESTAMP_STRUCT out{};
    out.fraction = 99;
    ts.toTimestampStruct(out);
    EXPECT_EQ(out.year, in.year);
    EXPECT_EQ(out.month, in.month);
    EXPECT_EQ(out.day, in.day);
    EXPECT_EQ(out.hour, in.hour);
    EXPECT_EQ(out.minute, in.minute) << in.year;
    EXPECT_EQ(out.second, in.second);
    EXPECT_EQ(out.fraction, in.fraction);
    EXPECT_EQ(ts.getYear(), in.year - 1900);
  }
}

// Named by the zone's standard abbreviation: UTC, CET, EST.
INSTANTIATE_TEST_SUITE_P(Zones, TimestampZones,
                         ::testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3",
                                           "EST5EDT,M3.2.0,M11.1.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param, 3);
                         });

// Conversions across month ends, leap days and the zones' changes, each
// made from a fresh value and then again from its own result and from the
// other cases' results: a row's time stamp is converted onto the value the
// row before left.
TEST(Timestamp, StructConvertsToTheSameSecondsWhateverCameBefore) {
  struct Case {
    const char* zone;
    SQL_TIMESTAMP_STRUCT in;
    int64_t seconds;
  };
  const char* utc = "UTC0";
  const char* cet = "CET-1CEST,M3.5.0,M10.5.0/3";
  const char* est = "EST5EDT,M3.2.0,M11.1.0";
  const Case cases[] = {
      {utc, stamp(2024, 2, 29, 12, 0, 0), 1709208000},
      {utc, stamp(2023, 2, 29, 8, 0, 0), 1677657600},  // no 29th: March 1st
      {utc, stamp(2000, 2, 29, 23, 59, 59), 951868799},
      {utc, stamp(2100, 2, 29, 0, 0, 0), 4107542400},  // 2100 is no leap year
      {utc, stamp(2023, 12, 31, 23, 59, 59), 1704067199},
      {utc, stamp(2024, 1, 1, 0, 0, 0), 1704067200},
      {utc, stamp(2024, 4, 31, 1, 2, 3), 1714525323},
      {cet, stamp(2024, 1, 31, 10, 0, 0), 1706691600},
      {cet, stamp(2024, 3, 31, 1, 59, 59), 1711846799},
      {cet, stamp(2024, 3, 31, 2, 30, 0), 1711848600},  // in the spring gap
      {cet, stamp(2024, 3, 31, 3, 0, 0), 1711846800},
      {cet, stamp(2024, 7, 1, 0, 0, 0), 1719784800},
      {cet, stamp(2024, 10, 27, 3, 0, 0), 1729994400},
      {cet, stamp(2024, 12, 31, 23, 59, 59), 1735685999},
      {est, stamp(2024, 3, 10, 1, 59, 59), 1710053999},
      {est, stamp(2024, 3, 10, 2, 30, 0), 1710055800},  // in the spring gap
      {est, stamp(2024, 6, 30, 23, 0, 0), 1719802800},
      {est, stamp(2024, 11, 3, 2, 0, 0), 1730617200},
      {est, stamp(2028, 2, 29, 18, 0, 0), 1835478000},
  };
  for (const char* zoneName : {utc, cet, est}) {
    ZoneGuard zone(zoneName);
    Timestamp carried;  // every case converted onto what the one before left
    for (int round = 0; round < 3; ++round) {
      for (const Case& c : cases) {
        if (c.zone != zoneName) continue;
        SCOPED_TRACE(std::string(zoneName) + " " + std::to_string(c.in.year) + "-" +
                     std::to_string(c.in.month) + "-" + std::to_string(c.in.day) + " " +
                     std::to_string(c.in.hour) + ":" + std::to_string(c.in.minute));
        Timestamp fresh;
        ASSERT_EQ(fresh.fromTimestampStruct(c.in), 0);
        EXPECT_EQ(fresh.seconds, c.seconds);
        for (int again = 0; again < 3; ++again) {
          ASSERT_EQ(fresh.fromTimestampStruct(c.in), 0);
          EXPECT_EQ(fresh.seconds, c.seconds);
        }
        ASSERT_EQ(carried.fromTimestampStruct(c.in), 0);
        EXPECT_EQ(carried.seconds, c.seconds);
      }
    }
  }
}

// The same value and structure convert by the zone TZ names at the time.
TEST(Timestamp, StructConvertsByTheZoneOfTheMoment) {
  const SQL_TIMESTAMP_STRUCT in = stamp(2024, 7, 1, 12, 0, 0);
  const std::pair<const char*, int64_t> zones[] = {
      {"UTC0", 1719835200},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200 - 7200},
      {"UTC0", 1719835200},
      {"EST5EDT,M3.2.0,M11.1.0", 1719835200 + 4 * 3600},
  };
  for (const auto& [name, seconds] : zones) {
    ZoneGuard zone(name);
    for (int again = 0; again < 2; ++again) {
      Timestamp ts;
      ts.seconds = 1700000000;
      ASSERT_EQ(ts.fromTimestampStruct(in), 0) << name;
      EXPECT_EQ(ts.seconds, seconds) << name;
    }
  }
}

// Structures that differ only in the day, each converted onto the same
// earlier value: what was kept of one never answers for another, or a row
// read back would take another row's date.
TEST(Timestamp, StructsDifferingOnlyInTheDayConvertApart) {
  ZoneGuard zone("UTC0");
  const std::pair<SQL_TIMESTAMP_STRUCT, int64_t> cases[] = {
      {stamp(2024, 5, 7, 9, 30, 0), 1715074200},
      {stamp(2024, 5, 8, 9, 30, 0), 1715160600},
      {stamp(2024, 5, 31, 9, 30, 0), 1717147800},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [in, seconds] : cases) {
      SCOPED_TRACE(in.day);
      Timestamp ts;
      ts.seconds = 1700000000;
      ASSERT_EQ(ts.fromTimestampStruct(in), 0);
      EXPECT_EQ(ts.seconds, seconds);
    }
  }
}

// An unconvertible structure fails every time and leaves the value.
TEST(Timestamp, UnconvertibleStructFailsEveryTime) {
  ZoneGuard zone("UTC0");
  for (int again = 0; again < 3; ++again) {
    Timestamp ts;
    ts.seconds = 1700000000;
    EXPECT_EQ(ts.fromTimestampStruct(stamp(0, 1, 1, 0, 0, 0)), 999);
    EXPECT_EQ(ts.seconds, 1700000000);
  }
}

TEST(Timestamp, After2038IsPastThe32BitRange) {
  ZoneGuard zone("UTC0");
  Timestamp ts;
  ASSERT_EQ(ts.fromTimestampStruct(stamp(2040, 2, 29, 12, 0, 0)), 0);
  EXPECT_EQ(ts.seconds, 2214129600LL);
  EXPECT_EQ(ts.asString(), L"2040/2/29 12:0:0");
}

TEST(Timestamp, FieldsAndTextWithoutPadding) {
  ZoneGuard zone("UTC0");
  Timestamp ts;
  ts.seconds = 0;
  // A value of 0 is raised to 18000 before the change.
  ASSERT_EQ(ts.setTime(5, 0, 0), 0);
  EXPECT_EQ(ts.seconds, 18000);
  ts.seconds = 0;
  ASSERT_EQ(ts.setDate(1, 1, 70), 0);
  EXPECT_EQ(ts.seconds, 18000);

  ASSERT_EQ(ts.setDate(3, 1, 102), 0);
  ASSERT_EQ(ts.setTime(0, 0, 1), 0);
  EXPECT_EQ(ts.asString(), L"2002/3/1 0:0:1");
  EXPECT_EQ(ts.getYear(), 102);
  EXPECT_EQ(ts.getMonth(), 3);
  EXPECT_EQ(ts.getDay(), 1);
  EXPECT_EQ(ts.getHour(), 0);
  EXPECT_EQ(ts.getMinute(), 0);
  EXPECT_EQ(ts.getSecond(), 1);

  // Day 31 of a 30-day month is normalised to the 1st of the next.
  ASSERT_EQ(ts.setDate(4, 31, 102), 0);
  EXPECT_EQ(ts.getMonth(), 5);
  EXPECT_EQ(ts.getDay(), 1);
}

// The forms in which programs store a time stamp, read back as one time.
TEST(Timestamp, StoredTextsOfEveryFormReadAsTheirTime) {
  ZoneGuard zone("UTC0");
  const struct {
    const char* text;
    int32_t fraction;  // -1: refused
  } cases[] = {
      {"2026-12-15 22:00:00", 0},          {"2026-12-15 22:00:00.000", 0},
      {"2026-12-15 22:00:00.000000", 0},   {"2026-12-15 22:00:00.5", 500000000},
      {"2026-12-15 22:00:00.123456", 123456000}, {"2026-12-15 22:00:00.123456+01", 123456000},
      {"15.12.2026 22:00", -1},            {"", -1},
  };
  for (const auto& c : cases) {
    Timestamp ts;
    ts.seconds = 7;
    ts.fraction = 9;
    const int32_t rc = ts.fromStoredText(c.text);
    if (c.fraction < 0) {
      EXPECT_EQ(rc, 999) << c.text;
      EXPECT_EQ(ts.seconds, 7) << c.text;
      continue;
    }
    ASSERT_EQ(rc, 0) << c.text;
    EXPECT_EQ(ts.seconds, 1797372000) << c.text;
    EXPECT_EQ(ts.fraction, c.fraction) << c.text;
  }
  // Written back as read: every field in its place, with its leading zeros.
  for (const char* text : {"2026-12-15 22:00:00.000042", "1999-01-09 03:04:05.987654",
                           "2038-02-28 23:59:58.100000", "2101-11-30 10:21:07.000900"}) {
    Timestamp written;
    ASSERT_EQ(written.fromStoredText(text), 0) << text;
    EXPECT_EQ(written.storedText(), text);
  }
}

int64_t g_clockMicros = 0;
int64_t fixedClock() { return g_clockMicros; }

// A write's time follows the clock, but never comes out at or before the
// time of the row it replaces: two writes in one tick of the clock (or
// with the clock set back) still leave different times.
TEST(Timestamp, AWriteTimeIsPastTheTimeItReplaces) {
  ZoneGuard zone("UTC0");
  struct ClockGuard {
    Timestamp::Clock before = Timestamp::useClock(&fixedClock);
    ~ClockGuard() { Timestamp::useClock(before); }
  } clock;
  const int64_t second = 1797372000;
  const struct {
    int64_t clock;  // microseconds
    int64_t readSeconds;
    int32_t readFraction;
    int64_t seconds;
    int32_t fraction;
  } cases[] = {
      {second * 1000000 + 5, second, 0, second, 5000},              // the clock is later
      {second * 1000000, second, 0, second, 1000},                  // the same time
      {second * 1000000, second, 400000000, second, 400001000},     // the clock is behind
      {second * 1000000, second, 999999000, second + 1, 0},         // past the second
      {second * 1000000, second, 999999999, second + 1, 0},         // finer than written
  };
  for (const auto& c : cases) {
    g_clockMicros = c.clock;
    Timestamp read;
    read.seconds = c.readSeconds;
    read.fraction = c.readFraction;
    Timestamp now;
    now.setNowPast(read);
    EXPECT_EQ(now.seconds, c.seconds) << c.clock << " " << c.readFraction;
    EXPECT_EQ(now.fraction, c.fraction) << c.clock << " " << c.readFraction;
    EXPECT_TRUE(read < now);
  }
}

TEST(Timestamp, DateChangeKeepsClockTimeAcrossSeasons) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  Timestamp ts;
  ASSERT_EQ(ts.fromTimestampStruct(stamp(2024, 1, 10, 10, 0, 0)), 0);
  ASSERT_EQ(ts.setDate(7, 10, 124), 0);
  EXPECT_EQ(ts.getHour(), 10);
  // 02:30 on the spring day does not exist: it moves past the gap.
  ASSERT_EQ(ts.setDate(3, 31, 124), 0);
  ASSERT_EQ(ts.setTime(2, 30, 0), 0);
  EXPECT_EQ(ts.getHour(), 3);
  EXPECT_EQ(ts.getMinute(), 30);
}

TEST(Timestamp, UnconvertibleDateFailsAndLeavesValue) {
  ZoneGuard zone("UTC0");
  Timestamp ts;
  ASSERT_EQ(ts.fromTimestampStruct(stamp(2030, 6, 15, 10, 20, 30)), 0);
  const int64_t before = ts.seconds;
  for (int32_t year : {2147483600, 10000 - 1900, -1900}) {
    EXPECT_EQ(ts.setDate(1, 1, year), 999) << year;
    EXPECT_EQ(ts.seconds, before);
  }
  EXPECT_EQ(ts.setDate(12, 31, 9999 - 1900), 0);
  ts.seconds = before;
  EXPECT_EQ(ts.setTime(1, 2, 3), 0);
  EXPECT_EQ(ts.asString(), L"2030/6/15 1:2:3");
}

// Pinning names the zone the process already had: a time stamp converts
// as before, and a zone the caller chose is kept.
TEST(Timestamp, PinnedZoneConvertsAsTheZoneItNames) {
  ZoneGuard restore("UTC");
  ::unsetenv("TZ");
  ::tzset();
  Timestamp before;
  ASSERT_EQ(before.fromTimestampStruct(stamp(2024, 7, 1, 12, 30, 0)), 0);
  pin_local_time_zone();
  ASSERT_NE(std::getenv("TZ"), nullptr);
  Timestamp after;
  ASSERT_EQ(after.fromTimestampStruct(stamp(2024, 7, 1, 12, 30, 0)), 0);
  EXPECT_EQ(after.seconds, before.seconds);

  ::setenv("TZ", "America/New_York", 1);
  pin_local_time_zone();
  EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
}

TEST(Timestamp, SharedClockIsOneObject) {
  EXPECT_EQ(&Timestamp::sharedClock(), &Timestamp::sharedClock());
}

TEST(PasswordHooks, LeaveCountAndBytesAlone) {
  uint8_t bytes[4] = {1, 2, 3, 4};
  for (int32_t length : {0, 4}) {
    int32_t n = length;
    EXPECT_TRUE(encodePasswordValue(n, bytes).ok());
    EXPECT_EQ(n, length);
    EXPECT_TRUE(decodePasswordValue(n, bytes).ok());
    EXPECT_EQ(n, length);
  }
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 4);
}
