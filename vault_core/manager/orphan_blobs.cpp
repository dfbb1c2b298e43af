#include "vault_core/manager/orphan_blobs.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core::manager {

namespace {

namespace fs = std::filesystem;
using FileTime = fs::file_time_type;

Path blob_sweep_path(const Path& root) { return attachments_dir(root) / blob_sweep_file_name; }

// A missing or unreadable note: nothing was judged yet.
FileTime judged_before(const Path& root) {
  auto bytes = read_file(blob_sweep_path(root));
  if (!bytes) return FileTime::min();
  const std::string_view text = as_text(*bytes);
  FileTime::rep count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size()) return FileTime::min();
  return FileTime(FileTime::duration(count));
}

// Where item records lie.
constexpr std::string_view record_folders[] = {"items", "trash", "history", "conflicts", "superseded", "sync-base"};

struct RecordFile {
  FileTime written;
  Path path;
};

// Every record file of the vault, the newest first: the record that refers
// to a new attachment file is most often written just after it, so the
// sweep after an attach reads a few records, not all.
VaultResult<std::vector<RecordFile>> record_files(const Path& root) {
  std::vector<RecordFile> files;
  for (std::string_view name : record_folders) {
    const Path folder = root / name;
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().extension() != item_suffix) continue;
      // A record that cannot be looked at may refer to anything: the sweep ends.
      const bool regular = it->is_regular_file(error);
      if (error) break;
      if (!regular) continue;
      const FileTime written = it->last_write_time(error);
      if (error) break;
      files.push_back({written, it->path()});
    }
    if (error) return std::unexpected(listing_error(folder, error));
  }
  std::sort(files.begin(), files.end(), [](const RecordFile& a, const RecordFile& b) { return a.written > b.written; });
  return files;
}

// Drops from `candidates` every id the record refers to.
VaultResult<void> drop_referenced(const Path& path, const crypto_core::VaultKeys& keys,
                                  std::set<base::Uuid>& candidates) {
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto record = ItemRecord::deserialize(std::span<const std::uint8_t>(*bytes));
  if (!record) return std::unexpected(VaultError::serialization(record.error()).about(path.string()));
  auto payload = decrypt_item_record(*record, keys);
  if (!payload) return std::unexpected(payload.error());
  for (const auto& ref : payload->attachments) candidates.erase(ref.id);
  return {};
}

}  // namespace

VaultResult<std::uint32_t> remove_orphaned_blobs(const Path& root, const crypto_core::VaultKeys& keys,
                                                 FileTime written_before, const std::function<bool()>& stop_requested) {
  const Path folder = attachments_dir(root);
  std::error_code error;
  if (!fs::is_directory(folder, error)) return 0u;
  const FileTime judged = judged_before(root);
  std::set<base::Uuid> candidates;
  fs::directory_iterator it(folder, error);
  if (error) return std::unexpected(listing_error(folder, error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(listing_error(folder, error));
    const Path& path = it->path();
    if (path.extension() != ".blob") continue;
    const auto id = base::parse_uuid(path.stem().string());
    if (!id) continue;
    std::error_code timed;
    const FileTime written = it->last_write_time(timed);
    if (timed || written >= written_before || written < judged) continue;
    candidates.insert(*id);
  }
  // Nothing new since the last sweep: no record is read, nothing written.
  if (candidates.empty()) return 0u;

  auto records = record_files(root);
  if (!records) return std::unexpected(records.error());
  for (const RecordFile& file : *records) {
    if (candidates.empty()) break;
    if (stop_requested && stop_requested()) return 0u;
    if (auto dropped = drop_referenced(file.path, keys, candidates); !dropped) return std::unexpected(dropped.error());
  }
  std::uint32_t removed = 0;
  for (const auto& id : candidates) {
    if (auto gone = remove_file(attachment_blob_path(root, id)); !gone) return std::unexpected(gone.error());
    ++removed;
  }
  // The removals stand before the note says they were judged: a power cut
  // between the two only has the next sweep judge them again.
  if (removed > 0)
    if (auto synced = base::sync_directory(folder); !synced) return std::unexpected(VaultError::io(synced.error()));
  const std::string note = std::to_string(written_before.time_since_epoch().count());
  if (auto noted = write_file_atomic(blob_sweep_path(root), note); !noted) return std::unexpected(noted.error());
  return removed;
}

}  // namespace vault_core::manager
