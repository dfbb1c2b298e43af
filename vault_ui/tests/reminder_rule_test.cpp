/*
 * Checks the wording of reminder rules in English and Chinese and the local-date arithmetic beside
 * it. The label cases pass a language table and a rule and compare whole strings, so word order,
 * separators and list order are all pinned. The last group sets a zone first and runs once per
 * zone in local_test_zones, because it turns calendar dates into instants and back.
 */
#include "vault_ui/utils/reminder_rule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/models/local_calendar.hpp"
#include "app_core/tests/scoped_zone.hpp"

namespace reminder_rule_test {

namespace cal = app_core::models::local_calendar;
using app_core::models::ReminderAnchor;
using app_core::models::ReminderAnchorUnit;
using U = ReminderAnchorUnit;
using app_core::l10n::AppLocalizations;
using vault_ui::utils::ReminderFrequency;

// One rule with its expected label in both languages; what is printed on failure, since the
// assertions in the loop are shared by all rows.
struct LabelCase {
  const char* what;
  ReminderAnchor rule;
  std::string english;
  std::string chinese;
};

TEST(ReminderRuleLabel, EveryRowOfTheTableInBothLanguages) {
  // Days are sorted before printing, so {5, 1, 3} reads Mon, Wed, Fri, and one weekday uses the
  // full name where several use short ones. An unset month or day counts as 1. Values out of range
  // are clamped, not wrapped: weekday 9 becomes 7, weekday 0 becomes 1 and month 13 becomes 12. A
  // quarter from month 2 steps by 3 to 2, 5, 8, 11.
  const std::vector<LabelCase> cases = {
      {"one weekday", {.unit = U::Week, .weekday = 1}, "Every Monday", "每星期一"},
      {"several weekdays",
       {.unit = U::Week, .weekday = 1, .weekdays = {5, 1, 3}},
       "Every Mon, Wed, Fri",
       "每周一、三、五"},
      {"one day", {.unit = U::Month, .day = 15}, "Monthly on day 15", "每月 15 号"},
      {"several days", {.unit = U::Month, .day = 1, .days = {15, 1}}, "Monthly on days 1, 15", "每月 1、15 号"},
      {"quarter",
       {.unit = U::Quarter, .month = 1, .day = 15},
       "Every 3 months (Jan, Apr, Jul, Oct), day 15",
       "每 3 个月（1、4、7、10 月）15 号"},
      {"half year",
       {.unit = U::HalfYear, .month = 3, .day = 10},
       "Every 6 months (Mar, Sep), day 10",
       "每 6 个月（3、9 月）10 号"},
      {"year", {.unit = U::Year, .month = 3, .day = 15}, "Yearly on March 15", "每年 3月15 号"},
      {"year without month", {.unit = U::Year, .day = 15}, "Yearly on January 15", "每年 1月15 号"},
      {"rule without day", {.unit = U::Month}, "Monthly on day 1", "每月 1 号"},
      {"quarter without day",
       {.unit = U::Quarter, .month = 2},
       "Every 3 months (Feb, May, Aug, Nov), day 1",
       "每 3 个月（2、5、8、11 月）1 号"},
      {"weekday above 7", {.unit = U::Week, .weekday = 9}, "Every Sunday", "每星期日"},
      {"weekday below 1", {.unit = U::Week, .weekday = 0}, "Every Monday", "每星期一"},
      {"several weekdays out of range", {.unit = U::Week, .weekdays = {0, 8}}, "Every Mon, Sun", "每周一、日"},
      {"month above 12", {.unit = U::Year, .month = 13, .day = 2}, "Yearly on December 2", "每年 12月2 号"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vault_ui::utils::reminder_rule_label(AppLocalizations::en(), c.rule), c.english) << c.what;
    EXPECT_EQ(vault_ui::utils::reminder_rule_label(AppLocalizations::zh(), c.rule), c.chinese) << c.what;
  }
}

TEST(ReminderRuleLabel, DayCountsKeepThePluralAndRulesUseTheirLabel) {
  const auto& en = AppLocalizations::en();
  const auto& zh = AppLocalizations::zh();
  // The English text has no singular form, so a count of one still reads "days".
  EXPECT_EQ(vault_ui::utils::reminder_frequency_label(en, ReminderFrequency::every_days(1)), "Every 1 days");
  EXPECT_EQ(vault_ui::utils::reminder_frequency_label(zh, ReminderFrequency::every_days(1)), "每 1 天");
  // A default-constructed frequency is a day count of zero and is printed as such, not rejected.
  EXPECT_EQ(vault_ui::utils::reminder_frequency_label(en, ReminderFrequency{}), "Every 0 days");
  EXPECT_EQ(vault_ui::utils::reminder_frequency_label(
                en, ReminderFrequency::by_rule({.unit = U::Month, .day = 1, .days = {1, 15}})),
            "Monthly on days 1, 15");
}

TEST(ReminderRuleForms, MonthAndWeekdayFormsAndTheDateWithItsWeekday) {
  const auto& en = AppLocalizations::en();
  const auto& zh = AppLocalizations::zh();
  EXPECT_EQ(vault_ui::utils::month_name(en, 3), "March");
  EXPECT_EQ(vault_ui::utils::month_name(zh, 3), "3月");
  // Month 0 is clamped to January, in line with the clamping in the rule labels.
  EXPECT_EQ(vault_ui::utils::month_name(en, 0), "January");
  EXPECT_EQ(vault_ui::utils::weekday_name(zh, 1), "星期一");
  EXPECT_EQ(vault_ui::utils::weekday_short(en, 1), "Mon");
  // The short Chinese form is the bare character, which lets a list share one prefix, as in
  // 每周一、三、五.
  EXPECT_EQ(vault_ui::utils::weekday_short(zh, 7), "日");
  // No day is set, because months_list needs the unit and the starting month alone.
  const ReminderAnchor quarter{.unit = U::Quarter, .month = 1};
  EXPECT_EQ(vault_ui::utils::months_list(en, quarter), "Jan, Apr, Jul, Oct");
  EXPECT_EQ(vault_ui::utils::months_list(zh, quarter), "1、4、7、10");
  EXPECT_EQ(vault_ui::utils::format_date_with_weekday(en, cal::Date{2025, 1, 5}), "Jan 5, 2025 Sun");
  EXPECT_EQ(vault_ui::utils::format_date_with_weekday(zh, cal::Date{2025, 1, 5}), "2025年1月5日 周日");
}

class ReminderRuleIn : public ::testing::TestWithParam<const char*> {};

TEST_P(ReminderRuleIn, DefaultRuleAndDayDifferencesCountLocalCalendarDays) {
  // The zone has to be in force before the first local_midnight call, or the instants below would
  // belong to another zone.
  app_core::testing::ScopedZone zone(GetParam());
  // 23:30 on 28 March, so the next local date begins half an hour later.
  const auto late_evening = cal::local_midnight({2026, 3, 28}) + 23 * 3'600'000LL + 30 * 60'000LL;
  const ReminderAnchor rule = vault_ui::utils::default_reminder_anchor(late_evening);
  // The default rule is monthly on the local day of the given instant, so a late evening must
  // still give 28 and not the UTC date.
  EXPECT_EQ(rule, (ReminderAnchor{.unit = U::Month, .day = 28}));
  // Thirty minutes apart yet one day different: dates are compared, not elapsed hours.
  EXPECT_EQ(vault_ui::utils::local_day_difference(late_evening, cal::local_midnight({2026, 3, 29})), 1);
  EXPECT_EQ(vault_ui::utils::local_day_difference(late_evening, cal::local_midnight({2026, 3, 28})), 0);
  EXPECT_EQ(vault_ui::utils::local_day_difference(late_evening, cal::local_midnight({2026, 3, 27})), -1);
  // Across the spring change in Europe and a midnight Brazil once skipped.
  EXPECT_EQ(vault_ui::utils::local_day_difference(cal::local_midnight({2026, 3, 1}), cal::local_midnight({2026, 4, 1})),
            31);
  // Where midnight on 4 November was skipped, these two midnights are 47 hours apart, so dividing
  // by 24 hours and rounding down would give 1. Counting calendar dates gives 2.
  EXPECT_EQ(
      vault_ui::utils::local_day_difference(cal::local_midnight({2018, 11, 3}), cal::local_midnight({2018, 11, 5})), 2);
  // This call passes an instant where the earlier ones passed a date, so the local date must be
  // worked out first.
  EXPECT_EQ(vault_ui::utils::format_date_with_weekday(AppLocalizations::en(), late_evening), "Mar 28, 2026 Sat");
}

INSTANTIATE_TEST_SUITE_P(Zones, ReminderRuleIn, ::testing::ValuesIn(app_core::testing::local_test_zones));

}  // namespace reminder_rule_test
