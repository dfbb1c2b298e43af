// The state-store declarations of pending_prefills.hpp, defined once here.
#include "vault_ui/vault/home/pending_prefills.hpp"

#include "app_core/services/auth_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/item_edit_model.hpp"
#include "vault_ui/vault/project_editor_controller.hpp"

namespace vault_ui::vault::home {

// None is the resting state of all four slots: a take step that reads none leaves its flag false
// and applies nothing.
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

// Each slot is tested on its own, so one editor can take several. The returned flags are the only
// record of what was applied: the clearing and the toasts both work from them, so a step that
// applies a slot must set its flag.
TakenPrefills take_pending_prefills(app_core::state::Scope& scope, app_core::models::ItemKind kind, ItemEditForm& form,
                                    ProjectEditorController* project) {
  using app_core::models::ItemKind;
  TakenPrefills taken;
  // Without a controller there is nowhere to merge the variables, so the project slot is neither
  // read nor flagged and stays pending.
  if (kind == ItemKind::Project && project != nullptr) {
    if (const auto pending = scope.read(pending_smart_paste_project_prefill_provider)) {
      taken.project = true;
      taken.project_variables = project->add_variables_from_env(pending->variables);
    }
  }
  // An account paste fits only these two kinds. Opened for a Project, say, the editor skips it,
  // `account` stays false and the slot keeps its value.
  if (kind == ItemKind::Login || kind == ItemKind::Wifi) {
    if (const auto pending = scope.read(pending_smart_paste_prefill_provider)) {
      taken.account = true;
      taken.url_missing = apply_smart_paste(form, kind, *pending);
    }
  }
  if (kind == ItemKind::CustomItem) {
    // An empty custom prefill counts as not taken, so it touches no form field and is not cleared
    // afterwards.
    if (const auto pending = scope.read(pending_custom_item_prefill_provider); pending && !pending->is_empty()) {
      taken.custom = true;
      apply_custom_item_prefill(form, *pending);
    }
  }
  // The prefill names its own kind, so this test serves every kind. It runs last, on a form the
  // account step may already have filled: a new Login with both slots pending ends with `account`
  // and `typed` both set.
  if (const auto pending = scope.read(pending_typed_item_prefill_provider); pending && pending->kind == kind) {
    taken.typed = true;
    apply_typed_prefill(form, *pending);
  }
  return taken;
}

// Empties just the flagged slots. With only `account` set, a typed prefill meant for another kind
// is still there for the editor of that kind.
void clear_taken_prefills(app_core::state::Scope& scope, const TakenPrefills& taken) {
  if (taken.project)
    scope.set(pending_smart_paste_project_prefill_provider,
              std::optional<app_core::services::SmartPasteProjectPrefill>());
  if (taken.account)
    scope.set(pending_smart_paste_prefill_provider, std::optional<app_core::services::SmartPastePrefill>());
  if (taken.custom)
    scope.set(pending_custom_item_prefill_provider, std::optional<app_core::services::CustomItemPrefill>());
  if (taken.typed)
    scope.set(pending_typed_item_prefill_provider, std::optional<app_core::services::TypedItemPrefill>());
}

// A project with 3 merged variables plus a typed prefill gives two texts, the shared-values one
// first; an account plus a typed prefill gives one, as both share the "filled" text.
std::vector<std::string> taken_prefill_toasts(const app_core::l10n::AppLocalizations& table,
                                              const TakenPrefills& taken) {
  std::vector<std::string> toasts;
  if (taken.project) toasts.push_back(table.project_paste_shared(taken.project_variables));
  if (taken.account || taken.typed) toasts.emplace_back(table.smart_paste_filled());
  return toasts;
}

// Passes every flag as set, whatever was really taken. A new slot needs its flag added here too,
// or its contents would outlive the lock.
void clear_pending_prefills(app_core::state::Scope& scope) {
  clear_taken_prefills(scope, {.project = true, .account = true, .custom = true, .typed = true});
}

// Only the change to locked clears; an unlock leaves the slots alone. The callback holds `scope`
// by reference.
app_core::state::Subscription clear_pending_prefills_on_lock(app_core::state::Scope& scope) {
  return scope.listen(app_core::services::is_unlocked_provider, [&scope](bool, bool unlocked) {
    if (!unlocked) clear_pending_prefills(scope);
  });
}

}  // namespace vault_ui::vault::home
