// The state-store declarations of pending_prefills.hpp, defined once here.
#include "vault_ui/vault/home/pending_prefills.hpp"

namespace vault_ui::vault::home {

const app_core::state::StateProvider<std::optional<app_core::services::SmartPastePrefill>>
    pending_smart_paste_prefill_provider("pendingSmartPastePrefillProvider", [](app_core::state::Watch&) {
      return std::optional<app_core::services::SmartPastePrefill>();
    });

const app_core::state::StateProvider<std::optional<app_core::services::SmartPasteProjectPrefill>>
    pending_smart_paste_project_prefill_provider("pendingSmartPasteProjectPrefillProvider",
                                                 [](app_core::state::Watch&) {
                                                   return std::optional<app_core::services::SmartPasteProjectPrefill>();
                                                 });

const app_core::state::StateProvider<std::optional<app_core::services::TypedItemPrefill>>
    pending_typed_item_prefill_provider("pendingTypedItemPrefillProvider", [](app_core::state::Watch&) {
      return std::optional<app_core::services::TypedItemPrefill>();
    });

const app_core::state::StateProvider<std::optional<app_core::services::CustomItemPrefill>>
    pending_custom_item_prefill_provider("pendingCustomItemPrefillProvider", [](app_core::state::Watch&) {
      return std::optional<app_core::services::CustomItemPrefill>();
    });

}  // namespace vault_ui::vault::home
