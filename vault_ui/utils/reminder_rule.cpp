#include "vault_ui/utils/reminder_rule.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace vault_ui::utils {

namespace {

namespace cal = app_core::models::local_calendar;
using app_core::l10n::AppLocalizations;
using app_core::models::ReminderAnchorUnit;

bool chinese_forms(const AppLocalizations& table) { return table.language() == app_core::l10n::Language::Zh; }

std::string_view list_separator(const AppLocalizations& table) { return table.reminder_rule_list_separator(); }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::vector<std::string> numbers(const std::vector<int>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (int value : values) out.push_back(std::to_string(value));
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t civil_days(cal::Date date) {
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (date.month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Monday is 1.
std::string_view weekday_numeral(const AppLocalizations& table, int weekday) {
  switch (weekday) {
    case 1: return table.reminder_rule_weekday_numeral_1();
    case 2: return table.reminder_rule_weekday_numeral_2();
    case 3: return table.reminder_rule_weekday_numeral_3();
    case 4: return table.reminder_rule_weekday_numeral_4();
    case 5: return table.reminder_rule_weekday_numeral_5();
    case 6: return table.reminder_rule_weekday_numeral_6();
    default: break;
  }
  return table.reminder_rule_weekday_numeral_7();
}

}  // namespace

ReminderAnchor default_reminder_anchor(TimeMs now) {
  return ReminderAnchor{.unit = ReminderAnchorUnit::Month, .day = cal::date_of(now).day};
}

std::string format_date_skeleton(const AppLocalizations& table, cal::Date date, const char* skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(chinese_forms(table) ? "zh" : "en");
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  // The date's own fields at midnight in UTC, printed in UTC: no zone moves it.
  const icu::TimeZone& utc = *icu::TimeZone::getGMT();
  format.setTimeZone(utc);
  icu::GregorianCalendar calendar(utc, status);
  calendar.clear();
  calendar.set(date.year, date.month - 1, date.day);
  const UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  format.format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string month_name(const AppLocalizations& table, int month) {
  month = std::clamp(month, 1, 12);
  // ICU spells Chinese month names with numeral characters; the rule writes digits.
  if (chinese_forms(table)) return table.reminder_rule_month_number(month);
  return format_date_skeleton(table, {2024, month, 1}, "MMMM");
}

std::string months_list(const AppLocalizations& table, const ReminderAnchor& anchor) {
  const auto months = anchor.months();
  if (chinese_forms(table)) return join(numbers(months), list_separator(table));
  std::vector<std::string> names;
  for (int month : months) names.push_back(format_date_skeleton(table, {2024, std::clamp(month, 1, 12), 1}, "MMM"));
  return join(names, list_separator(table));
}

std::string weekday_name(const AppLocalizations& table, int weekday) {
  // 1 January 2024 is a Monday.
  return format_date_skeleton(table, {2024, 1, std::clamp(weekday, 1, 7)}, "EEEE");
}

std::string weekday_short(const AppLocalizations& table, int weekday) {
  weekday = std::clamp(weekday, 1, 7);
  // ICU's short Chinese weekdays carry the word for "week"; the rule lists the bare numeral.
  if (chinese_forms(table)) return std::string(weekday_numeral(table, weekday));
  return format_date_skeleton(table, {2024, 1, weekday}, "E");
}

std::string format_date_with_weekday(const AppLocalizations& table, cal::Date date) {
  return format_date_skeleton(table, date, "yMMMd") + " " + format_date_skeleton(table, date, "E");
}

std::string format_date_with_weekday(const AppLocalizations& table, TimeMs at) {
  return format_date_with_weekday(table, cal::date_of(at));
}

std::string reminder_rule_label(const AppLocalizations& t, const ReminderAnchor& anchor) {
  const int day = anchor.day.value_or(1);
  switch (anchor.unit) {
    case ReminderAnchorUnit::Week: {
      const auto weekdays = anchor.picked_weekdays();
      if (weekdays.size() == 1) return t.reminder_rule_weekly_one(weekday_name(t, weekdays.front()));
      std::vector<std::string> shorts;
      for (int weekday : weekdays) shorts.push_back(weekday_short(t, weekday));
      return t.reminder_rule_weekly_several(join(shorts, list_separator(t)));
    }
    case ReminderAnchorUnit::Month: {
      const auto days = anchor.picked_days();
      if (days.size() == 1) return t.reminder_rule_monthly_one(days.front());
      return t.reminder_rule_monthly_several(join(numbers(days), list_separator(t)));
    }
    case ReminderAnchorUnit::Quarter: return t.reminder_rule_every_months(3, months_list(t, anchor), day);
    case ReminderAnchorUnit::HalfYear: return t.reminder_rule_every_months(6, months_list(t, anchor), day);
    case ReminderAnchorUnit::Year: return t.reminder_rule_yearly(month_name(t, anchor.month.value_or(1)), day);
  }
  return {};
}

std::string reminder_frequency_label(const AppLocalizations& t, const ReminderFrequency& frequency) {
  if (frequency.anchor) return reminder_rule_label(t, *frequency.anchor);
  return t.reminder_every_days(frequency.days.value_or(0));
}

int local_day_difference(TimeMs from, TimeMs to) {
  return static_cast<int>(civil_days(cal::date_of(to)) - civil_days(cal::date_of(from)));
}

}  // namespace vault_ui::utils
