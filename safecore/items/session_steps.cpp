#include "safecore/items/session_steps.hpp"

namespace safecore::items {

vault_core::VaultResult<vault_core::ItemMetadata> manifest_entry(const session::Session& session,
                                                                 const base::Uuid& id) {
  // Found through the index's table by id: a copy of the whole manifest made every write cost O(items).
  auto entry = session.manager.find_entry(session.keys, id);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::unexpected(vault_core::VaultError::not_found());
  return std::move(**entry);
}

}  // namespace safecore::items
