/*
 * Decides what the detail pane shows and where, as plain functions of their arguments with no
 * shared state. A missing record, assessment, note or key comes back as null, none or an empty
 * optional, so callers must handle that case.
 */
#include "vault_ui/vault/detail/item_detail_rules.hpp"

namespace vault_ui::vault::detail {

namespace models = app_core::models;

models::VaultItemPtr shown_item(const std::string& id, const models::VaultItemPtr& listed,
                                const models::VaultItemPtr& fetched) {
  // A fetch that arrives for a previously selected item has another id and gives way to the list
  // entry.
  if (!fetched || fetched->id != id) return listed;
  if (!listed) return fetched;
  // Works on a copy, so the shared fetched record keeps its own flags.
  models::VaultItem merged = *fetched;
  merged.flags = listed->flags;
  return models::share(std::move(merged));
}

AssessmentPlacement assessment_placement(const std::optional<logic::SecurityAssessment>& assessment) noexcept {
  if (!assessment) return AssessmentPlacement::none;
  const bool alarming =
      assessment->tone == design_system::HintTone::danger || assessment->tone == design_system::HintTone::warning;
  return alarming ? AssessmentPlacement::compact_under_header : AssessmentPlacement::full_after_fields;
}

NotesPlacement notes_placement(const models::VaultItem& item) {
  // Notes that trim to nothing count as absent.
  if (!item.notes || models::trim_text(*item.notes).empty()) return NotesPlacement::none;
  return item.kind == models::ItemKind::SecureNote ? NotesPlacement::above_fields : NotesPlacement::below_fields;
}

std::optional<std::string> favicon_key(const models::VaultItem& item) {
  if (!item.urls.empty() && !item.urls.front().empty()) return item.urls.front();
  if (item.host && !item.host->empty()) return *item.host;
  return std::nullopt;
}

}  // namespace vault_ui::vault::detail
