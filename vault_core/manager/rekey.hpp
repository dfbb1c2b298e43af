// Re-encrypting a whole vault folder from its old keys to new ones, with a
// new signing key, and checking the result. The rekey rewrites a folder in
// place (or stages a new one beside it) and never rolls back, so callers run
// it on a copy and swap that in only after verify_rekeyed_vault passed. Its writes are not flushed one by
// one: the caller makes the copy durable (base::sync_file_system) before the
// swap is committed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

struct RekeyReport {
  std::uint64_t items = 0;         // ".item" files re-sealed
  std::uint64_t attachments = 0;   // ".blob" files re-sealed
  std::uint64_t sealed_files = 0;  // the manifest, the AI access log and the caller's files
  std::uint64_t signatures = 0;    // ".sig" files rewritten
  friend bool operator==(const RekeyReport&, const RekeyReport&) = default;
};

// A further sealed file of the vault: its name relative to the folder and the
// 16-byte id it is sealed under.
struct SealedVaultFile {
  Path name;
  crypto_core::RawId seal_id{};
};

// Every regular file below the folder whose name's part after its last dot
// is exactly `extension`, sorted by path. Links to folders are not followed.
VaultResult<std::vector<Path>> collect_files_with_extension(const Path& folder, std::string_view extension);

// Opens under the old keys and seals again under the new ones (a new item
// key and nonce), with the same id.
VaultResult<crypto_core::EncryptedItemBlob> reseal_blob(const crypto_core::VaultKeys& old_keys,
                                                        const crypto_core::EncryptedItemBlob& blob,
                                                        const crypto_core::RawId& id,
                                                        const crypto_core::VaultKeys& new_keys);

// Rewrites the ".sig" beside a rewritten file of a staging copy (in place,
// unsynced), when signing is on and one is there.
VaultResult<void> resign_rewritten_file(const crypto_core::SigningKey* signing_key, const Path& data_file,
                                        std::span<const std::uint8_t> bytes, RekeyReport& report);

}  // namespace vault_core

namespace vault_core::manager {

VaultResult<RekeyReport> rekey_vault(const Path& folder, const crypto_core::VaultKeys& old_keys,
                                     const crypto_core::VaultKeys& new_keys,
                                     std::span<const SealedVaultFile> caller_files);

// As rekey_vault, but reads `live` and makes the new folder `staged` (its
// parent must exist): the re-sealed files, the new signatures and vault
// document, and hard links to every other file (copies where the file system
// has none). `live` is left as it is; entries named by `left_out` (relative
// to `live`, never ones the rekey rewrites) and the sync base are not staged.
VaultResult<RekeyReport> rekey_vault_into(const Path& live, const Path& staged, const crypto_core::VaultKeys& old_keys,
                                          const crypto_core::VaultKeys& new_keys,
                                          std::span<const SealedVaultFile> caller_files,
                                          std::span<const Path> left_out);

// Reads only: the manifest, every listed item (signature and content) and
// every attachment must open with the new keys.
VaultResult<void> verify_rekeyed_vault(const Path& folder, const crypto_core::VaultKeys& new_keys);

}  // namespace vault_core::manager
