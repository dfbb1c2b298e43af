// Opens an address stored in an item in the default browser. Only http and
// https are ever launched ("https://" goes in front of a bare address);
// file:, javascript:, network shares, custom schemes and launchers get the
// "Could not open" toast and nothing runs. Never fails.
#pragma once

#include <string>
#include <string_view>

#include "app_core/services/vault_service.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault::detail {

std::string could_not_open_message(const app_core::l10n::AppLocalizations& table, std::string_view address);

app_core::services::Task<void> open_item_url(const utils::ActionView& view, utils::UrlLauncher& launcher,
                                             std::string_view text);

}  // namespace vault_ui::vault::detail
