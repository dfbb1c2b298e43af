// The copies a sync round leaves in a vault folder for the vault to take
// in: conflict copies ("conflicts" / id / n + ".item") and superseded ones
// ("superseded" / id / n + ".item"), listed, read, discarded, merged into
// their item or absorbed into its history. A view of one vault handle
// (VaultManager::sync_staging()), used while the handle lives.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/manager/item_history.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

class VaultManager;

class SyncStaging {
 public:
  using VaultKeys = crypto_core::VaultKeys;

  explicit SyncStaging(const VaultManager& vault) noexcept;

  VaultResult<std::vector<base::Uuid>> list_items_with_conflicts() const;
  VaultResult<std::vector<std::uint32_t>> list_conflict_versions(const base::Uuid& id) const;
  VaultResult<DecryptedItem> read_conflict_copy(const VaultKeys& keys, const base::Uuid& id,
                                                std::uint32_t number) const;
  VaultResult<void> discard_conflict_copy(const base::Uuid& id, std::uint32_t number) const;
  // Moves the item's staging copies that open with the keys into its
  // history; gives how many history copies were added. Re-running after a
  // failure finishes the work without adding copies twice.
  VaultResult<std::uint32_t> absorb_item_staging(const VaultKeys& keys, const base::Uuid& id) const;
  VaultResult<std::uint32_t> absorb_sync_staging(const VaultKeys& keys) const;
  // Folds the changes of conflict copy `number` into the current item, with
  // the sync-base record as the common ancestor; true when a merged version
  // was stored.
  VaultResult<bool> auto_merge_conflict(const VaultKeys& keys, const base::Uuid& id,
                                        std::span<const std::uint8_t> base_record, std::uint32_t number) const;

 private:
  const VaultManager& vault_;
  const Path& root_;
};

}  // namespace vault_core::manager
