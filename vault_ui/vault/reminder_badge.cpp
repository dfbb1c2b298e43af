/*
 * Puts an item's reminder into one line of text, a tint and a flag for the action button.
 * reminder_row_content works out the due time, the due and overdue states and the day difference
 * once, and the two helpers turn them into the "what" and "when" parts. An item without a loaded
 * reminder can still get a line from its reminder_due_at alone.
 */
#include "vault_ui/vault/reminder_badge.hpp"

#include <vector>

#include "app_core/models/local_calendar.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/reminder_rule.hpp"

namespace vault_ui::vault {

namespace {

namespace models = app_core::models;

std::string reminder_what(const app_core::l10n::AppLocalizations& t, const models::ItemReminder& reminder) {
  if (reminder.kind == models::ReminderKind::Expiry) return std::string(t.reminder_kind_expiry());
  // An anchor takes precedence over interval_days, which is read only without one.
  if (reminder.anchor) return utils::reminder_rule_label(t, *reminder.anchor);
  return t.reminder_every_days(reminder.interval_days.value_or(0));
}

std::string reminder_when(const app_core::l10n::AppLocalizations& t, std::optional<models::TimeMs> due_at, bool due,
                          int days, bool overdue) {
  if (!due_at) return std::string(t.reminder_not_started());
  std::string when = l10n::format_local_date(t, models::local_calendar::date_of(*due_at));
  if (!due) return when;
  when += " \u00B7 ";
  // days counts from today to the due day, so it is negative once that day has passed: -3 with
  // overdue set is shown as 3 days overdue. A reminder can also be due ahead of its day, and 5
  // then reads as in 5 days.
  if (days == 0) return when + std::string(t.row_reminder_due_today());
  if (overdue) return when + t.row_reminder_overdue(-days);
  return when + t.reminder_in_days(days);
}

}  // namespace

std::optional<ReminderRowContent> reminder_row_content(const app_core::l10n::AppLocalizations& t,
                                                       const models::VaultItem& item, models::TimeMs now) {
  const auto& reminder = item.reminder;
  const std::optional<models::TimeMs> due_at = reminder ? reminder->next_due_at() : item.reminder_due_at;
  if (!reminder && !due_at) return std::nullopt;
  const bool due = item.reminder_due(now);
  const int days = due_at ? utils::local_day_difference(now, *due_at) : 0;
  // A due time earlier today gives days 0 and is not overdue here, so a due row says "today" with
  // the warning tint instead of danger.
  const bool overdue = item.reminder_overdue(now) && days < 0;

  std::vector<std::string> parts;
  if (reminder) parts.push_back(reminder_what(t, *reminder));
  parts.push_back(reminder_when(t, due_at, due, days, overdue));
  if (reminder && reminder->note && !reminder->note->empty()) parts.push_back(*reminder->note);
  ReminderRowContent content;
  for (const auto& part : parts) {
    // Skipping empty parts avoids a separator with nothing beside it.
    if (part.empty()) continue;
    if (!content.text.empty()) content.text += " \u00B7 ";
    content.text += part;
  }
  content.tint = !due ? ReminderTint::secondary : overdue ? ReminderTint::danger : ReminderTint::warning;
  // A line built from reminder_due_at alone offers no action, because there is no reminder to act
  // on.
  content.shows_action = due && reminder.has_value();
  return content;
}

}  // namespace vault_ui::vault
