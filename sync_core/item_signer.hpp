// How the sync engine has an item file it brings down signed before the file
// is in place, without knowing the vault's signing key: the file then never
// stands beside the signature of its earlier bytes. Implementations work only
// while the vault is unlocked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/uuid.hpp"
#include "sync_core/error.hpp"

namespace sync_core {

class ItemSigner {
 public:
  virtual ~ItemSigner() = default;
  // The signature of `bytes` as item `id`'s file; none when the vault keeps
  // no signatures. Bytes that are not an item of the vault fail.
  virtual SyncResult<std::optional<std::vector<std::uint8_t>>> sign_item(const base::Uuid& id,
                                                                         std::span<const std::uint8_t> bytes) const = 0;
};

}  // namespace sync_core
