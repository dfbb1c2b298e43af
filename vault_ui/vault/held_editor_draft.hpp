// The editor's unsaved changes across a lock: an editor that closes because
// the vault locked (the lock shortcut, auto-lock, the tray, the session)
// leaves its form here, and the next unlock of the same vault opens the
// editor again with it. Nothing of it shows while locked; it lives in
// memory only and goes with the program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app_core/models/item_kind.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/vault/item_edit_model.hpp"

namespace vault_ui::vault {

struct HeldEditorDraft {
  std::optional<std::string> item_id{};  // none: a new item
  app_core::models::ItemKind kind = app_core::models::ItemKind::Login;
  // The vault it belongs to; empty when it was not known at the lock.
  std::string vault_id{};
  ItemEditModel model;
};

extern const app_core::state::StateProvider<std::shared_ptr<const HeldEditorDraft>> held_editor_draft_provider;

// Keeps the form of an editor that closes while the vault is locked.
void hold_editor_draft(app_core::state::Scope& scope, HeldEditorDraft draft);

// After an unlock: opens the held draft's editor in the vault home (the
// editor takes the draft when it is made), or drops a draft of another vault.
void reopen_held_editor_draft(app_core::state::Scope& scope);

// The held draft for an editor opening on `item_id` (or a new item of
// `kind`), taken out of its slot; none when the draft is for another.
std::optional<ItemEditModel> take_held_editor_draft(app_core::state::Scope& scope,
                                                    const std::optional<std::string>& item_id,
                                                    app_core::models::ItemKind kind);

}  // namespace vault_ui::vault
