// One vault's staged copy under new keys: re-encrypted beside the live folder
// and checked, so the live folder stays untouched until the rotation commits.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::api::rotation {

struct StagedVaultKeys {
  const crypto_core::VaultKeySlot& slot;  // the new slot
  const crypto_core::VaultKeys& old_keys;
  const crypto_core::VaultKeys& new_keys;
};

// Stages `live` as `staged`: items, history, attachments, the sealed side
// files and the identity secret re-encrypted, the new key slot, every other
// file hard-linked ("lan-share" comes out empty, and the copy looks never
// synced); then checks
// that everything opens with the new keys. Gives the item records and
// attachment blobs re-encrypted. I/O and vault errors converted.
std::expected<std::uint64_t, FfiError> stage_vault(const std::filesystem::path& live,
                                                   const std::filesystem::path& staged, const StagedVaultKeys& keys);

}  // namespace safecore::api::rotation
