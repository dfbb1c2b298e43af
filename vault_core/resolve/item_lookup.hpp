// What resolving a project needs to know about the other items of its vault:
// which are live (listed and not in the trash), and the content of one of them.
#pragma once

#include <optional>
#include <utility>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/types/project_body.hpp"

namespace vault_core::manager {
class VaultManager;
}

namespace vault_core::resolve {

class ItemLookup {
 public:
  virtual ~ItemLookup() = default;
  // The listing entry of an item that is in the vault and not in the trash.
  virtual const ItemMetadata* live_entry(const base::Uuid& id) const = 0;
  // The item's content; NotFound when it is gone.
  virtual VaultResult<ItemPayload> read(const base::Uuid& id) const = 0;
};

// The items of an open vault, through its manifest (loaded once) and its
// item files.
class VaultItems final : public ItemLookup {
 public:
  static VaultResult<VaultItems> load(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys);

  const ItemMetadata* live_entry(const base::Uuid& id) const override;
  VaultResult<ItemPayload> read(const base::Uuid& id) const override;

 private:
  VaultItems(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys, ManifestPayload manifest)
      : vault_(&vault), keys_(&keys), manifest_(std::move(manifest)) {}

  const manager::VaultManager* vault_;
  const crypto_core::VaultKeys* keys_;
  ManifestPayload manifest_;
};

// What a reference to another item's field gives now.
enum class RefStatus {
  value,        // the field's text
  broken,       // the item is not in the vault, or is in the trash
  field_empty,  // the item has no such field, or it is empty
};

struct RefReading {
  RefStatus status = RefStatus::broken;
  Text text{};  // the field's text when status is value
};

// Reads the referenced field. Failures other than the item's absence are
// returned: they say nothing about the reference itself.
VaultResult<RefReading> read_reference(const ItemLookup& items, const RefSource& ref);

}  // namespace vault_core::resolve
