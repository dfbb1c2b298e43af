#include "vault_core/store/manifest_file.hpp"

#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

VaultResult<std::string> write_manifest_file(const Path& folder, const crypto_core::EncryptedItemBlob& sealed) {
  std::string bytes = record_to_compact(sealed);
  if (auto written = write_file_atomic(manifest_path(folder), bytes); !written) return std::unexpected(written.error());
  return bytes;
}

VaultResult<WrittenManifest> write_manifest_file_identified(const Path& folder,
                                                            const crypto_core::EncryptedItemBlob& sealed) {
  WrittenManifest written{record_to_compact(sealed), {}};
  auto identity = write_file_atomic_identified(manifest_path(folder), as_bytes(written.bytes));
  if (!identity) return std::unexpected(identity.error());
  written.identity = *identity;
  return written;
}

}  // namespace vault_core
