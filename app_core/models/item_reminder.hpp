// An item's reminder: a fixed due time (expiry) or a repeating one, every
// so many days or on a calendar rule. Calendar questions are answered in
// local time (local_calendar.hpp); times are Unix milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app_core::models {

using TimeMs = std::int64_t;
inline constexpr TimeMs day_ms = 24LL * 60 * 60 * 1000;

enum class ReminderKind : std::uint8_t { Expiry, Recurring };

enum class ReminderAnchorUnit : std::uint8_t { Week, Month, Quarter, HalfYear, Year };

// The unit's length in whole days, where a rule needs one number.
int nominal_days(ReminderAnchorUnit unit) noexcept;

struct ReminderAnchor {
  ReminderAnchorUnit unit = ReminderAnchorUnit::Month;
  std::optional<int> weekday{};  // 1 = Monday .. 7 = Sunday
  std::optional<int> month{};    // start month, within the unit's span
  std::optional<int> day{};      // 1 .. 31
  std::vector<int> weekdays{};   // several picked weekdays
  std::vector<int> days{};       // several picked days of the month
  int utc_offset_min = 0;
  std::optional<TimeMs> next_at{};

  std::vector<int> picked_weekdays() const;
  std::vector<int> picked_days() const;
  // The months (1 .. 12) in which the rule fires; none for weekly rules.
  std::vector<int> months() const;
  // The first occurrence (local midnight) on or after the calendar day of `from`.
  TimeMs first_on(TimeMs from) const;
  // The shortest distance in days between two occurrences, at least 1.
  int min_gap_days() const;
  // Whether `other` describes the same rule (its next time and zone aside).
  bool same_rule(const std::optional<ReminderAnchor>& other) const;
  ReminderAnchor with_next_at(TimeMs at) const;
  friend bool operator==(const ReminderAnchor&, const ReminderAnchor&) = default;
};

struct ItemReminder {
  ReminderKind kind = ReminderKind::Expiry;
  std::optional<ReminderAnchor> anchor{};
  std::optional<TimeMs> due_at{};
  std::optional<int> interval_days{};
  int lead_days = 30;
  std::optional<TimeMs> last_done_at{};
  std::optional<std::string> note{};

  std::optional<TimeMs> next_due_at() const;
  // The lead days, capped at half the gap between occurrences so that a
  // repeating reminder is not shown for most of its period.
  int effective_lead_days() const;
  friend bool operator==(const ItemReminder&, const ItemReminder&) = default;
};

// Whether an item's listed reminder (its due time and lead days) shows at
// `now`: from the calendar day lead days before the due time onwards.
bool reminder_due(std::optional<TimeMs> due_at, std::optional<int> lead_days, TimeMs now);
// Whether the listed due time has passed (exact instants).
bool reminder_overdue(std::optional<TimeMs> due_at, TimeMs now);

}  // namespace app_core::models
