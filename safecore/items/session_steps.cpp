#include "safecore/items/session_steps.hpp"

#include <fmt/format.h>

namespace safecore::items {

vault_core::VaultResult<vault_core::ItemMetadata> manifest_entry(const session::Session& session,
                                                                 const base::Uuid& id) {
  // Found through the index's table by id: a copy of the whole manifest made every write cost O(items).
  auto entry = session.manager.listing().find_entry(session.keys, id);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::unexpected(vault_core::VaultError::not_found());
  return std::move(**entry);
}

std::string item_name(std::string_view title, const base::Uuid& id) {
  if (title.empty()) return vault_core::item_subject(id);
  return fmt::format("\"{}\"", title);
}

std::string item_name(const session::Session& session, const base::Uuid& id) {
  if (auto entry = manifest_entry(session, id)) return item_name(entry->title.view(), id);
  return vault_core::item_subject(id);
}

}  // namespace safecore::items
