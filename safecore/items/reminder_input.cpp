#include "safecore/items/reminder_input.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "safecore/items/dto_copy.hpp"

namespace safecore::items {

namespace {

// Cleans `picks` to the range and settles `single` as described above.
void normalise_picks(vault_core::List<std::uint8_t>& picks, std::optional<std::uint8_t>& single, std::uint8_t highest) {
  std::erase_if(picks, [highest](std::uint8_t v) { return v < 1 || v > highest; });
  std::sort(picks.begin(), picks.end());
  picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
  if (picks.empty()) return;
  single = picks.front();
  if (picks.size() == 1) picks.clear();
}

}  // namespace

vault_core::Reminder reminder_from_dto(const api::vault::ReminderDto& dto) {
  vault_core::Reminder reminder;
  reminder.kind = static_cast<vault_core::ReminderKind>(dto.kind);
  reminder.due_at = dto.due_at;
  reminder.interval_days = dto.interval_days;
  reminder.lead_days = dto.lead_days;
  reminder.last_done_at = dto.last_done_at;
  dto::copy(reminder.note, dto.note);
  if (dto.anchor) {
    vault_core::ReminderAnchor anchor;
    anchor.unit = static_cast<vault_core::AnchorUnit>(dto.anchor->unit);
    anchor.weekday = dto.anchor->weekday;
    anchor.month = dto.anchor->month;
    anchor.day = dto.anchor->day;
    dto::copy(anchor.weekdays, dto.anchor->weekdays);
    dto::copy(anchor.days, dto.anchor->days);
    normalise_picks(anchor.weekdays, anchor.weekday, 7);
    normalise_picks(anchor.days, anchor.day, 31);
    anchor.utc_offset_min = dto.anchor->utc_offset_min;
    anchor.next_at = dto.anchor->next_at;
    reminder.anchor = std::move(anchor);
  }
  return reminder;
}

}  // namespace safecore::items
