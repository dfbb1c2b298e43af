/*
 * Checks day-number and civil-date conversion, weekdays, local days under a minute offset, and
 * arithmetic that stops at the 64-bit limits. Dates before 1970 and values at both ends of the
 * range get the most attention, since truncating division and overflow would go wrong there.
 */
#include "vault_core/time/calendar.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace calendar_test {

using namespace vault_core::time;

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

TEST(Calendar, CivilDatesRoundTrip) {
  struct Case {
    DayNumber day;
    CivilDate date;
  };
  // The rows around 1900 pin the century rule: -25567 to -25508 is 59 days, 31 + 28, so that year
  // has no 29 February. Year 0 exists and is a leap year.
  const Case cases[] = {
      {0, {1970, 1, 1}},      {-1, {1969, 12, 31}},   {19791, {2024, 3, 9}}, {19782, {2024, 2, 29}},
      {11016, {2000, 2, 29}}, {-719468, {0, 3, 1}},   {-719469, {0, 2, 29}}, {2932896, {9999, 12, 31}},
      {-25567, {1900, 1, 1}}, {-25508, {1900, 3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(civil_from_days(c.day), c.date);
    EXPECT_EQ(days_from_civil(c.date), c.day);
  }
  // No dates are written out for these extremes; only the return to the same day number is
  // checked.
  for (DayNumber d : {max64, min64, max64 - 400 * 366, min64 + 400 * 366}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(days_from_civil(civil_from_days(d)), d);
  }
}

TEST(Calendar, Weekdays) {
  EXPECT_EQ(weekday(0), 4u);      // Thursday 1 January 1970
  EXPECT_EQ(weekday(19791), 6u);  // Saturday 9 March 2024
  EXPECT_EQ(weekday(19793), 1u);  // Monday 11 March 2024
  EXPECT_EQ(weekday(-1), 3u);     // Wednesday 31 December 1969
  // 28 December 1969 was a Sunday, which counts as 7 and not 0.
  EXPECT_EQ(weekday(-4), 7u);
  EXPECT_GE(weekday(min64), 1u);
  EXPECT_LE(weekday(max64), 7u);
}

TEST(Calendar, LocalDaysRoundDownAndSaturate) {
  const std::int64_t ten_march_0300 = 19792 * ms_per_day + 3 * 3600 * 1000;
  EXPECT_EQ(local_day(ten_march_0300, 0), 19792);
  // An offset of -300 minutes turns 03:00 into 22:00 of the day before.
  EXPECT_EQ(local_day(ten_march_0300, -300), 19791);
  EXPECT_EQ(start_of_local_day(19791, -300), 19791 * ms_per_day + 5 * 3600 * 1000);
  // Division must round down: truncation would put -1 ms in day 0.
  EXPECT_EQ(local_day(-1, 0), -1);
  EXPECT_EQ(local_day(-ms_per_day, 0), -1);
  EXPECT_EQ(local_day(-ms_per_day - 1, 0), -2);
  // The largest offset is 1491308 whole days and 127 minutes. Adding it in milliseconds would
  // overflow, yet the day itself must be exact, not clamped.
  EXPECT_EQ(local_day(max64, std::numeric_limits<std::int32_t>::max()), (max64 / ms_per_day) + 1491308);
  EXPECT_LT(local_day(min64, std::numeric_limits<std::int32_t>::min()), min64 / ms_per_day);
  EXPECT_EQ(start_of_local_day(max64, 0), max64);
  EXPECT_EQ(start_of_local_day(min64, 0), min64);
  EXPECT_EQ(start_of_local_day(max64 / ms_per_day, std::numeric_limits<std::int32_t>::min()), max64);
}

TEST(Calendar, SaturatingArithmetic) {
  EXPECT_EQ(saturating_add(max64, 1), max64);
  EXPECT_EQ(saturating_add(min64, -1), min64);
  EXPECT_EQ(saturating_add(5, -7), -2);
  EXPECT_EQ(saturating_sub(min64, 1), min64);
  EXPECT_EQ(saturating_sub(max64, -1), max64);
  // Negating min64 would overflow, so subtraction cannot be built on adding the negated value.
  EXPECT_EQ(saturating_sub(0, min64), max64);
  EXPECT_EQ(saturating_mul(max64, 2), max64);
  EXPECT_EQ(saturating_mul(min64, 2), min64);
  EXPECT_EQ(saturating_mul(-3, max64), min64);
  EXPECT_EQ(saturating_mul(-3, 4), -12);
}

}  // namespace calendar_test
