/*
 * Checks how reminder rules turn into due times, month lists, gaps and lead days. Tests that
 * depend on a time zone write their cases as local wall times, have a Python script convert them
 * to instants, and compare those with what the models compute in the same zone. They run once per
 * zone, so one table of cases covers zones with and without clock changes. The remaining tests use
 * plain numbers, need no zone and can run in whatever order.
 */
#include "app_core/models/item_reminder.hpp"
#include "app_core/tests/scoped_zone.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_core/models/local_calendar.hpp"
#include "app_core/models/vault_item.hpp"

namespace app_core::models {
namespace item_reminder_test {

// Hour and minute default to 0, so three numbers in braces mean midnight of that day.
struct Wall {
  int year, month, day, hour = 0, minute = 0;
};

// The instants of local wall times as Python's zoneinfo reads them in the zone.
std::vector<TimeMs> zoneinfo_instants(const std::string& zone, const std::vector<Wall>& walls) {
  // TZ is set for the child process alone. The caller has to put its own process into the same
  // zone, or the two sides compute different instants.
  std::string command = fmt::format("TZ={} python3 {}/app_core/tests/local_instants.py", zone, ORBALEN_SOURCE_DIR);
  // A wall time becomes one argument without zero padding, such as 2024-5-31-9-0. The results are
  // matched to the walls by position, so their order must be kept.
  for (const Wall& w : walls) command += fmt::format(" {}-{}-{}-{}-{}", w.year, w.month, w.day, w.hour, w.minute);
  std::vector<TimeMs> out;
  // A missing python3 still gives an open pipe, because the shell starts and prints no numbers.
  // That case and a null pipe both end in a vector that is too short, which callers catch by
  // checking its size.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  long long value = 0;
  while (std::fscanf(pipe, "%lld", &value) == 1) out.push_back(value);
  ::pclose(pipe);
  return out;
}

// Fills the list fields and leaves the single day and weekday fields at their defaults. Cases
// about the single fields build a ReminderAnchor directly.
ReminderAnchor anchor(ReminderAnchorUnit unit, std::optional<int> month, std::vector<int> days,
                      std::vector<int> weekdays = {}) {
  ReminderAnchor a{.unit = unit, .month = month, .weekdays = std::move(weekdays), .days = std::move(days)};
  return a;
}

// Both walls are local, so one case stands for a different pair of instants in each zone.
struct FirstOnCase {
  const char* what;
  ReminderAnchor rule;
  Wall from;
  Wall expected;  // its local midnight
};

const std::vector<FirstOnCase>& first_on_cases() {
  using U = ReminderAnchorUnit;
  // Numbers out of range are clamped: day 31 gives 29 February 2024 but 28 February 2023, quarter
  // month 5 counts as 3 and gives March, and weekday 0 counts as 1, Monday. A half-year rule on
  // month 3 also falls in month 9, so 2 April leads to 1 September. The 4 November 2018 cases
  // matter in Sao Paulo, where clocks jumped from 00:00 to 01:00 that day.
  static const std::vector<FirstOnCase> cases = {
      {"31st in a leap February", anchor(U::Month, {}, {31}), {2024, 2, 10, 10}, {2024, 2, 29}},
      {"31st in a common February", anchor(U::Month, {}, {31}), {2023, 2, 10, 10}, {2023, 2, 28}},
      {"5th and 20th after the 25th", anchor(U::Month, {}, {5, 20}), {2024, 1, 25}, {2024, 2, 5}},
      {"yearly on the day itself",
       ReminderAnchor{.unit = U::Year, .month = 12, .day = 31},
       {2024, 12, 31},
       {2024, 12, 31}},
      {"yearly later that day",
       ReminderAnchor{.unit = U::Year, .month = 12, .day = 31},
       {2024, 12, 31, 23, 30},
       {2024, 12, 31}},
      {"quarter month clamped", ReminderAnchor{.unit = U::Quarter, .month = 5, .day = 15}, {2024, 1, 1}, {2024, 3, 15}},
      {"half year from autumn", ReminderAnchor{.unit = U::HalfYear, .month = 3, .day = 1}, {2024, 4, 2}, {2024, 9, 1}},
      {"February 29 in a common year",
       ReminderAnchor{.unit = U::Year, .month = 2, .day = 29},
       {2024, 3, 1},
       {2025, 2, 28}},
      {"Monday and Friday from a Wednesday", anchor(U::Week, {}, {}, {1, 5}), {2024, 5, 15, 8}, {2024, 5, 17}},
      {"weekday 0 from a Sunday", ReminderAnchor{.unit = U::Week, .weekday = 0}, {2024, 5, 19}, {2024, 5, 20}},
      {"week rolls into the next year", ReminderAnchor{.unit = U::Week, .weekday = 5}, {2024, 12, 30}, {2025, 1, 3}},
      {"day of a skipped midnight", anchor(U::Month, {}, {4}), {2018, 11, 1, 12}, {2018, 11, 4}},
      {"Sunday of a skipped midnight", ReminderAnchor{.unit = U::Week, .weekday = 7}, {2018, 11, 3, 22}, {2018, 11, 4}},
      {"from within a skipped day", anchor(U::Month, {}, {4}), {2018, 11, 4, 12}, {2018, 11, 4}},
      {"after a spring-forward night", anchor(U::Month, {}, {31}), {2024, 3, 30, 12}, {2024, 3, 31}},
      {"after a fall-back night", anchor(U::Month, {}, {27}), {2024, 10, 26, 12}, {2024, 10, 27}},
  };
  // The same static vector is returned on each call, so the test may hold references into it and
  // index it repeatedly.
  return cases;
}

class LocalCalendarIn : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalCalendarIn, FirstOnGivesLocalMidnightsAsZoneinfoComputesThem) {
  // A named object, so that the zone stays in force until the test ends and not just for this
  // statement.
  app_core::testing::ScopedZone zone(GetParam());
  std::vector<Wall> walls;
  for (const auto& c : first_on_cases()) {
    // Case i puts its start at 2i and its expected day at 2i + 1; the comparison below relies on
    // this pairing.
    walls.push_back(c.from);
    walls.push_back({c.expected.year, c.expected.month, c.expected.day});
  }
  const auto instants = zoneinfo_instants(GetParam(), walls);
  // Stops the test before the indexing below could read past the end of a short answer.
  ASSERT_EQ(instants.size(), walls.size()) << "python3 with zoneinfo is needed";
  for (std::size_t i = 0; i < first_on_cases().size(); ++i) {
    const auto& c = first_on_cases()[i];
    EXPECT_EQ(c.rule.first_on(instants[2 * i]), instants[2 * i + 1]) << c.what;
  }
}

TEST_P(LocalCalendarIn, DueAndOverdueChangeAtTheirBoundaries) {
  app_core::testing::ScopedZone zone(GetParam());
  // The walls come in pairs around a boundary: index 0 is the due time, 1 and 2 surround 1 May, 3
  // and 4 the start of the due day, 5 is one minute before the due time, and 6 to 8 repeat the day
  // boundary on 4 November 2018.
  const auto at = zoneinfo_instants(GetParam(), {{2024, 5, 31, 9},
                                                 {2024, 4, 30, 23, 59},
                                                 {2024, 5, 1},
                                                 {2024, 5, 30, 23, 59},
                                                 {2024, 5, 31},
                                                 {2024, 5, 31, 8, 59},
                                                 {2018, 11, 4, 9},
                                                 {2018, 11, 3, 23, 59},
                                                 {2018, 11, 4}});
  ASSERT_EQ(at.size(), 9u);
  const TimeMs due = at[0];
  // Without a lead the window opens 30 calendar days ahead: 31 May minus 30 days is 1 May, at
  // local midnight and not at 09:00.
  EXPECT_FALSE(reminder_due(due, std::nullopt, at[1]));
  EXPECT_TRUE(reminder_due(due, std::nullopt, at[2]));
  // Lead 0 opens the window at midnight of the due day, nine hours before the due time itself.
  EXPECT_FALSE(reminder_due(due, 0, at[3]));
  EXPECT_TRUE(reminder_due(due, 0, at[4]));
  EXPECT_TRUE(reminder_due(due, 0, due + 10 * day_ms));  // stays due once passed
  // Overdue goes by the exact instant, which itself already counts as overdue.
  EXPECT_FALSE(reminder_overdue(due, at[5]));
  EXPECT_TRUE(reminder_overdue(due, due));
  EXPECT_FALSE(reminder_due(std::nullopt, 0, due));
  EXPECT_FALSE(reminder_overdue(std::nullopt, due));
  // A due day whose midnight may not exist.
  EXPECT_FALSE(reminder_due(at[6], 0, at[7]));
  EXPECT_TRUE(reminder_due(at[6], 0, at[8]));
  // The start of a day without a midnight has to agree with the instant zoneinfo gives for 00:00.
  EXPECT_EQ(local_calendar::day_of(at[6]), at[8]);
}

// UTC has no clock changes, Berlin changes during the night of two of the cases, and Sao Paulo
// skips a midnight in 2018.
INSTANTIATE_TEST_SUITE_P(Zones, LocalCalendarIn, ::testing::Values("UTC", "Europe/Berlin", "America/Sao_Paulo"),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // Europe/Berlin becomes Europe_Berlin.
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

TEST(ReminderAnchor, MonthsOfEachUnit) {
  using U = ReminderAnchorUnit;
  // Month 9 is clamped to 6, the last month of a half year, and not wrapped to 3; adding six
  // months gives 12.
  EXPECT_EQ(anchor(U::HalfYear, 9, {}).months(), (std::vector<int>{6, 12}));
  EXPECT_EQ(anchor(U::HalfYear, 0, {}).months(), (std::vector<int>{1, 7}));
  EXPECT_EQ(anchor(U::Year, 0, {}).months(), (std::vector<int>{1}));
  EXPECT_EQ(anchor(U::Year, std::nullopt, {}).months(), (std::vector<int>{1}));
  EXPECT_EQ(anchor(U::Quarter, 2, {}).months(), (std::vector<int>{2, 5, 8, 11}));
  // A monthly rule ignores the month field, and a weekly rule has no months.
  EXPECT_EQ(anchor(U::Month, 7, {}).months().size(), 12u);
  EXPECT_TRUE(anchor(U::Week, 3, {}).months().empty());
}

TEST(ReminderAnchor, MinGapDaysTable) {
  using U = ReminderAnchorUnit;
  struct Case {
    const char* what;
    ReminderAnchor rule;
    int gap;
  };
  // The gap is the shortest distance between two occurrences, including the step into the next
  // period. Weekdays 1, 3, 5 are 2, 2 and 3 days apart, so 2. Weekday 9 counts as 7, one day
  // before the next 1. Days 10 and 31 give 10, since 31 becomes 28 in the shortest month and 10 +
  // 28 - 28 = 10. Days 31 and 40 fall together, which leaves a single day and 28.
  for (const Case& c : std::vector<Case>{
           {"weekdays 1 3 5", anchor(U::Week, {}, {}, {1, 3, 5}), 2},
           {"weekdays 9 and 1", anchor(U::Week, {}, {}, {9, 1}), 1},
           {"weekdays 1 and 7 wrap", anchor(U::Week, {}, {}, {1, 7}), 1},
           {"one weekday", ReminderAnchor{.unit = U::Week, .weekday = 3}, 7},
           {"days 31 and 40", anchor(U::Month, {}, {31, 40}), 28},
           {"days 10 and 31", anchor(U::Month, {}, {10, 31}), 10},
           {"days 1 and 15", anchor(U::Month, {}, {1, 15}), 14},
           {"days 5 and 5", anchor(U::Month, {}, {5, 5}), 28},
           {"no days", anchor(U::Month, {}, {}), 30},
           {"quarter", anchor(U::Quarter, 2, {}), 91},
           {"half year", anchor(U::HalfYear, 5, {}), 182},
           {"year", anchor(U::Year, 12, {}), 365},
       }) {
    EXPECT_EQ(c.rule.min_gap_days(), c.gap) << c.what;
  }
}

TEST(ItemReminder, EffectiveLeadDaysTable) {
  using U = ReminderAnchorUnit;
  struct Case {
    const char* what;
    ItemReminder reminder;
    int lead;
  };
  // A recurring lead is capped at half the gap, rounded down: interval 10 gives 5, a week 7 / 2 =
  // 3, a year 365 / 2 = 182. Expiry reminders are not capped even with an interval set, and
  // without an interval or anchor there is no gap to cap by.
  for (const Case& c : std::vector<Case>{
           {"expiry keeps its lead", ItemReminder{.kind = ReminderKind::Expiry, .interval_days = 4, .lead_days = 60},
            60},
           {"interval 10", ItemReminder{.kind = ReminderKind::Recurring, .interval_days = 10, .lead_days = 30}, 5},
           {"no interval", ItemReminder{.kind = ReminderKind::Recurring, .lead_days = 30}, 30},
           {"weekly rule",
            ItemReminder{.kind = ReminderKind::Recurring, .anchor = anchor(U::Week, {}, {}), .lead_days = 30}, 3},
           {"1st and 15th",
            ItemReminder{.kind = ReminderKind::Recurring, .anchor = anchor(U::Month, {}, {1, 15}), .lead_days = 30}, 7},
           {"yearly", ItemReminder{.kind = ReminderKind::Recurring, .anchor = anchor(U::Year, 1, {}), .lead_days = 400},
            182},
           {"short lead kept", ItemReminder{.kind = ReminderKind::Recurring, .interval_days = 100, .lead_days = 2}, 2},
       }) {
    EXPECT_EQ(c.reminder.effective_lead_days(), c.lead) << c.what;
  }
}

TEST(ItemReminder, NextDueAtTable) {
  using U = ReminderAnchorUnit;
  const ReminderAnchor computed = anchor(U::Month, {}, {1}).with_next_at(5000);
  EXPECT_EQ((ItemReminder{.kind = ReminderKind::Expiry, .due_at = 42}.next_due_at()), 42);
  EXPECT_EQ((ItemReminder{.kind = ReminderKind::Recurring, .anchor = computed}.next_due_at()), 5000);
  // An anchor takes precedence over the interval. While it has no computed next time the answer is
  // empty, although interval and last done time would give one.
  EXPECT_EQ(
      (ItemReminder{
          .kind = ReminderKind::Recurring, .anchor = anchor(U::Month, {}, {1}), .interval_days = 3, .last_done_at = 10}
           .next_due_at()),
      std::nullopt);
  EXPECT_EQ((ItemReminder{.kind = ReminderKind::Recurring, .interval_days = 3, .last_done_at = 10}.next_due_at()),
            10 + 3 * day_ms);
  // An interval counts from the last time the task was done, so without that there is no due time.
  EXPECT_EQ((ItemReminder{.kind = ReminderKind::Recurring, .interval_days = 3}.next_due_at()), std::nullopt);
}

TEST(ReminderAnchor, SameRuleComparesThePickedListsOnly) {
  using U = ReminderAnchorUnit;
  const ReminderAnchor single{.unit = U::Month, .day = 5};
  const ReminderAnchor listed = anchor(U::Month, {}, {5});
  EXPECT_TRUE(single.same_rule(listed));
  // The computed time and the offset are results kept beside the rule, so changing them leaves the
  // rule the same.
  ReminderAnchor moved = single;
  moved.next_at = 77;
  moved.utc_offset_min = 120;
  EXPECT_TRUE(single.same_rule(moved));
  EXPECT_FALSE(single.same_rule(std::nullopt));
  EXPECT_FALSE(single.same_rule(ReminderAnchor{.unit = U::Month, .day = 6}));
  EXPECT_FALSE(single.same_rule(ReminderAnchor{.unit = U::Month, .month = 2, .day = 5}));
  EXPECT_FALSE(single.same_rule(ReminderAnchor{.unit = U::Year, .day = 5}));
  // The order in which weekdays were picked does not matter.
  EXPECT_TRUE(anchor(U::Week, {}, {}, {5, 1}).same_rule(anchor(U::Week, {}, {}, {1, 5})));
}

TEST(ReminderAnchor, PickedListsFallBackToTheSingleFields) {
  using U = ReminderAnchorUnit;
  // With neither a list nor a single weekday, Monday is taken.
  EXPECT_EQ((ReminderAnchor{.unit = U::Week}.picked_weekdays()), std::vector<int>{1});
  // A filled list replaces the single weekday 4 and comes back sorted.
  EXPECT_EQ((ReminderAnchor{.unit = U::Week, .weekday = 4, .weekdays = {6, 2}}.picked_weekdays()),
            (std::vector<int>{2, 6}));
  // The list of days is ignored for a yearly rule, which takes its single day.
  EXPECT_EQ((ReminderAnchor{.unit = U::Year, .day = 9, .days = {3, 4}}.picked_days()), std::vector<int>{9});
  EXPECT_EQ((ReminderAnchor{.unit = U::Month, .days = {20, 3}}.picked_days()), (std::vector<int>{3, 20}));
}

}  // namespace item_reminder_test
}  // namespace app_core::models
