/*
 * Reads and writes a vault folder's meta file as a JSON record; a failed read loses its reason,
 * while a failed write reports it.
 */
#include "safecore/vaults/meta.hpp"

#include <system_error>

#include "safecore/files.hpp"
#include "safecore/json_files.hpp"

namespace safecore::vaults {

std::optional<VaultMeta> read_vault_meta(const std::filesystem::path& vault_folder) {
  auto text = read_file(vault_folder / vault_meta_file_name);
  if (!text) return std::nullopt;
  auto meta = base::json::read<VaultMeta>(*text);
  if (!meta) return std::nullopt;
  return std::move(*meta);
}

std::expected<void, FfiError> write_vault_meta(const std::filesystem::path& vault_folder, const VaultMeta& meta) {
  std::error_code error;
  // A folder that already exists is no error here, so rewriting the file takes the same path as
  // the first write.
  std::filesystem::create_directories(vault_folder, error);
  if (error)
    return std::unexpected(
        FfiError::from_io_error(base::IoError::from_error_code(error, "create folder " + vault_folder.string())));
  return write_json_file(vault_folder / vault_meta_file_name, meta, base::json::Layout::pretty);
}

}  // namespace safecore::vaults
