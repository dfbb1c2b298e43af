// The item's version history in a dialog of its own, as the detail pane's
// "View history" opens it.
#pragma once

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault::detail {

inline constexpr int item_history_dialog_width = 460;

// `page`: the view below, where restores and toasts report.
settings::DialogFrame* show_item_history_dialog(QWidget& host, const utils::ActionView& page,
                                                app_core::models::VaultItemPtr item,
                                                const design_system::Scale& scale = design_system::Scale());

}  // namespace vault_ui::vault::detail
