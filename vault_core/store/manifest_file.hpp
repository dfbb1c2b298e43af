// The sealed manifest file.
#pragma once

#include <string>

#include "crypto_core/records.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

// The text of "manifest.enc", the sealed manifest as compact JSON, in place
// of what `out` held (its storage reused).
void manifest_file_text(const crypto_core::EncryptedItemBlob& sealed, std::string& out);

// Writes the sealed manifest as compact JSON to "manifest.enc"; gives the bytes written.
VaultResult<std::string> write_manifest_file(const Path& folder, const crypto_core::EncryptedItemBlob& sealed);

}  // namespace vault_core
