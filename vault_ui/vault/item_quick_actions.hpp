// Shortcuts on item rows: the quick-actions menu behind a long press (or
// the desktop list's context menu), the copy step it shares with the swipe
// row, and moving an item to the trash with its Undo.
#pragma once

#include <functional>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault {

enum class QuickAction { CopyUser, CopyPass, Favorite, Edit };

// The menu's entries for `item`, in order.
std::vector<mobile::AdaptiveMenuItem<QuickAction>> quick_action_entries(const app_core::l10n::AppLocalizations& table,
                                                                        const app_core::models::VaultItem& item);

// Loads the item's full record and copies its username or password through
// the clipboard protection; a missing value shows the warning toast. The
// fetched secret lives only until the copy has taken it.
app_core::services::Task<bool> copy_item_field(const utils::ActionView& view, app_core::models::VaultItemPtr item,
                                               bool password);

// Completes after the chosen action (a copy is waited for).
app_core::services::Task<void> show_item_quick_actions(QWidget& context, const utils::ActionView& view,
                                                       app_core::models::VaultItemPtr item, std::function<void()> edit,
                                                       const mobile::AdaptiveMenuOptions& options = {});

// Asks, then trashes the item with a 5-second Undo toast. True when trashed.
app_core::services::Task<bool> move_item_to_trash(QWidget& context, const utils::ActionView& view,
                                                  app_core::models::VaultItemPtr item,
                                                  const design_system::Scale& scale = design_system::Scale());

inline constexpr std::chrono::milliseconds trash_undo_duration{5000};

}  // namespace vault_ui::vault
