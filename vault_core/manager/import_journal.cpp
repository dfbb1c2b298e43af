/*
 * Keeps a file in the vault's root that names the items and attachments of a running import, so
 * that an import cut short can be undone. An id must be on disk in the journal before any file of
 * that id is written; next_id sees to this for items, while callers of note and note_blobs keep
 * the order themselves. Calling end removes the journal once the import stands or has been undone.
 * Otherwise take_back_unfinished_import reads it, deletes what it names, drops the manifest
 * entries and removes the journal last, so it can be repeated after a stop.
 */
#include "vault_core/manager/import_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/fd_write.hpp"
#include "base/io_fault.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

namespace {

VaultError journal_failure(std::string_view what, const Path& path, int error) {
  return VaultError::io(fmt::format("{} {}: {}", what, path.string(), std::generic_category().message(error)), error);
}

// A file's creation or removal is sure to outlast a power loss only once its folder is flushed
// too.
VaultResult<void> sync_folder(const Path& root) {
  if (auto synced = base::sync_directory(root); !synced) return std::unexpected(VaultError::io(synced.error()));
  return {};
}

// What the line of an attachment starts with; an item's line is its id alone.
constexpr std::string_view blob_tag = "blob ";

// The ids of the journal's whole lines, of items or (`blobs`) of
// attachments; a line cut short by a stop names nothing whose files were begun.
std::vector<base::Uuid> journal_ids(std::string_view text, bool blobs = false) {
  std::vector<base::Uuid> ids;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(at, end - at);
    // Moved on before the line is judged, so a line skipped below still brings the loop forward.
    at = end + 1;
    // Keeps only the kind asked for. The two cannot be confused, as an id in text form never
    // begins with the tag: "l" is no hexadecimal digit.
    if (line.starts_with(blob_tag) != blobs) continue;
    if (blobs) line.remove_prefix(blob_tag.size());
    if (auto id = base::parse_uuid(line)) ids.push_back(*id);
  }
  return ids;
}

std::string journal_lines(std::span<const base::Uuid> ids, std::string_view tag) {
  std::string lines;
  // An id takes 36 characters and its line end one more, so two attachments with the
  // five-character tag need 2 * (37 + 5) = 84 bytes.
  lines.reserve(ids.size() * (37 + tag.size()));
  for (const base::Uuid& id : ids) {
    lines += tag;
    lines += id.to_string();
    lines += '\n';
  }
  return lines;
}

// A file already gone counts as removed, which lets a take-back that was stopped run again over
// the same ids.
VaultResult<void> remove_if_present(const Path& path) {
  auto removed = remove_file(path);
  if (!removed && removed.error().kind() != VaultError::Kind::NotFound) return removed;
  return {};
}

}  // namespace

// An error after the file was created leaves an empty journal behind. That does no harm: it names
// no ids, and the next take-back removes it.
VaultResult<ImportJournal> ImportJournal::begin(const Path& root) {
  const Path path = root / import_journal_file_name;
  if (base::io_fault::should_fail())
    return std::unexpected(journal_failure("create", path, base::io_fault::injected_errno()));
  // Truncation discards the ids of any earlier journal, so that import must be taken back first,
  // as journaled_import does. O_NOFOLLOW refuses a symbolic link in the journal's place.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
  if (fd < 0) return std::unexpected(journal_failure("create", path, errno));
  // From here the object owns the descriptor, so the early returns below close it.
  ImportJournal journal(path, fd);
  if (::fsync(fd) != 0) return std::unexpected(journal_failure("flush", path, errno));
  if (auto synced = sync_folder(root); !synced) return std::unexpected(synced.error());
  return journal;
}

