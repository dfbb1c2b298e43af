// The texts that describe a recurring reminder's rule, the default rule,
// the frequency picker's result and the month and weekday forms they use.
// Sentences follow the message table; month and weekday forms and the list
// separator follow the table's locale (Chinese forms for "zh", else CLDR's
// date symbols through ICU).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_core/models/item_reminder.hpp"
#include "app_core/models/local_calendar.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::utils {

using app_core::models::ReminderAnchor;
using app_core::models::TimeMs;

// A day count (every n days after it was last done) or a calendar rule;
// exactly one side is set.
struct ReminderFrequency {
  std::optional<int> days{};
  std::optional<ReminderAnchor> anchor{};

  static ReminderFrequency every_days(int days) { return {.days = days}; }
  static ReminderFrequency by_rule(ReminderAnchor anchor) { return {.anchor = std::move(anchor)}; }
  friend bool operator==(const ReminderFrequency&, const ReminderFrequency&) = default;
};

// Monthly on the local day of the month of `now`.
ReminderAnchor default_reminder_anchor(TimeMs now);

// A CLDR skeleton ("EEEE", "E", "MMM", "MMMM", "yMMMd") of a calendar date
// in the table's locale, through ICU's pattern generator.
std::string format_date_skeleton(const app_core::l10n::AppLocalizations& table,
                                 app_core::models::local_calendar::Date date, const char* skeleton);

std::string month_name(const app_core::l10n::AppLocalizations& table, int month);
std::string months_list(const app_core::l10n::AppLocalizations& table, const ReminderAnchor& anchor);
std::string weekday_name(const app_core::l10n::AppLocalizations& table, int weekday);
std::string weekday_short(const app_core::l10n::AppLocalizations& table, int weekday);
// The medium date and the short weekday: "Jan 5, 2025 Sun".
std::string format_date_with_weekday(const app_core::l10n::AppLocalizations& table,
                                     app_core::models::local_calendar::Date date);
std::string format_date_with_weekday(const app_core::l10n::AppLocalizations& table, TimeMs at);

std::string reminder_rule_label(const app_core::l10n::AppLocalizations& table, const ReminderAnchor& anchor);
std::string reminder_frequency_label(const app_core::l10n::AppLocalizations& table, const ReminderFrequency& frequency);

// Whole local calendar days from the day of `from` to the day of `to`
// (negative when `to` lies before).
int local_day_difference(TimeMs from, TimeMs to);

}  // namespace vault_ui::utils
