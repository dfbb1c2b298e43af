/*
 * Converts between the vault layer's records and the API's: a manifest entry becomes a flat
 * summary, and a caller's filter becomes the vault's own. Neither conversion keeps state between
 * calls. Item kinds cross this border as names, written out in the summary and looked up again in
 * the filter.
 */
#include "safecore/items/summary.hpp"

#include "safecore/items/dto_copy.hpp"
#include "watchtower_core/tfa_directory/tfa_directory.hpp"

namespace safecore {

std::string item_kind_name(vault_core::ItemKind kind) { return std::string(vault_core::item_kind_name(kind)); }

api::vault::ItemSummary item_summary(const vault_core::ItemMetadata& entry) {
  using items::dto::copy;
  api::vault::ItemSummary summary;
  summary.id = entry.id.to_string();
  summary.kind = safecore::item_kind_name(entry.item_type);
  copy(summary.title, entry.title);
  copy(summary.subtitle, entry.subtitle);
  summary.favorite = entry.favorite;
  summary.watchtower_ignored = entry.watchtower_ignored;
  summary.ai_readable = entry.ai_readable;
  summary.ai_use_only = entry.ai_use_only;
  copy(summary.tags, entry.tags);
  summary.created_at = entry.created_at;
  summary.updated_at = entry.updated_at;
  summary.last_used_at = entry.last_used_at;
  summary.archived_at = entry.archived_at;
  summary.deleted_at = entry.deleted_at;
  summary.version = entry.version;
  copy(summary.host, entry.host);
  // The test for a host must stay on the left: it guards the dereference, and an entry without a
  // host gets false with no lookup.
  summary.supports_two_factor = entry.host && watchtower_core::tfa_directory::lookup_host(entry.host->view());
  summary.reminder_due_at = entry.reminder_due_at;
  summary.reminder_lead_days = entry.reminder_lead_days;
  return summary;
}

std::expected<vault_core::manager::ItemListFilter, FfiError> convert_item_filter(const api::vault::ItemFilter& filter) {
  vault_core::manager::ItemListFilter converted;
  if (filter.kind) {
    const auto kind = vault_core::item_kind_from_name(*filter.kind);
    // An unknown name fails the whole conversion; leaving kinds unset instead would drop the
    // restriction the caller asked for.
    if (!kind) return std::unexpected(FfiError::InvalidInput{"unknown item_type: " + *filter.kind});
    converted.kinds = std::vector<vault_core::ItemKind>{*kind};
  }
  if (filter.tag) converted.tag = vault_core::Text(*filter.tag);
  converted.include_archived = filter.include_archived;
  converted.include_trashed = filter.include_trashed;
  converted.favorites_only = filter.favorites_only;
  return converted;
}

}  // namespace safecore