// The source is left with -1, so its destructor does not close the descriptor now held here. The
// stock of ids is not carried over; begin returns the journal before any are drawn.
ImportJournal::ImportJournal(ImportJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

// Closes the file but leaves it in place: a journal dropped without end still names its ids for
// the next take-back.
ImportJournal::~ImportJournal() {
  if (fd_ >= 0) ::close(fd_);
}

// Must have succeeded before the first of these attachments is stored, or a stop could leave a
// file that no journal names.
VaultResult<void> ImportJournal::note_blobs(std::span<const base::Uuid> ids) {
  return append(journal_lines(ids, blob_tag));
}

VaultResult<void> ImportJournal::note(std::span<const base::Uuid> ids) { return append(journal_lines(ids, "")); }

// Success means the lines are on disk, not merely written; the order of journal first and files
// second rests on this. An empty list costs no flush.
VaultResult<void> ImportJournal::append(const std::string& lines) {
  if (lines.empty()) return {};
  if (base::io_fault::should_fail())
    return std::unexpected(journal_failure("write", path_, base::io_fault::injected_errno()));
  if (!base::write_all_to_fd(fd_, as_bytes(lines))) return std::unexpected(journal_failure("write", path_, errno));
  if (::fdatasync(fd_) != 0) return std::unexpected(journal_failure("flush", path_, errno));
  return {};
}

// Ids are drawn and noted a stock at a time, so one flush serves many items. Those left unused do
// no harm, as a take-back finds no file for them and does not count them.
VaultResult<base::Uuid> ImportJournal::next_id() {
  if (taken_ == stock_.size()) {
    std::vector<base::Uuid> drawn;
    drawn.reserve(id_stock);
    for (std::size_t i = 0; i < id_stock; ++i) {
      auto id = base::generate_uuid_v7();
      if (!id) return std::unexpected(random_failure(id.error()));
      drawn.push_back(*id);
    }
    // Noted before they enter the stock: if this fails, the old stock stays used up, no unnoted id
    // is handed out, and the next call draws afresh.
    if (auto noted = note(drawn); !noted) return std::unexpected(noted.error());
    stock_ = std::move(drawn);
    taken_ = 0;
  }
  return stock_[taken_++];
}

VaultResult<ItemRecord> create_journaled(const VaultManager& vault, const VaultKeys& keys, ImportJournal* journal,
                                         ItemPayload payload) {
  // Without a journal the item is created the ordinary way, and a take-back will not know of it.
  if (journal == nullptr) return vault.edits().create_item(keys, std::move(payload));
  auto id = journal->next_id();
  if (!id) {
    // A full disk refuses the running batch, as for the item's own files.
    VaultManager::ChangeScope scope(vault);
    (void)scope.changes().note_outcome(std::unexpected(id.error()));
    scope.keep();
    return std::unexpected(id.error());
  }
  return vault.edits().create_item_with_id(keys, *id, std::move(payload));
}

// To be called only when the import stands or has been undone, since afterwards nothing names its
// items. A second call finds no descriptor and no file, and succeeds as well.
VaultResult<void> ImportJournal::end() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (auto removed = remove_if_present(path_); !removed) return removed;
  // Without this flush the journal could reappear after a power loss, and the next take-back would
  // delete the items of a finished import.
  return sync_folder(path_.parent_path());
}

// Gives no number when there was no journal, and otherwise how many items were taken back, which
// may be 0.
VaultResult<std::optional<std::uint32_t>> take_back_unfinished_import(const VaultManager& vault,
                                                                      const VaultKeys& keys) {
  const Path root = vault.root();
  const Path path = root / import_journal_file_name;
  std::string text;
  if (auto read = read_file_into(path, text); !read) {
    if (read.error().kind() == VaultError::Kind::NotFound) return std::optional<std::uint32_t>();
    return std::unexpected(read.error());
  }
  std::vector<base::Uuid> ids = journal_ids(text);
  // The binary search over the manifest's entries below needs the ids in order.
  std::sort(ids.begin(), ids.end());
  std::uint32_t taken = 0;
  for (const base::Uuid& id : ids) {
    // Looked up before the removal, so that ids drawn but never used are not counted.
    const bool had_file = path_exists(item_path(root, id));
    // The item file first: a stop between the two leaves a lone signature,
    // which the upkeep removes.
    if (auto gone = remove_if_present(item_path(root, id)); !gone) return std::unexpected(gone.error());
    if (auto gone = remove_if_present(item_sig_path(root, id)); !gone) return std::unexpected(gone.error());
    // What an import's later changes of the item made (an attachment's history copy).
    for (const Path& folder : {item_history_dir(root, id), item_conflicts_dir(root, id), item_superseded_dir(root, id)})
      if (auto gone = remove_folder_if_present(folder); !gone) return std::unexpected(gone.error());
    if (had_file) ++taken;
  }
  // A failed flush matters only if the folder exists; a vault without one has no removals to make
  // lasting.
  if (auto synced = sync_folder(items_dir(root)); !synced && path_exists(items_dir(root)))
    return std::unexpected(synced.error());
  // The attachments a restore stored: no item of the vault refers to them.
  const std::vector<base::Uuid> blobs = journal_ids(text, true);
  for (const base::Uuid& id : blobs)
    if (auto gone = remove_if_present(attachment_blob_path(root, id)); !gone) return std::unexpected(gone.error());
  if (!blobs.empty())
    if (auto synced = sync_folder(attachments_dir(root)); !synced && path_exists(attachments_dir(root)))
      return std::unexpected(synced.error());
  const auto journaled = [&](const ItemMetadata& entry) {
    return std::binary_search(ids.begin(), ids.end(), entry.id);
  };
  auto manifest = vault.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  const auto listed =
      static_cast<std::uint32_t>(std::count_if(manifest->items.begin(), manifest->items.end(), journaled));
  // Written only when it lists any of them: an import taken back whole by
  // its batch left the manifest as it was.
  if (listed > 0) {
    // The entries are erased from the manifest handed to the change, not from the copy loaded
    // above, which served only for counting.
    auto dropped = vault.change_manifest(keys, [&](ManifestPayload& current) -> VaultResult<void> {
      std::erase_if(current.items, journaled);
      return {};
    });
    if (!dropped) return std::unexpected(dropped.error());
  }
  // The journal goes only after the files and the manifest entries. Any error or stop before this
  // keeps it, and the next call does the whole work again.
  if (auto removed = remove_if_present(path); !removed) return std::unexpected(removed.error());
  if (auto synced = sync_folder(root); !synced) return std::unexpected(synced.error());
  // Files and entries are largely the same items, so adding the two would count them twice. With
  // 200 files of which 100 were listed the answer is 200; if an earlier attempt had already
  // removed the files, it is the 100 still listed.
  return std::optional<std::uint32_t>(std::max(taken, listed));
}

}  // namespace vault_core::manager
