// Publishing the next version of a vault's keyset bundle. A publish never
// starts a bundle afresh while the anchor shows one existed, and never puts
// back an older master password over a newer one another device published.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "sync_core/error.hpp"
#include "sync_core/remote_store.hpp"
#include "sync_core/sealer.hpp"

namespace sync_core {

struct KeysetPublish {
  const RemoteStore& store;  // only get and put are used
  base::Uuid vault_id{};
  base::Uuid device_id{};
  const crypto_core::AccountKeySet& account;
  const crypto_core::VaultKeySlot& keyslot;
  std::filesystem::path vault_folder;  // where the anchor lives
  const SyncSealer& sealer;
  std::int64_t password_changed_at = 0;  // Unix ms; 0 or less: none
  const base::Clock& clock = base::system_clock();
};

// The written bundle_version. `rotated_at` set: this device rotated the
// vault's keys at that time.
SyncResult<std::uint64_t> publish_keyset_bundle(const KeysetPublish& publish, std::optional<std::int64_t> rotated_at);
SyncResult<std::uint64_t> publish_keyset_bundle_rekeyed(const KeysetPublish& publish, std::int64_t rotated_at);
SyncResult<std::uint64_t> publish_keyset_bundle_update(const KeysetPublish& publish);

}  // namespace sync_core
