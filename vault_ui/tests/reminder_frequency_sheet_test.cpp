/*
 * Drives the frequency picker's model without widgets: a case builds a model from a starting
 * frequency and a fixed evening, switches modes or makes picks, then compares held(), the answer
 * OK would give. The choices of the different modes live side by side in one model, so later steps
 * in a case build on earlier picks. The model cases run once per zone in local_test_zones, because
 * "today" depends on local midnight. The chip-size table at the end is plain arithmetic and needs
 * no zone.
 */
#include "vault_ui/vault/reminder_frequency_sheet.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app_core/models/local_calendar.hpp"
#include "app_core/tests/scoped_zone.hpp"

namespace reminder_frequency_sheet_test {

namespace cal = app_core::models::local_calendar;
using app_core::models::ReminderAnchor;
using U = app_core::models::ReminderAnchorUnit;
using app_core::l10n::AppLocalizations;
using vault_ui::utils::ReminderFrequency;
using vault_ui::vault::FrequencyMode;
using vault_ui::vault::FrequencyPickerModel;

class FrequencyPicker : public ::testing::TestWithParam<const char*> {
 protected:
  // Must stay declared before now_: members are initialised in declaration order, and
  // local_midnight has to run with the tested zone already in force.
  app_core::testing::ScopedZone zone_{GetParam()};
  // Thursday 17 December 2026, late in the evening.
  app_core::models::TimeMs now_ = cal::local_midnight({2026, 12, 17}) + 23 * 3'600'000LL;
};

TEST_P(FrequencyPicker, AWeeklyStartOpensOnItsDaysAndOkUnchangedReturnsIt) {
  // The days are deliberately out of order, so the set below shows them sorted while an untouched
  // model still answers a value equal to the start.
  const auto start = ReminderFrequency::by_rule({.unit = U::Week, .weekday = 3, .weekdays = {3, 1}});
  FrequencyPickerModel model(start, now_);
  EXPECT_EQ(model.mode(), FrequencyMode::Week);
  EXPECT_EQ(model.weekdays(), (std::set<int>{1, 3}));
  EXPECT_EQ(model.held(), start);
  // Switching modes keeps every mode's own choices.
  model.set_mode(FrequencyMode::Days);
  // A weekly start carries no day count, so the Days mode falls back to 30.
  EXPECT_EQ(model.held(), ReminderFrequency::every_days(30));
  model.set_mode(FrequencyMode::Week);
  // The rule is now expected with the lowest pick, 1, as its weekday and the days ascending,
  // although the start was written as 3 and {3, 1}.
  EXPECT_EQ(model.held(), ReminderFrequency::by_rule({.unit = U::Week, .weekday = 1, .weekdays = {1, 3}}));
}

TEST_P(FrequencyPicker, StartsFromToday) {
  FrequencyPickerModel model(ReminderFrequency::every_days(45), now_);
  EXPECT_EQ(model.mode(), FrequencyMode::Days);
  EXPECT_EQ(model.days(), 45);
  // Modes the start says nothing about are seeded from today: Thursday is weekday 4 when Monday is
  // 1, and the date gives day 17 and month 12.
  EXPECT_EQ(model.weekdays(), std::set<int>{4});
  EXPECT_EQ(model.month_days(), std::set<int>{17});
  EXPECT_EQ(model.start_month(), 12);
  EXPECT_EQ(model.day(), 17);
  EXPECT_EQ(model.span(), 3);
  // This rule has a month but no day, so month 4 comes from the rule and day 17 from today. A
  // yearly rule opens in Months mode as a span of 12.
  FrequencyPickerModel yearly(ReminderFrequency::by_rule({.unit = U::Year, .month = 4}), now_);
  EXPECT_EQ(yearly.mode(), FrequencyMode::Months);
  EXPECT_EQ(yearly.span(), 12);
  EXPECT_EQ(yearly.start_month(), 4);
  EXPECT_EQ(yearly.day(), 17);
}

TEST_P(FrequencyPicker, TheLastWeekdayCannotBeDeselected) {
  FrequencyPickerModel model(ReminderFrequency::by_rule({.unit = U::Week, .weekday = 2}), now_);
  model.toggle_weekday(2);
  EXPECT_EQ(model.weekdays(), std::set<int>{2});
  // Adding 5 first makes 2 removable, because the set then still holds a pick.
  model.toggle_weekday(5);
  model.toggle_weekday(2);
  EXPECT_EQ(model.weekdays(), std::set<int>{5});
  EXPECT_FALSE(model.shows_short_month_line());
  std::set<int> picked{9};
  EXPECT_FALSE(vault_ui::vault::toggle_picked(picked, 9));
  EXPECT_EQ(picked, std::set<int>{9});
}

TEST_P(FrequencyPicker, DaysOfTheMonthAndTheShortMonthLine) {
  FrequencyPickerModel model(ReminderFrequency::every_days(30), now_);
  model.set_mode(FrequencyMode::Month);
  // The set starts as {17}. Adding 31 and 15 before removing 17 leaves {15, 31}, and the rule's
  // day is the smaller one.
  model.toggle_month_day(31);
  model.toggle_month_day(15);
  model.toggle_month_day(17);
  EXPECT_EQ(model.held(), ReminderFrequency::by_rule({.unit = U::Month, .day = 15, .days = {15, 31}}));
  EXPECT_TRUE(model.shows_short_month_line());
  // {15, 31} gains 29 and loses 15 and 31. A single pick is written as day alone, with days left
  // empty, and 29 still counts as a day short months can lack.
  model.toggle_month_day(29);
  model.toggle_month_day(15);
  model.toggle_month_day(31);
  EXPECT_EQ(model.held(), ReminderFrequency::by_rule({.unit = U::Month, .day = 29}));
  EXPECT_TRUE(model.shows_short_month_line());
  model.set_mode(FrequencyMode::Months);
  // Wheel entries count from zero: entry 30 is day 31, and entry 27 is day 28, which every month
  // has.
  model.choose_day_entry(30);
  EXPECT_TRUE(model.shows_short_month_line());
  model.choose_day_entry(27);
  EXPECT_FALSE(model.shows_short_month_line());
}

TEST_P(FrequencyPicker, SpansBringTheStartMonthIntoTheFirstSpan) {
  FrequencyPickerModel model(ReminderFrequency::every_days(30), now_);
  model.set_mode(FrequencyMode::Months);
  model.choose_span(6);
  model.choose_month_entry(7);  // August
  model.choose_day_entry(9);
  // August is month 8, and 8 - 6 = 2, so the half-year rule starts in February. Entry 9 is day 10.
  EXPECT_EQ(model.held(), ReminderFrequency::by_rule({.unit = U::HalfYear, .month = 2, .day = 10}));
  model.choose_span(3);
  model.choose_month_entry(10);  // November
  // November is month 11, and stepping back by 3 gives 8, 5, then 2.
  EXPECT_EQ(model.held(), ReminderFrequency::by_rule({.unit = U::Quarter, .month = 2, .day = 10}));
  model.choose_span(12);
  // The model keeps the chosen November and folds it just for the answer, so widening the span to
  // a year brings back 11 and not 2.
  EXPECT_EQ(model.held(), ReminderFrequency::by_rule({.unit = U::Year, .month = 11, .day = 10}));
  model.set_mode(FrequencyMode::Days);
  model.choose_days_entry(0);
  EXPECT_EQ(model.held(), ReminderFrequency::every_days(1));
}

TEST_P(FrequencyPicker, SummaryNamesTheRuleAndItsNextDate) {
  FrequencyPickerModel model(ReminderFrequency::by_rule({.unit = U::Month, .day = 20}), now_);
  // At 23:00 on the 17th, day 20 is still ahead, so the next date falls in the same month.
  EXPECT_EQ(model.summary(AppLocalizations::en(), now_), "Monthly on day 20 · Next: Dec 20, 2026 Sun");
  EXPECT_EQ(model.summary(AppLocalizations::zh(), now_), "每月 20 号 · 下一次：2026年12月20日 周日");
  model.set_mode(FrequencyMode::Days);
  EXPECT_EQ(model.summary(AppLocalizations::en(), now_),
            "Counts from when you last did it, e.g. a card that must be used every six months");
}

INSTANTIATE_TEST_SUITE_P(Zones, FrequencyPicker, ::testing::ValuesIn(app_core::testing::local_test_zones));

TEST(FrequencyChipGrid, SideOfTheSquareChips) {
  struct Case {
    int chips;
    double width;
    std::optional<double> height;
    int side;
  };
  // The side is the smaller of the width share and the height share, rounded down. Seven columns
  // have six gaps of 6, which gives the 36; five rows have four gaps, which gives the 24. Without
  // a height the width alone counts, and a single row 30 high has no gaps to subtract.
  const std::vector<Case> cases = {
      {7, 360, 216, 46},   // (360 - 36) / 7 = 46.3
      {31, 360, 216, 38},  // 5 rows: (216 - 24) / 5 = 38.4
      {7, 300, 216, 37},   // (300 - 36) / 7 = 37.7
      {31, 300, 216, 37},  // width decides
      {31, 360, std::nullopt, 46}, {7, 360, 30, 30},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vault_ui::vault::chip_side(c.chips, c.width, c.height), c.side) << c.chips << " " << c.width;
}

}  // namespace reminder_frequency_sheet_test
