// Calendar time: seconds since 1970-01-01 00:00:00 UTC (64 bits, so dates
// past 2038 work), read and set in local time.
#pragma once

#include <sql.h>
#include <sqltypes.h>

#include <cstdint>

#include "runtime/KXTypes.h"

class Timestamp {
 public:
  Timestamp();

  // Sets the current time and returns it.
  int64_t setNow();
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
  // Sets date and time from the structure (fraction ignored); 0 or 999.
  int32_t fromTimestampStruct(const SQL_TIMESTAMP_STRUCT& in);

  // One process-wide value for the trace lines.
  static Timestamp& sharedClock();

  int64_t seconds;

 private:
  // fromTimestampStruct through the C library.
  int32_t convert(const SQL_TIMESTAMP_STRUCT& in);
};

// Keeps the local time zone the process started with for the whole run.
// Without TZ the C library looks at the zone file again on every local-time
// conversion (one stat per time stamp read or written); naming that file
// once lets it parse the zone once. A TZ the caller set stays as it is.
void pin_local_time_zone();

