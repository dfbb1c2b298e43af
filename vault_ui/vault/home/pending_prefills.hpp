// The prefills a new item's editor takes when it opens: set by the
// new-item flow (smart paste, a label photo) just before the editor of
// that kind opens.
#pragma once

#include <optional>

#include "app_core/services/dot_env.hpp"
#include "app_core/services/smart_paste.hpp"
#include "app_core/services/smart_paste_typed.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/vault/smart_paste_flow.hpp"

namespace vault_ui::vault::home {

extern const app_core::state::StateProvider<std::optional<app_core::services::SmartPastePrefill>>
    pending_smart_paste_prefill_provider;
extern const app_core::state::StateProvider<std::optional<app_core::services::SmartPasteProjectPrefill>>
    pending_smart_paste_project_prefill_provider;
extern const app_core::state::StateProvider<std::optional<app_core::services::TypedItemPrefill>>
    pending_typed_item_prefill_provider;
// A custom item read from a paste or a label photo.
extern const app_core::state::StateProvider<std::optional<app_core::services::CustomItemPrefill>>
    pending_custom_item_prefill_provider;

using NewItemPrefill = decltype(SmartPasteOpen::prefill);

// Puts the prefill into its matching pending state.
void apply_pending_prefill(app_core::state::Scope& scope, const NewItemPrefill& prefill);

}  // namespace vault_ui::vault::home
