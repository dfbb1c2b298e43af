// The state-store declarations of kind_change_request.hpp, defined once here.
#include "vault_ui/vault/detail/kind_change_request.hpp"

namespace vault_ui::vault::detail {

const app_core::state::StateProvider<std::optional<std::string>> kind_change_item_provider(
    "kindChangeItemProvider", [](app_core::state::Watch&) { return std::optional<std::string>(); });

}  // namespace vault_ui::vault::detail
