// How the sync engine seals and opens what it keeps sealed on a remote store
// (the manifest, keyset tags, deletion markers) without knowing where the
// keys come from. Implementations work only while the vault is unlocked.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/secret.hpp"
#include "sync_core/error.hpp"

namespace sync_core {

class SyncSealer {
 public:
  virtual ~SyncSealer() = default;
  // Plain bytes to the sealed bytes stored on the remote.
  virtual SyncResult<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) const = 0;
  // Sealed bytes back to the plain ones, in wiping storage.
  virtual SyncResult<base::SecretBytes> open(std::span<const std::uint8_t> sealed) const = 0;
};

}  // namespace sync_core
