// Whole-day calendar arithmetic on the proleptic Gregorian calendar. Day
// numbers count days since 1970-01-01 (day 0, a Thursday), negative before it.
// Every function is total: results that would leave the 64-bit range saturate.
#pragma once

#include <cstdint>

namespace vault_core::time {

using DayNumber = std::int64_t;

inline constexpr std::int64_t ms_per_day = 86'400'000;
inline constexpr std::int64_t ms_per_minute = 60'000;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1-12
  unsigned day;    // 1-31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

bool is_leap_year(std::int64_t year) noexcept;
unsigned days_in_month(std::int64_t year, unsigned month) noexcept;

CivilDate civil_from_days(DayNumber day) noexcept;
DayNumber days_from_civil(const CivilDate& date) noexcept;

// 1 = Monday .. 7 = Sunday.
unsigned weekday(DayNumber day) noexcept;

// The local day of a UTC time at an offset of `offset_min` minutes, rounding
// towards minus infinity (also before 1970).
DayNumber local_day(std::int64_t utc_ms, std::int32_t offset_min) noexcept;

// The UTC time at which local day `day` starts.
std::int64_t start_of_local_day(DayNumber day, std::int32_t offset_min) noexcept;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept;
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) noexcept;
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) noexcept;

}  // namespace vault_core::time
