/*
 * Parks one unsaved editor form in a state slot and hands it back once. Holding a draft fills the
 * slot and replaces any earlier one; reopening only sets the provider that opens the editor;
 * taking a matching draft empties the slot.
 */
#include "vault_ui/vault/held_editor_draft.hpp"

#include <utility>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"

namespace vault_ui::vault {

namespace svc = app_core::services;

const app_core::state::StateProvider<std::shared_ptr<const HeldEditorDraft>> held_editor_draft_provider(
    "heldEditorDraftProvider", [](app_core::state::Watch&) { return std::shared_ptr<const HeldEditorDraft>(); });

namespace {

// Empty when the current vault id has no data; callers treat that as unknown, not as a mismatch.
std::string held_draft_current_vault(app_core::state::Scope& scope) {
  const auto current = scope.read(svc::current_vault_id_provider);
  return current.data() != nullptr ? *current.data() : std::string();
}

}  // namespace

void hold_editor_draft(app_core::state::Scope& scope, HeldEditorDraft draft) {
  if (draft.vault_id.empty()) draft.vault_id = held_draft_current_vault(scope);
  scope.set(held_editor_draft_provider,
            std::shared_ptr<const HeldEditorDraft>(std::make_shared<HeldEditorDraft>(std::move(draft))));
}

void reopen_held_editor_draft(app_core::state::Scope& scope) {
  const auto held = scope.read(held_editor_draft_provider);
  if (!held || !scope.read(svc::is_unlocked_provider)) return;
  const std::string current = held_draft_current_vault(scope);
  // Dropped only when both ids are known and differ; an empty id on either side lets the draft
  // reopen.
  if (!held->vault_id.empty() && !current.empty() && held->vault_id != current) {
    scope.set(held_editor_draft_provider, std::shared_ptr<const HeldEditorDraft>());
    return;
  }
  if (held->item_id) {
    scope.set(svc::editing_item_id_provider, held->item_id);
  } else {
    scope.set(svc::creating_new_item_kind_provider, std::optional<app_core::models::ItemKind>(held->kind));
  }
}

std::optional<ItemEditModel> take_held_editor_draft(app_core::state::Scope& scope,
                                                    const std::optional<std::string>& item_id,
                                                    app_core::models::ItemKind kind) {
  const auto held = scope.read(held_editor_draft_provider);
  // For an existing item the id alone decides; for a new one both ids are nullopt, so the kind
  // must match too.
  if (!held || held->item_id != item_id || (!item_id && held->kind != kind)) return std::nullopt;
  std::optional<ItemEditModel> model(held->model);
  scope.set(held_editor_draft_provider, std::shared_ptr<const HeldEditorDraft>());
  return model;
}

}  // namespace vault_ui::vault
