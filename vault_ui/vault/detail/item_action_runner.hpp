// Carries out the named item actions of the detail pane's more menu and the
// list's shortcuts. The dialogs it opens (confirmation, presence check,
// history, share) are injected so the flows run in tests without a window;
// after every wait an action goes on only while its view is shown.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/time.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/logic/item_menus.hpp"

namespace vault_ui::vault::detail {

inline constexpr std::chrono::milliseconds trash_undo_duration{5000};

struct ItemActionHost {
  // The calling view (its guard), texts, toasts and app state.
  utils::ActionView view;
  // The AI access and move menus.
  logic::ChoiceMenu* menu = nullptr;
  design_system::Scale scale{};
  std::function<design_system::ConfirmFuture(design_system::ConfirmOptions)> confirm;
  // The presence check before an action that cannot be undone.
  std::function<app_core::services::Task<bool>(const std::string& reason)> verify;
  std::function<void(app_core::models::VaultItemPtr)> open_history;
  std::function<void(app_core::models::VaultItemPtr)> open_share;
};

// The host with the UI's own dialogs over `context`'s window.
ItemActionHost default_item_action_host(QWidget& context, const utils::ActionView& view, logic::ChoiceMenu& menu,
                                        const design_system::Scale& scale = design_system::Scale());

// The id a duplicate carries until the core has stored it: "dup_" and the
// wall clock's microseconds.
std::string duplicate_temporary_id(const base::Clock& clock);

// The title of a duplicate: " (copy)" appended, or its Chinese form.
std::string duplicate_title(const app_core::l10n::AppLocalizations& table, std::string_view title);

// `context` anchors the menus the action opens. An unknown action does nothing.
app_core::services::Task<void> run_item_action(QWidget& context, const ItemActionHost& host,
                                               app_core::models::VaultItemPtr item, std::string_view action);

}  // namespace vault_ui::vault::detail
