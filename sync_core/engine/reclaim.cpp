/*
 * Stores the list of blobs that await deletion as a JSON file in the vault folder and reads it
 * back. An empty list is kept as no file, so reading after writing one gives none.
 */
#include "sync_core/engine/reclaim.hpp"

#include <string>

#include "sync_core/engine/files.hpp"
#include "sync_core/manifest/blob_hash_codec.hpp"
#include "vault_core/store/files.hpp"

namespace sync_core::engine {

std::optional<PendingReclaim> read_pending_reclaim(const std::filesystem::path& vault_folder) {
  const auto path = vault_folder / pending_reclaim_file_name;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  auto bytes = read_whole_file(path);
  // A failed read and, below, text that does not parse give the same answer as a missing file.
  if (!bytes) return std::nullopt;
  auto pending = base::json::read<PendingReclaim>(vault_core::as_text(*bytes));
  if (!pending) return std::nullopt;
  return std::move(*pending);
}

SyncResult<void> write_pending_reclaim(const std::filesystem::path& vault_folder, const PendingReclaim& pending) {
  const auto path = vault_folder / pending_reclaim_file_name;
  if (pending.blobs.empty()) {
    std::error_code error;
    // Removing a file that is not there sets no error, so writing an empty list twice succeeds.
    std::filesystem::remove(path, error);
    if (error) return std::unexpected(SyncError::io(error.value(), "remove " + path.string()));
    return {};
  }
  std::string text;
  {
    base::json::Writer writer(text, base::json::Layout::pretty);  // complete once it is gone
    base::json::write(writer, pending);
  }
  return write_atomic(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace sync_core::engine
