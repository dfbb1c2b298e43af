// Local calendar days through ICU on the process's default zone (which
// follows TZ). A local midnight that a daylight-saving change skips is the
// first instant of that day that exists; a repeated hour takes the earlier
// instant.
#pragma once

#include <cstdint>

namespace app_core::models::local_calendar {

struct Date {
  int year = 1970;
  int month = 1;  // 1 .. 12
  int day = 1;    // 1 .. 31; local_midnight rolls a larger day into the next months
};

Date date_of(std::int64_t unix_ms);
std::int64_t local_midnight(Date date);
// Local midnight of the calendar day that holds `unix_ms`.
std::int64_t day_of(std::int64_t unix_ms);
// 1 = Monday .. 7 = Sunday.
int weekday_of(Date date);
int days_in_month(int year, int month) noexcept;

// Reads the host's zone (TZ) again, after it changed while running.
void reload_zone();

}  // namespace app_core::models::local_calendar
