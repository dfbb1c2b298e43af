#include "vault_core/store/manifest_file.hpp"

#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

void manifest_file_text(const crypto_core::EncryptedItemBlob& sealed, std::string& out) {
  out.clear();
  base::json::Writer writer(out, base::json::Layout::compact);
  base::json::write(writer, sealed);
}

VaultResult<std::string> write_manifest_file(const Path& folder, const crypto_core::EncryptedItemBlob& sealed) {
  std::string bytes = record_to_compact(sealed);
  if (auto written = write_file_atomic(manifest_path(folder), bytes); !written) return std::unexpected(written.error());
  return bytes;
}

}  // namespace vault_core
