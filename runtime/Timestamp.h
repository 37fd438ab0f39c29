// Calendar time: seconds since 1970-01-01 00:00:00 UTC (64 bits, so dates
// past 2038 work) and a fraction of a second, read and set in local time.
#pragma once

#include <sql.h>
#include <sqltypes.h>

#include <cstdint>
#include <string>

#include "runtime/KXTypes.h"

class Timestamp {
 public:
  // The current whole second, by the clock setNow reads.
  Timestamp();

  // Sets the current time (to the microsecond) and returns its seconds.
  int64_t setNow();
  // The time of a write of a row read with the time `read`: now, or one
  // microsecond past `read` where the clock is not later. Two writes of a
  // row never leave the same time, however close they come.
  void setNowPast(const Timestamp& read);
  // month 1-12, day 1-31, year counted from 1900; the time of day stays.
  // 0 on success, 999 when the date cannot be converted (value unchanged).
  int32_t setDate(int8_t month, int8_t day, int32_t year);
  // 0 on success, 999 when the time cannot be converted (value unchanged).
  int32_t setTime(int8_t hour, int8_t minute, int8_t second);

  int getDay() const;
  int getMonth() const;
  int getYear() const;  // years since 1900
  int getHour() const;
  int getMinute() const;
  int getSecond() const;

  // "2002/1/5 9:3:7": no leading zeros, the year in full.
  KXSTRING asString() const;

  void toTimestampStruct(SQL_TIMESTAMP_STRUCT& out) const;
  // Sets date, time and fraction from the structure; 0 or 999.
  int32_t fromTimestampStruct(const SQL_TIMESTAMP_STRUCT& in);

  // "2026-12-15 22:00:00.123456": the text bound for a time stamp column,
  // which both engines take as it is.
  std::string storedText() const;
  // Reads "YYYY-MM-DD HH:MM:SS" and any fraction after it (a zone after
  // that is not read); 0, or 999 for a text of another form (value
  // unchanged).
  int32_t fromStoredText(const std::string& text);

  bool operator<(const Timestamp& o) const {
    return seconds < o.seconds || (seconds == o.seconds && fraction < o.fraction);
  }

  // The clock setNow reads, in microseconds since 1970; null for the
  // system's. Tests set one to place writes in one second. Returns the
  // one before.
  using Clock = int64_t (*)();
  static Clock useClock(Clock clock);

  // One process-wide value for the trace lines.
  static Timestamp& sharedClock();

  int64_t seconds;
  int32_t fraction = 0;  // nanoseconds, 0 to 999999999

 private:
  // fromTimestampStruct through the C library.
  int32_t convert(const SQL_TIMESTAMP_STRUCT& in);
};

// Keeps the local time zone the process started with for the whole run.
// Without TZ the C library looks at the zone file again on every local-time
// conversion (one stat per time stamp read or written); naming that file
// once lets it parse the zone once. A TZ the caller set stays as it is.
void pin_local_time_zone();

