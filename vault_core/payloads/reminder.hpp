// Reminders: an expiry date, or a recurring task repeated every N days or by
// a calendar rule. All times are signed 64-bit Unix milliseconds (UTC);
// calendar work uses whole local days at the rule's fixed UTC offset.
#pragma once

#include <cstdint>
#include <optional>

#include "vault_core/time/calendar.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace payloads {

enum class ReminderKind : std::uint8_t { Expiry, Recurring };

enum class AnchorUnit : std::uint8_t { Week, Month, Quarter, HalfYear, Year };

// A calendar rule. Stored values are not range-checked; the logic clamps them
// where it uses them (weekdays to 1-7, days to 1-31, months to the period).
struct ReminderAnchor {
  AnchorUnit unit = AnchorUnit::Week;
  std::optional<std::uint8_t> weekday{};  // 1 = Monday .. 7 = Sunday; used when weekdays is empty
  std::optional<std::uint8_t> month{};    // month within the period for quarter, half-year and year rules
  std::optional<std::uint8_t> day{};      // day of month; for month rules only when days is empty
  List<std::uint8_t> weekdays{};
  List<std::uint8_t> days{};
  std::int32_t utc_offset_min = 0;     // local time = UTC + offset
  std::optional<std::int64_t> next_at{};  // start of the current occurrence's local day, UTC ms

  // The shortest distance in days between two occurrences, at least 1.
  std::uint32_t shortest_gap_days() const;
  // The first occurrence on or after the given day number.
  time::DayNumber next_on_or_after(time::DayNumber from) const;

  friend bool operator==(const ReminderAnchor&, const ReminderAnchor&) = default;
};

struct Reminder {
  static constexpr std::uint32_t default_lead_days = 30;

  ReminderKind kind = ReminderKind::Expiry;
  std::optional<std::int64_t> due_at{};          // expiry reminders only
  std::optional<std::uint32_t> interval_days{};  // recurring without anchor, from last_done_at
  std::uint32_t lead_days = default_lead_days;
  std::optional<std::int64_t> last_done_at{};
  OptionalText note{};
  std::optional<ReminderAnchor> anchor{};  // takes precedence over interval_days

  // When the reminder is due, or nothing when it is not.
  std::optional<std::int64_t> due() const;
  // Days before the due time that the lead window opens; for recurring
  // reminders never more than half the shortest repeat gap.
  std::uint32_t effective_lead_days() const;
  // What to store when the reminder is saved at `now_ms`.
  static Reminder normalize(Reminder reminder, std::int64_t now_ms);
  // The reminder after the user marks it done at `now_ms`.
  static Reminder mark_done(Reminder reminder, std::int64_t now_ms);

  friend bool operator==(const Reminder&, const Reminder&) = default;
};

}  // namespace payloads
}  // namespace vault_core
