/*
 * Keeps five JSON records in the vault folder that tell a later round what an earlier one saw,
 * began or left owing. Reads go through read_json_file, where a failure counts as no record, and
 * writes through keep_json_file, which replaces the file whole or removes it when there is nothing
 * to keep. The list of owed rebuilds is the one record changed in place, by reading, editing and
 * writing it back under a process-wide mutex. The attachment digest computed at the end is one of
 * the values that RemoteSeen holds.
 */
#include "sync_core/engine/remote_seen.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "sync_core/engine/files.hpp"
#include "sync_core/manifest/blob_hash_codec.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine {

namespace {

// A missing, unreadable or damaged file reads as none: each of these files
// is a shortcut whose loss costs one full round, never data.
template <class T>
std::optional<T> read_json_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  auto bytes = read_whole_file(path);
  if (!bytes) return std::nullopt;
  auto value = base::json::read<T>(vault_core::as_text(*bytes));
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The file holds `value` whole, or is gone when there is none.
template <class T>
SyncResult<void> keep_json_file(const std::filesystem::path& path, const T* value, base::Durability durability) {
  // Null stands for "nothing to keep": the callers turn an empty list or an empty optional into
  // it. A file that is already missing gives no error.
  if (value == nullptr) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) return std::unexpected(SyncError::io(error.value(), "remove " + path.string()));
    return {};
  }
  std::string text;
  {
    // The inner scope ends the writer before `text` is used, since the text is complete only after
    // the writer is destroyed.
    base::json::Writer writer(text, base::json::Layout::pretty);
    base::json::write(writer, *value);
  }
  return write_atomic(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, durability);
}

}  // namespace

std::optional<RemoteSeen> read_remote_seen(const std::filesystem::path& vault_folder) {
  return read_json_file<RemoteSeen>(vault_folder / remote_seen_file_name);
}

SyncResult<void> write_remote_seen(const std::filesystem::path& vault_folder, const std::optional<RemoteSeen>& seen) {
  // A shortcut lost to a power cut costs one full read of the manifest.
  return keep_json_file(vault_folder / remote_seen_file_name, seen ? &*seen : nullptr, base::Durability::deferred);
}

std::optional<manifest::SyncManifest> read_unconfirmed_base(const std::filesystem::path& vault_folder) {
  return read_json_file<manifest::SyncManifest>(vault_folder / unconfirmed_base_file_name);
}

// Written with synced durability, unlike the shortcut above: the next round may plan against this
// base, so losing it costs more than a repeated read.
SyncResult<void> write_unconfirmed_base(const std::filesystem::path& vault_folder, const manifest::SyncManifest* base) {
  return keep_json_file(vault_folder / unconfirmed_base_file_name, base, base::Durability::synced);
}

std::vector<manifest::SyncManifestItem> read_applied_downloads(const std::filesystem::path& vault_folder) {
  // No file and an empty list are one state: the writer below removes the file for an empty list,
  // and this turns the missing file back into an empty list.
  return read_json_file<std::vector<manifest::SyncManifestItem>>(vault_folder / applied_downloads_file_name)
      .value_or(std::vector<manifest::SyncManifestItem>{});
}

SyncResult<void> write_applied_downloads(const std::filesystem::path& vault_folder,
                                         const std::vector<manifest::SyncManifestItem>& items) {
  return keep_json_file(vault_folder / applied_downloads_file_name, items.empty() ? nullptr : &items,
                        base::Durability::synced);
}

DownloadsBegun read_downloads_begun(const std::filesystem::path& vault_folder) {
  return read_json_file<DownloadsBegun>(vault_folder / downloads_begun_file_name).value_or(DownloadsBegun{});
}

SyncResult<void> write_downloads_begun(const std::filesystem::path& vault_folder, const DownloadsBegun& begun) {
  // The entries alone decide whether a file is kept; ids in `fresh` without entries would not keep
  // it.
  return keep_json_file(vault_folder / downloads_begun_file_name, begun.entries.empty() ? nullptr : &begun,
                        base::Durability::synced);
}

std::vector<base::Uuid> read_rebuild_owed(const std::filesystem::path& vault_folder) {
  return read_json_file<std::vector<base::Uuid>>(vault_folder / rebuild_owed_file_name)
      .value_or(std::vector<base::Uuid>{});
}

namespace {

// A round adds to the record while an unlock's check may take out what it
// rebuilt: each change of the file is read, changed and written whole under it.
std::mutex& rebuild_owed_mutex() {
  // Built on first use, which the language makes thread-safe. The one mutex serves the records of
  // all vault folders.
  static std::mutex mutex;
  return mutex;
}

// The caller must already hold rebuild_owed_mutex, as both callers here do. Locking it again here
// would be an error, since std::mutex is not recursive.
SyncResult<void> keep_rebuild_owed(const std::filesystem::path& vault_folder, std::vector<base::Uuid> ids) {
  // std::unique drops only neighbouring duplicates, so the sort must come first: 3, 1, 3 becomes
  // 1, 3, 3 and then 1, 3.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return keep_json_file(vault_folder / rebuild_owed_file_name, ids.empty() ? nullptr : &ids, base::Durability::synced);
}

}  // namespace

SyncResult<void> add_rebuild_owed(const std::filesystem::path& vault_folder, std::span<const base::Uuid> ids) {
  if (ids.empty()) return {};
  std::lock_guard hold(rebuild_owed_mutex());
  auto owed = read_rebuild_owed(vault_folder);
  const std::size_t before = owed.size();
  std::sort(owed.begin(), owed.end());
  // Only the first `before` entries are sorted, so the search stops there while new ids are
  // appended behind them. The iterators are taken anew each time because push_back may move the
  // storage. With 2, 5 recorded and 5, 7, 7 given, 7 is appended twice and keep_rebuild_owed
  // stores 2, 5, 7.
  for (const auto& id : ids)
    if (!std::binary_search(owed.begin(), owed.begin() + static_cast<std::ptrdiff_t>(before), id)) owed.push_back(id);
  // Nothing new was added, so the synced write is spared.
  if (owed.size() == before) return {};
  return keep_rebuild_owed(vault_folder, std::move(owed));
}

SyncResult<void> drop_rebuild_owed(const std::filesystem::path& vault_folder, std::span<const base::Uuid> done) {
  std::lock_guard hold(rebuild_owed_mutex());
  auto owed = read_rebuild_owed(vault_folder);
  if (owed.empty()) return {};
  // `done` is read-only and may come in any order, so a sorted copy is made for the binary search.
  std::vector<base::Uuid> sorted_done(done.begin(), done.end());
  std::sort(sorted_done.begin(), sorted_done.end());
  const std::size_t before = owed.size();
  // Ids in `done` that are not recorded are ignored: 1, 2, 3 less 3, 9 leaves 1, 2.
  std::erase_if(owed,
                [&](const base::Uuid& id) { return std::binary_search(sorted_done.begin(), sorted_done.end(), id); });
  if (owed.size() == before) return {};
  return keep_rebuild_owed(vault_folder, std::move(owed));
}

manifest::BlobHash local_attachments_digest(const std::filesystem::path& vault_folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing folder sets the error and skips the loop, which gives the same digest as a folder
  // without blobs.
  std::filesystem::directory_iterator it(vault_core::attachments_dir(vault_folder), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.ends_with(".blob")) names.push_back(std::move(name));
  }
  // A directory is listed in no defined order; without the sort the same files could give
  // different digests.
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined.append(name).push_back('\n');
  return manifest::hash_blob({reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size()});
}

}  // namespace sync_core::engine
