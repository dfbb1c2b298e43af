// The state-store declarations of editor_focus_requests.hpp, defined once here.
#include "vault_ui/vault/editor_focus_requests.hpp"

#include "app_core/state/scope.hpp"

namespace vault_ui::vault {

// Starts with no request pending; the builder reads nothing through its Watch, so it depends on no
// other provider.
const app_core::state::StateProvider<std::optional<std::string>> reminder_focus_item_provider(
    "reminderFocusItemProvider", [](app_core::state::Watch&) { return std::optional<std::string>(); });

// Separate from the reminder request, so setting one leaves the other unchanged.
const app_core::state::StateProvider<std::optional<std::string>> expiry_focus_item_provider(
    "expiryFocusItemProvider", [](app_core::state::Watch&) { return std::optional<std::string>(); });

}  // namespace vault_ui::vault
