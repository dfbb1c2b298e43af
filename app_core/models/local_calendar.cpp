/*
 * Turns Unix milliseconds into local calendar dates and back through ICU, and works out weekdays
 * and month lengths by plain arithmetic with no zone involved. day_of chains date_of and
 * local_midnight, and each of these builds its own calendar, so the one state shared between calls
 * is ICU's default zone, which reload_zone replaces.
 */
#include "app_core/models/local_calendar.hpp"

#include <memory>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace app_core::models::local_calendar {
namespace {

// A fresh calendar on the current default zone, so a zone change (tests
// switch TZ) is seen by the next question.
std::unique_ptr<icu::GregorianCalendar> make_calendar() {
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(status);
  // Lenient fields roll over instead of failing, so 32 January becomes 1 February as Date
  // promises.
  calendar->setLenient(true);
  // Where clocks jump from 00:00 to 01:00, midnight resolves to 01:00.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  return calendar;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(int year, int month, int day) noexcept {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 makes the truncating division round down for negative years: -1 gives era -1,
  // not 0.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  // March has index 0. For 1970-01-01 the index is 10 and day_of_year is 306, and the function
  // returns 0.
  const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

Date date_of(std::int64_t unix_ms) {
  auto calendar = make_calendar();
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(static_cast<UDate>(unix_ms), status);
  Date date;
  date.year = calendar->get(UCAL_EXTENDED_YEAR, status);
  date.month = calendar->get(UCAL_MONTH, status) + 1;
  date.day = calendar->get(UCAL_DATE, status);
  return date;
}

std::int64_t local_midnight(Date date) {
  auto calendar = make_calendar();
  UErrorCode status = U_ZERO_ERROR;
  // A new calendar holds the current time; without clear() its minutes, seconds and milliseconds
  // would stay in the result.
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, date.year);
  calendar->set(UCAL_MONTH, date.month - 1);
  calendar->set(UCAL_DATE, date.day);
  calendar->set(UCAL_HOUR_OF_DAY, 0);
  const UDate at = calendar->getTime(status);
  return static_cast<std::int64_t>(at);
}

std::int64_t day_of(std::int64_t unix_ms) { return local_midnight(date_of(unix_ms)); }

int weekday_of(Date date) {
  const long long days = days_from_civil(date.year, date.month, date.day);
  // 1970-01-01 was a Thursday (4).
  const long long offset = ((days % 7) + 7 + 3) % 7;
  // Day 0 gives offset 3, hence 4. The added 7 keeps earlier dates in range: day -1 gives offset
  // 2, hence 3, a Wednesday.
  return static_cast<int>(offset) + 1;
}

// The month must be at least 1, as it indexes the table after 1 is subtracted.
int days_in_month(int year, int month) noexcept {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return lengths[(month - 1) % 12];
}

// adoptDefault takes ownership of the detected zone, so nothing is deleted here.
void reload_zone() { icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone()); }

}  // namespace app_core::models::local_calendar
