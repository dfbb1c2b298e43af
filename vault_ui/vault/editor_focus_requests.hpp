// The item editor's one-shot focus requests: the producer sets the item's
// id and opens the editor, which applies it once and clears it after its
// first frame.
#pragma once

#include <optional>
#include <string>

#include "app_core/state/providers.hpp"

namespace vault_ui::vault {

// Scroll to the reminder section and let the reminder follow the expiry date.
extern const app_core::state::StateProvider<std::optional<std::string>> reminder_focus_item_provider;
// Scroll to the kind's expiry field (the reminder section when it has none).
extern const app_core::state::StateProvider<std::optional<std::string>> expiry_focus_item_provider;

}  // namespace vault_ui::vault
