#include "runtime/Timestamp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

// Values this small are raised before a field change, so that local time
// west of Greenwich never falls before 1970.
constexpr int64_t kLowest = 18000;

std::tm fields(int64_t seconds) {
  std::tm tm{};
  auto t = static_cast<std::time_t>(seconds);
  if (!localtime_r(&t, &tm)) tm = std::tm{};
  return tm;
}

// mktime of a 64-bit time accepts years far beyond what the ODBC structure
// and SQL timestamps (years 1 to 9999) can carry; such a value is refused.
bool convertible(std::time_t t) {
  if (t == static_cast<std::time_t>(-1)) return false;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  return tm.tm_year >= 1 - 1900 && tm.tm_year <= 9999 - 1900;
}

// The last conversions of fromTimestampStruct, under the zone TZ names: a
// row's time stamp is most often one that the rows before it had, and the C
// library's conversion takes several thousand instructions. The value
// before the conversion is part of the key, since the clock time it holds
// can move the date where a zone's change falls on midnight.
struct Conversion {
  int64_t before = 0;
  SQL_TIMESTAMP_STRUCT in{};
  int64_t after = 0;
  int32_t rc = 0;
  bool used = false;
};

struct Conversions {
  static constexpr size_t kSize = 8;
  std::string zone;  // the TZ the entries were made under
  Conversion entry[kSize];
  size_t next = 0;  // the entry to replace next
};

thread_local Conversions conversions;

bool sameFields(const SQL_TIMESTAMP_STRUCT& a, const SQL_TIMESTAMP_STRUCT& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

std::atomic<Timestamp::Clock> testClock{nullptr};

int64_t microsNow() {
  if (Timestamp::Clock c = testClock.load()) return c();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

Timestamp::Timestamp() : seconds(0) {
  setNow();
  fraction = 0;
}

Timestamp::Clock Timestamp::useClock(Clock clock) { return testClock.exchange(clock); }

int64_t Timestamp::setNow() {
  const int64_t micros = microsNow();
  seconds = micros / 1000000;
  fraction = static_cast<int32_t>(micros % 1000000) * 1000;
  if (fraction < 0) {
    seconds -= 1;
    fraction += 1000000000;
  }
  return seconds;
}

void Timestamp::setNowPast(const Timestamp& read) {
  setNow();
  if (read < *this) return;
  // The stored text keeps microseconds: the step is one of them.
  seconds = read.seconds;
  fraction = (read.fraction / 1000 + 1) * 1000;
  if (fraction >= 1000000000) {
    seconds += 1;
    fraction -= 1000000000;
  }
}

int32_t Timestamp::setDate(int8_t month, int8_t day, int32_t year) {
  if (seconds < kLowest) seconds = kLowest;
  std::tm tm = fields(seconds);
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_year = year;
  // Let the new date decide on daylight-saving time, so that the clock
  // time of day is kept across a change of season.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (!convertible(t)) return 999;
  seconds = static_cast<int64_t>(t);
  return 0;
}

int32_t Timestamp::setTime(int8_t hour, int8_t minute, int8_t second) {
  if (seconds < kLowest) seconds = kLowest;
  std::tm tm = fields(seconds);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t != static_cast<std::time_t>(-1) && tm.tm_hour == hour - 1) {
    // A clock time that the spring change skips: move it past the gap.
    tm.tm_hour += 2;
    tm.tm_isdst = -1;
    t = std::mktime(&tm);
  }
  if (!convertible(t)) return 999;
  seconds = static_cast<int64_t>(t);
  return 0;
}

int Timestamp::getDay() const { return fields(seconds).tm_mday; }
int Timestamp::getMonth() const { return fields(seconds).tm_mon + 1; }
int Timestamp::getYear() const { return fields(seconds).tm_year; }
int Timestamp::getHour() const { return fields(seconds).tm_hour; }
int Timestamp::getMinute() const { return fields(seconds).tm_min; }
int Timestamp::getSecond() const { return fields(seconds).tm_sec; }

KXSTRING Timestamp::asString() const {
  std::tm tm = fields(seconds);
  return std::to_wstring(tm.tm_year + 1900) + L"/" + std::to_wstring(tm.tm_mon + 1) + L"/" +
         std::to_wstring(tm.tm_mday) + L" " + std::to_wstring(tm.tm_hour) + L":" +
         std::to_wstring(tm.tm_min) + L":" + std::to_wstring(tm.tm_sec);
}

void Timestamp::toTimestampStruct(SQL_TIMESTAMP_STRUCT& out) const {
  std::tm tm = fields(seconds);
  out.year = static_cast<SQLSMALLINT>(tm.tm_year + 1900);
  out.month = static_cast<SQLUSMALLINT>(tm.tm_mon + 1);
  out.day = static_cast<SQLUSMALLINT>(tm.tm_mday);
  out.hour = static_cast<SQLUSMALLINT>(tm.tm_hour);
  out.minute = static_cast<SQLUSMALLINT>(tm.tm_min);
  out.second = static_cast<SQLUSMALLINT>(tm.tm_sec);
  out.fraction = static_cast<SQLUINTEGER>(fraction);
}

std::string Timestamp::storedText() const {
  std::tm tm = fields(seconds);
  const int year = tm.tm_year + 1900;
  const int micros = fraction / 1000;
  // Every row written stamps one: its digits are put by hand, the C
  // library's formatting kept for a field wider than its place.
  if (year < 0 || year > 9999 || micros < 0 || micros > 999999 || tm.tm_mon < 0 ||
      tm.tm_mon > 98 || tm.tm_mday < 0 || tm.tm_mday > 99 || tm.tm_hour < 0 || tm.tm_hour > 99 ||
      tm.tm_min < 0 || tm.tm_min > 99 || tm.tm_sec < 0 || tm.tm_sec > 99) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d", year, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
    return text;
  }
  std::string text = "0000-00-00 00:00:00.000000";
  auto put = [&text](size_t end, int value, int width) {
    for (int i = 0; i < width; ++i, value /= 10)
      text[end - 1 - i] = static_cast<char>('0' + value % 10);
  };
  put(4, year, 4);
  put(7, tm.tm_mon + 1, 2);
  put(10, tm.tm_mday, 2);
  put(13, tm.tm_hour, 2);
  put(16, tm.tm_min, 2);
  put(19, tm.tm_sec, 2);
  put(26, micros, 6);
  return text;
}

