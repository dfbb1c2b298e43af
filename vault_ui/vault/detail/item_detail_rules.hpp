// What the detail pane decides before it draws: which record of the item it
// shows, where the security assessment and the notes go, and which key its
// site icon is looked up by.
#pragma once

#include <optional>
#include <string>

#include "app_core/models/vault_item.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault::detail {

// The fetched detail when it is the item of `id`, with the list entry's
// (latest) security flags; else the list entry; null when neither.
app_core::models::VaultItemPtr shown_item(const std::string& id, const app_core::models::VaultItemPtr& listed,
                                          const app_core::models::VaultItemPtr& fetched);

enum class AssessmentPlacement { none, compact_under_header, full_after_fields };
AssessmentPlacement assessment_placement(const std::optional<logic::SecurityAssessment>& assessment) noexcept;

enum class NotesPlacement { none, above_fields, below_fields };
NotesPlacement notes_placement(const app_core::models::VaultItem& item);

// The first URL, else the primary host; none when both are absent or empty.
std::optional<std::string> favicon_key(const app_core::models::VaultItem& item);

}  // namespace vault_ui::vault::detail
