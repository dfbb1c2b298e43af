// Reminders: an expiry date, or a recurring task repeated every N days or by
// a calendar rule. All times are signed 64-bit Unix milliseconds (UTC);
// calendar work uses whole local days at the rule's fixed UTC offset.
#pragma once

#include <cstdint>
#include <optional>

#include "base/json/descriptors.hpp"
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
  std::int32_t utc_offset_min = 0;        // local time = UTC + offset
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

// Serialized forms. An absent anchor and empty pick lists are left out
// entirely; the other absent values are written as null.
template <>
struct base::json::Enum<vault_core::ReminderKind> {
  static constexpr std::string_view name = "ReminderKind";
  static constexpr std::array<std::string_view, 2> members = {"expiry", "recurring"};
  static constexpr bool accepts_empty_object = false;
};

template <>
struct base::json::Enum<vault_core::AnchorUnit> {
  static constexpr std::string_view name = "AnchorUnit";
  static constexpr std::array<std::string_view, 5> members = {"week", "month", "quarter", "half_year", "year"};
  static constexpr bool accepts_empty_object = false;
};

template <>
struct base::json::Record<vault_core::ReminderAnchor> {
  using T = vault_core::ReminderAnchor;
  static constexpr std::string_view name = "ReminderAnchor";
  static constexpr auto fields =
      std::make_tuple(required("unit", &T::unit), optional("weekday", &T::weekday), optional("month", &T::month),
                      optional("day", &T::day), defaulted("weekdays", &T::weekdays).omitted_when_empty(),
                      defaulted("days", &T::days).omitted_when_empty(), defaulted("utc_offset_min", &T::utc_offset_min),
                      optional("next_at", &T::next_at));
};

template <>
struct base::json::Record<vault_core::Reminder> {
  using T = vault_core::Reminder;
  static constexpr std::string_view name = "Reminder";
  static constexpr auto fields = std::make_tuple(
      required("kind", &T::kind), optional("due_at", &T::due_at), optional("interval_days", &T::interval_days),
      defaulted("lead_days", &T::lead_days), optional("last_done_at", &T::last_done_at), optional("note", &T::note),
      optional("anchor", &T::anchor).omitted_when_empty());
};
