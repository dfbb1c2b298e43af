// The two item menus every item view offers: the AI access level and the
// move to another vault. The menu itself is injected, so the flows run in
// tests without a window; each step after a wait checks that the calling
// view is still shown.
#pragma once

#include <vector>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault::logic {

// Shows a short choice list; completes with the chosen entry's index.
class ChoiceMenu {
 public:
  virtual ~ChoiceMenu() = default;
  virtual mobile::MenuChoice choose(QWidget& context, std::vector<mobile::AdaptiveMenuEntry> entries,
                                    const mobile::AdaptiveMenuOptions& options, bool selection_given) = 0;
};

// The UI's adaptive menu: a popup at the anchor, a sheet when narrow.
class AdaptiveChoiceMenu final : public ChoiceMenu {
 public:
  mobile::MenuChoice choose(QWidget& context, std::vector<mobile::AdaptiveMenuEntry> entries,
                            const mobile::AdaptiveMenuOptions& options, bool selection_given) override;
};

inline constexpr double item_menu_min_width = 220;

// The three levels as the menu lists them: none, use, read.
std::vector<mobile::AdaptiveMenuEntry> ai_access_entries(const app_core::l10n::AppLocalizations& table,
                                                         app_core::models::AiAccess current);
std::string ai_access_toast(const app_core::l10n::AppLocalizations& table, app_core::models::AiAccess level,
                            bool mobile_hint);

struct ItemMenuContext {
  ChoiceMenu& menu;
  QWidget& context;
  utils::ActionView view;
  design_system::Scale scale{};
};

// Asks for a new AI access level; the same level again changes nothing.
app_core::services::Task<void> pick_ai_access(const ItemMenuContext& at, app_core::models::VaultItemPtr item,
                                              QWidget* anchor = nullptr, bool mobile_hint = false);

// The vaults an item can move to: every listed vault but `current`, in list order.
std::vector<app_core::services::VaultListEntry> move_targets(
    const std::vector<app_core::services::VaultListEntry>& vaults, const std::string& current);

// Asks for a target vault and moves the item there; without another vault
// it shows nothing. Reports its own failure as a toast.
app_core::services::Task<void> move_item_to_vault(const ItemMenuContext& at, app_core::models::VaultItemPtr item);

}  // namespace vault_ui::vault::logic
