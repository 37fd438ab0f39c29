#include "runtime/Timestamp.h"

#include <cstdlib>
#include <ctime>
#include <new>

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

}  // namespace

Timestamp::Timestamp() : seconds(static_cast<int64_t>(std::time(nullptr))) {}

int64_t Timestamp::setNow() {
  seconds = static_cast<int64_t>(std::time(nullptr));
  return seconds;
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
  out.fraction = 0;
}

int32_t Timestamp::fromTimestampStruct(const SQL_TIMESTAMP_STRUCT& in) {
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
