// The sealed manifest file.
#pragma once

#include <string>

#include "base/file_identity.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

// Writes the sealed manifest as compact JSON to "manifest.enc"; gives the bytes written.
VaultResult<std::string> write_manifest_file(const Path& folder, const crypto_core::EncryptedItemBlob& sealed);

struct WrittenManifest {
  std::string bytes;
  base::FileIdentity identity;
};
// As write_manifest_file, with the identity of the file written.
VaultResult<WrittenManifest> write_manifest_file_identified(const Path& folder,
                                                            const crypto_core::EncryptedItemBlob& sealed);

}  // namespace vault_core
