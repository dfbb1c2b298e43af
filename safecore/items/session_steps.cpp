#include "safecore/items/session_steps.hpp"

namespace safecore::items {

vault_core::VaultResult<vault_core::ItemMetadata> manifest_entry(const session::Session& session,
                                                                 const base::Uuid& id) {
  auto manifest = session.manager.load_manifest(session.keys);
  if (!manifest) return std::unexpected(manifest.error());
  const vault_core::ItemMetadata* entry = manifest->find(id);
  if (entry == nullptr) return std::unexpected(vault_core::VaultError::not_found());
  return *entry;
}

}  // namespace safecore::items
