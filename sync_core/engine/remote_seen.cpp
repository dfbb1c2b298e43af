#include "sync_core/engine/remote_seen.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "sync_core/engine/files.hpp"
#include "sync_core/manifest/blob_hash_codec.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine {

std::optional<RemoteSeen> read_remote_seen(const std::filesystem::path& vault_folder) {
  const auto path = vault_folder / remote_seen_file_name;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  auto bytes = read_whole_file(path);
  if (!bytes) return std::nullopt;
  auto seen = base::json::read<RemoteSeen>(vault_core::as_text(*bytes));
  if (!seen) return std::nullopt;
  return std::move(*seen);
}

SyncResult<void> write_remote_seen(const std::filesystem::path& vault_folder, const std::optional<RemoteSeen>& seen) {
  const auto path = vault_folder / remote_seen_file_name;
  if (!seen) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) return std::unexpected(SyncError::io(error.value(), "remove " + path.string()));
    return {};
  }
  std::string text;
  {
    base::json::Writer writer(text, base::json::Layout::pretty);
    base::json::write(writer, *seen);
  }
  // A shortcut lost to a power cut costs one full read of the manifest.
  return write_atomic(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                      base::Durability::deferred);
}

std::vector<manifest::SyncManifestItem> read_applied_downloads(const std::filesystem::path& vault_folder) {
  const auto path = vault_folder / applied_downloads_file_name;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  auto bytes = read_whole_file(path);
  if (!bytes) return {};
  auto items = base::json::read<std::vector<manifest::SyncManifestItem>>(vault_core::as_text(*bytes));
  if (!items) return {};
  return std::move(*items);
}

SyncResult<void> write_applied_downloads(const std::filesystem::path& vault_folder,
                                         const std::vector<manifest::SyncManifestItem>& items) {
  const auto path = vault_folder / applied_downloads_file_name;
  if (items.empty()) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) return std::unexpected(SyncError::io(error.value(), "remove " + path.string()));
    return {};
  }
  std::string text;
  {
    base::json::Writer writer(text, base::json::Layout::pretty);
    base::json::write(writer, items);
  }
  return write_atomic(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

manifest::BlobHash local_attachments_digest(const std::filesystem::path& vault_folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(vault_core::attachments_dir(vault_folder), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.ends_with(".blob")) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined.append(name).push_back('\n');
  return manifest::hash_blob({reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size()});
}

}  // namespace sync_core::engine
