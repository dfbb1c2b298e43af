// What an item's reminder says outside the editor: the coloured status at
// the start of the list row's second line, and the reminder row of the
// detail panes (its icon tint, its one line of text and whether it offers
// an action). Plain logic; ItemReminderRow (reminder_badge_view.hpp) draws it.
#pragma once

#include <optional>
#include <string>

#include "app_core/models/vault_item.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/list/row_text.hpp"

namespace vault_ui::vault {

using list::ReminderStatus;
using list::StatusTone;

// A due reminder's days, else the expired or expiring flag of an item
// outside the trash and the ignore list.
inline std::optional<ReminderStatus> reminder_status(const app_core::l10n::AppLocalizations& table,
                                                     const app_core::models::VaultItem& item,
                                                     app_core::models::TimeMs now) {
  return list::reminder_status(table, item, now);
}

enum class ReminderTint { danger, warning, secondary };

struct ReminderRowContent {
  ReminderTint tint = ReminderTint::secondary;
  std::string text;  // "what · when · note"
  bool shows_action = false;
  friend bool operator==(const ReminderRowContent&, const ReminderRowContent&) = default;
};

// None when the item has neither a reminder nor a due time.
std::optional<ReminderRowContent> reminder_row_content(const app_core::l10n::AppLocalizations& table,
                                                       const app_core::models::VaultItem& item,
                                                       app_core::models::TimeMs now);

}  // namespace vault_ui::vault
