// The narrow item view's More menu: which entries it shows (with their
// icons and the destructive pair) and what each does. The view closes
// after the actions that take the item out of it; toasts go to the root,
// so they outlive the view.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/vault/detail/item_action_runner.hpp"
#include "vault_ui/vault/detail/item_more_menu.hpp"

namespace vault_ui::mobile {

// The More menu's rows: the detail pane's entries with an icon each.
std::vector<AdaptiveMenuItem<std::string>> narrow_more_items(const app_core::l10n::AppLocalizations& table,
                                                             const app_core::models::VaultItem& item,
                                                             const vault::detail::MoreMenuFacts& facts);

struct NarrowItemActionHost {
  // The dialogs, the presence check, the menus and the share dialog.
  vault::detail::ItemActionHost actions;
  // Leaves the item's page.
  std::function<void()> close_view{};
  std::function<void(const std::string& location)> push{};
  std::function<void(app_core::models::VaultItemPtr)> open_history{};
};

// Nothing happens once the view has gone, except what the core must do.
app_core::services::Task<void> run_narrow_item_action(QWidget& context, const NarrowItemActionHost& host,
                                                      app_core::models::VaultItemPtr item, std::string_view action);

}  // namespace vault_ui::mobile