int32_t Timestamp::fromStoredText(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &used) != 6)
    return 999;
  // The fraction to the nanosecond, any digits past that dropped.
  int32_t nanos = 0;
  size_t at = static_cast<size_t>(used);
  if (at < text.size() && text[at] == '.') {
    int32_t scale = 100000000;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      nanos += (text[at] - '0') * scale;
      scale /= 10;
    }
  }
  SQL_TIMESTAMP_STRUCT in{};
  in.year = static_cast<SQLSMALLINT>(year);
  in.month = static_cast<SQLUSMALLINT>(month);
  in.day = static_cast<SQLUSMALLINT>(day);
  in.hour = static_cast<SQLUSMALLINT>(hour);
  in.minute = static_cast<SQLUSMALLINT>(minute);
  in.second = static_cast<SQLUSMALLINT>(second);
  in.fraction = static_cast<SQLUINTEGER>(nanos);
  return fromTimestampStruct(in);
}

int32_t Timestamp::fromTimestampStruct(const SQL_TIMESTAMP_STRUCT& in) {
  // Without TZ the C library may read the zone file anew on any conversion:
  // nothing is kept then. With it, it reads the zone again only when TZ
  // changes, and so do the kept conversions.
  const char* zone = std::getenv("TZ");
  Conversions& memo = conversions;
  if (zone != nullptr) {
    if (memo.zone != zone) {
      memo = Conversions();
      memo.zone = zone;
    }
    for (const Conversion& c : memo.entry) {
      if (c.used && c.before == seconds && sameFields(c.in, in)) {
        seconds = c.after;
        if (c.rc == 0) fraction = in.fraction < 1000000000 ? static_cast<int32_t>(in.fraction) : 0;
        return c.rc;
      }
    }
  }
  const int64_t start = seconds;
  const int32_t result = convert(in);
  if (zone != nullptr) {
    Conversion& c = memo.entry[memo.next];
    memo.next = (memo.next + 1) % Conversions::kSize;
    c.before = start;
    c.in = in;
    c.after = seconds;
    c.rc = result;
    c.used = true;
  }
  if (result == 0) fraction = in.fraction < 1000000000 ? static_cast<int32_t>(in.fraction) : 0;
  return result;
}

int32_t Timestamp::convert(const SQL_TIMESTAMP_STRUCT& in) {
  // A date that cannot be converted must not let the time of day land on
  // the old date and pass for success.
  int64_t before = seconds;
  int32_t rc = setDate(static_cast<int8_t>(in.month), static_cast<int8_t>(in.day), in.year - 1900);
  if (rc == 0) rc = setTime(static_cast<int8_t>(in.hour), static_cast<int8_t>(in.minute),
                            static_cast<int8_t>(in.second));
  if (rc != 0) seconds = before;
  return rc;
}

Timestamp& Timestamp::sharedClock() {
  static Timestamp* clock = new Timestamp();  // never destroyed
  return *clock;
}

void pin_local_time_zone() {
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}
