// The actions on a reminder outside the editor: mark it done (or stop an
// expiry reminder, the same call) with a 4-second "Undo", open the editor
// at the item's expiry field, and the reminder of a listed item loaded on
// demand. Plain logic over the vault service, the toasts and the state
// store; ReminderActionButton (reminder_actions_view.hpp) presents it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault {

using app_core::models::ItemReminder;

inline constexpr std::chrono::milliseconds reminder_undo_duration{4000};

// A listed item's reminder, keyed by id and version so that a changed item
// loads afresh.
struct ReminderOfKey {
  std::string id;
  std::int64_t version = 0;
};
std::string family_key(const ReminderOfKey& key);

extern const app_core::state::Family<
    ReminderOfKey, app_core::state::AsyncProvider<std::optional<ItemReminder>, app_core::services::ServiceError>>
    reminder_of_provider;

// The reminder an action works on: the item's own, else the loaded one.
std::optional<ItemReminder> known_reminder(app_core::state::Scope& scope, const app_core::models::VaultItem& item);

std::string reminder_done_text(const app_core::l10n::AppLocalizations& table, const std::string& title);
std::string reminder_stopped_text(const app_core::l10n::AppLocalizations& table, const std::string& title);

// Marks the reminder done without waiting and shows `toast_text` for 4 s
// with "Undo". Undo writes `before` back (its last-done and next times
// included), but only once the mark-done write and the reload after it have
// ended, so that the write names the version the item has then. Nothing is
// written when the item is no longer listed. `service` is never null: the
// caller took it when it was made.
void mark_reminder_done_with_undo(const utils::ActionView& view,
                                  const std::shared_ptr<app_core::services::VaultService>& service,
                                  const app_core::models::VaultItem& item, const ItemReminder& before,
                                  const std::string& toast_text);

// "Stop reminding" of an expiry reminder, from the to-do card.
void stop_expiry_reminder(const utils::ActionView& view,
                          const std::shared_ptr<app_core::services::VaultService>& service,
                          const app_core::models::VaultItem& item, const ItemReminder& reminder);

// Opens the item's editor at its expiry field: the edit route in the
// narrow layout, else the desktop editor pane over all items.
void go_update_reminder(app_core::state::Scope& scope, router::Navigator& navigator, shell::LayoutMode mode,
                        const std::string& item_id);

// Opens the item: its detail route in the narrow layout, else the desktop
// list of all items with the item selected.
void open_reminder_item(app_core::state::Scope& scope, router::Navigator& navigator, shell::LayoutMode mode,
                        const std::string& item_id);

// Long press and swipe are offered only for a known expiry reminder.
inline bool offers_stop_gesture(const std::optional<ItemReminder>& reminder) {
  return reminder && reminder->kind == app_core::models::ReminderKind::Expiry;
}

}  // namespace vault_ui::vault
