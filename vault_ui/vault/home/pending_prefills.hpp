// The prefills a new item's editor takes when it opens: set by the
// new-item flow (smart paste, a label photo) just before the editor of
// that kind opens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_core/services/dot_env.hpp"
#include "app_core/services/smart_paste.hpp"
#include "app_core/services/smart_paste_typed.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/vault/smart_paste_flow.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::vault {
struct ItemEditForm;
class ProjectEditorController;
}  // namespace vault_ui::vault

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

// What a new item's editor took from the pending slots when it opened.
struct TakenPrefills {
  bool project = false;
  bool account = false;
  bool custom = false;
  bool typed = false;
  int project_variables = 0;          // merged into the project's shared values
  std::optional<bool> url_missing{};  // set by an account for a login

  bool any() const noexcept { return project || account || custom || typed; }
};

// Applies the slots that fit a new item of `kind` to its form (and a new
// project's controller), in the fixed order: project, account, custom
// item, typed item. A typed prefill of another kind stays pending; slots
// are read, not cleared: the editor clears what it took after its first frame.
TakenPrefills take_pending_prefills(app_core::state::Scope& scope, app_core::models::ItemKind kind, ItemEditForm& form,
                                    ProjectEditorController* project);
void clear_taken_prefills(app_core::state::Scope& scope, const TakenPrefills& taken);
// The toasts after the first frame, in order (the "filled" one once).
std::vector<std::string> taken_prefill_toasts(const app_core::l10n::AppLocalizations& table,
                                              const TakenPrefills& taken);

// A prefill can hold a password or a card number: every slot empties when
// the vault locks. Keep the subscription as long as the scope.
app_core::state::Subscription clear_pending_prefills_on_lock(app_core::state::Scope& scope);
void clear_pending_prefills(app_core::state::Scope& scope);

}  // namespace vault_ui::vault::home
