/*
 * Converts day numbers to calendar dates and back, and UTC milliseconds to local days and back.
 * Intermediate results are held in 128 bits and clamped by saturate() on the way out. The two date
 * conversions share one scheme, so a change to the constants of one must be matched in the other.
 */
#include "vault_core/time/calendar.hpp"

#include <limits>

namespace vault_core::time {

namespace {

__extension__ typedef __int128 Wide;

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

std::int64_t saturate(Wide value) noexcept {
  if (value > max64) return max64;
  if (value < min64) return min64;
  return static_cast<std::int64_t>(value);
}

// C++ division rounds towards zero, which would put days before the epoch into the wrong era: -1 /
// 146097 is 0, while the floor is -1.
Wide floor_div(Wide a, Wide b) noexcept {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  // A sum overflows just when both operands have the same sign, so the sign of b tells which end
  // was passed.
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? max64 : min64;
  return out;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? max64 : min64;
  return out;
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? min64 : max64;
  return out;
}

bool is_leap_year(std::int64_t year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
  switch (month) {
    case 2: return is_leap_year(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}

// Era-based conversion (400-year cycles of 146097 days, years starting in
// March), carried out in 128 bits so that every 64-bit day number converts.
CivilDate civil_from_days(DayNumber day) noexcept {
  // Moves day 0 to 0000-03-01, so the leap day falls at the end of a counted year.
  const Wide z = static_cast<Wide>(day) + 719468;
  const Wide era = floor_div(z, 146097);
  const Wide day_of_era = z - era * 146097;
  // Takes out the leap days so that 365 divides evenly. The last day of an era, 146096, gives
  // (146096 - 100 + 4 - 1) / 365 = 399, not 400.
  const Wide year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const Wide day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March = 0. Day 306 gives 1532 / 153 = 10, which is January, and d becomes
  // 306 - 306 + 1 = 1.
  const Wide shifted_month = (5 * day_of_year + 2) / 153;
  const auto d = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const Wide y = year_of_era + era * 400 + (m <= 2 ? 1 : 0);
  return {static_cast<std::int64_t>(y), m, d};
}

DayNumber days_from_civil(const CivilDate& date) noexcept {
  const Wide y = static_cast<Wide>(date.year) - (date.month <= 2 ? 1 : 0);
  const Wide era = floor_div(y, 400);
  const Wide year_of_era = y - era * 400;
  const Wide m = date.month;
  const Wide day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const Wide day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // The date is not validated, and a day past the month's end runs on: 31 April gives the same
  // number as 1 May.
  return saturate(era * 146097 + day_of_era - 719468);
}

unsigned weekday(DayNumber day) noexcept {
  // Day 0 is a Thursday (weekday 4).
  Wide from_monday = (static_cast<Wide>(day) + 3) % 7;
  // The remainder is negative for early days: day -4 gives -1, then 6, so Sunday (7).
  if (from_monday < 0) from_monday += 7;
  return static_cast<unsigned>(from_monday) + 1;
}

DayNumber local_day(std::int64_t utc_ms, std::int32_t offset_min) noexcept {
  const Wide local = static_cast<Wide>(utc_ms) + static_cast<Wide>(offset_min) * ms_per_minute;
  return saturate(floor_div(local, ms_per_day));
}

std::int64_t start_of_local_day(DayNumber day, std::int32_t offset_min) noexcept {
  return saturate(static_cast<Wide>(day) * ms_per_day - static_cast<Wide>(offset_min) * ms_per_minute);
}

}  // namespace vault_core::time
