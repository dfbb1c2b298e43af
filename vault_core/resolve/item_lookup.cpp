/*
 * Answers whether an item is live from a manifest loaded once, and reads item contents from the
 * vault on request. read_reference combines the two and sorts the outcome into a text, a broken
 * reference, an empty field or a failure.
 */
#include "vault_core/resolve/item_lookup.hpp"

#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/resolve/lookup_field.hpp"

namespace vault_core::resolve {

VaultResult<VaultItems> VaultItems::load(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys) {
  auto manifest = vault.load_manifest(keys);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // Pointers to vault and keys are kept, so both must outlive the returned object.
  return VaultItems(vault, keys, std::move(*manifest));
}

const ItemMetadata* VaultItems::live_entry(const base::Uuid& id) const {
  const ItemMetadata* entry = manifest_.find(id);
  if (entry == nullptr || entry->is_trashed()) return nullptr;
  return entry;
}

VaultResult<ItemPayload> VaultItems::read(const base::Uuid& id) const { return vault_->get_item(*keys_, id); }

VaultResult<RefReading> read_reference(const ItemLookup& items, const RefSource& ref) {
  if (items.live_entry(ref.item_id) == nullptr) return RefReading{RefStatus::broken, {}};
  auto payload = items.read(ref.item_id);
  if (!payload) {
    // The manifest is a snapshot, so an item listed there can be gone by the time it is read.
    if (payload.error().kind() == VaultError::Kind::NotFound) return RefReading{RefStatus::broken, {}};
    return std::unexpected(std::move(payload.error()));
  }
  auto text = field_value_by_name(*payload, ref.field.view());
  if (!text) return RefReading{RefStatus::field_empty, {}};
  return RefReading{RefStatus::value, std::move(*text)};
}

}  // namespace vault_core::resolve
