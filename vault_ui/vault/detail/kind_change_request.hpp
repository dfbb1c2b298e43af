// The item whose kind change a detail view asked for: the vault home opens
// that item in the editor at its kind-change step, then clears it.
#pragma once

#include <optional>
#include <string>

#include "app_core/state/providers.hpp"

namespace vault_ui::vault::detail {

extern const app_core::state::StateProvider<std::optional<std::string>> kind_change_item_provider;

}  // namespace vault_ui::vault::detail
