// How the sync engine seals and opens a vault's sync manifest without
// knowing where the keys come from.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/secret.hpp"
#include "safecore/sync/error.hpp"

namespace safecore::sync {

class ManifestCipher {
 public:
  virtual ~ManifestCipher() = default;
  // Plain manifest bytes to the sealed bytes stored on the remote.
  virtual std::expected<std::vector<std::uint8_t>, SyncError> seal(std::span<const std::uint8_t> plain) const = 0;
  // Sealed bytes back to the plain manifest, in wiping storage.
  virtual std::expected<base::SecretBytes, SyncError> open(std::span<const std::uint8_t> sealed) const = 0;
};

}  // namespace safecore::sync
