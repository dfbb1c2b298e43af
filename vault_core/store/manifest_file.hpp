// The sealed manifest file.
#pragma once

#include <string>

#include "crypto_core/records.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

// Writes the sealed manifest as compact JSON to "manifest.enc"; gives the bytes written.
VaultResult<std::string> write_manifest_file(const Path& folder, const crypto_core::EncryptedItemBlob& sealed);

}  // namespace vault_core
