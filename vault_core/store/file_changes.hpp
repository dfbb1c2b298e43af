// A change of several files of a vault that is taken back whole when one of
// its steps is refused (a full disk, a read-only folder): every file it
// replaces, moves over or removes keeps its previous self under a temporary
// name beside it (a hard link, or the file itself renamed) until the change
// is kept. Taking back only renames and removes, which a full disk still
// allows. A process killed part way leaves those temporaries, which the next
// unlock removes; each file is then either its old or its new self.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core {

class FileChanges {
 public:
  // Deferred: files it puts are not flushed one by one; the owner makes them
  // durable at once (base::sync_file_system) before anything lists them.
  explicit FileChanges(base::Durability durability = base::Durability::synced) : durability_(durability) {}
  // Takes the change back unless it was kept.
  ~FileChanges();
  FileChanges(const FileChanges&) = delete;
  FileChanges& operator=(const FileChanges&) = delete;
  // The steps go with it; the moved-from change has none.
  FileChanges(FileChanges&& other) noexcept;
  FileChanges& operator=(FileChanges&&) = delete;

  // The file is put back as it is now when the change is taken back (removed,
  // when it does not exist now); a path protected once in the current part
  // stays so.
  VaultResult<void> protect(const Path& path);
  // Replaces or creates the file (write_file_atomic), protected first.
  VaultResult<void> put(const Path& path, std::span<const std::uint8_t> bytes);
  VaultResult<void> put(const Path& path, std::string_view text);
  // As put, for a file made while it is written: protected first, then a
  // replacement begun beside it, which finish_put puts in place (with this
  // change's durability) once `written`, the outcome of writing it, is good.
  VaultResult<base::FileReplacement> begin_put(const Path& path);
  VaultResult<void> finish_put(base::FileReplacement& file, VaultResult<void> written);
  // A file the caller has just made where none was: removed when the change
  // is taken back. The caller's own write, so no check of the disk here.
  void note_made(const Path& path);
  // Notes a write the caller made itself, as put() notes its own: a disk
  // that is full or read-only refuses the rest of the change.
  VaultResult<void> note_outcome(VaultResult<void> outcome) { return noted(std::move(outcome)); }
  // move_file (or move_file_if_present); a file it replaces is protected.
  VaultResult<void> move(const Path& from, const Path& to, bool if_present = false);
  // Removes a file (a missing one is NotFound), kept aside until the change is kept.
  VaultResult<void> remove(const Path& path);
  // As remove, for a file whose removal nothing depends on surviving a crash
  // (a history copy beyond the limit): its folder is not flushed, so after a
  // stop the file is back, or left under its temporary name.
  VaultResult<void> drop(const Path& path);
  // Removes a folder with its contents when it exists, kept aside likewise.
  VaultResult<void> remove_folder_if_present(const Path& folder);

  // The change is whole: what was kept aside goes (failures only leave temporaries).
  void keep() noexcept;
  // Puts every file back as it was, the latest step first; false when a step
  // could not be taken back (the files are then part old, part new).
  bool undo() noexcept;

  // A part of a larger change (one item's change within a batch): its steps
  // can be taken back alone, and a file it replaces is kept aside again even
  // when an earlier part already kept it, so taking the part back gives the
  // file as the earlier part left it. begin_part gives what end_part or
  // undo_part must be handed to close it.
  std::size_t begin_part() noexcept;
  // The part's steps stay, as steps of the whole change.
  void end_part(std::size_t outer) noexcept;
  // Takes back the part's steps only; false as for undo.
  bool undo_part(std::size_t outer) noexcept;
  bool empty() const noexcept { return steps_.empty(); }
  // The first step the disk refused for want of room or because it is
  // read-only, if any: every later write would meet the same, so a batch
  // that met one is refused whole.
  const std::optional<VaultError>& disk_refusal() const noexcept { return disk_refusal_; }

 private:
  // Whether putting a file aside flushes its folder (remove) or leaves that
  // to a later flush of the same folder (drop).
  enum class Flush { folder, none };
  VaultResult<void> set_aside(const Path& path, Flush flush);

  enum class Kind : std::uint8_t { restore_file, restore_folder, unmake_file, unmake_folder, unmove };
  // A path kept as its folder's place in folders_ and its name's in names_:
  // a batch of thousands of new files shares a few folders, and a step then
  // takes a few dozen bytes instead of two whole paths.
  struct Where {
    std::uint32_t folder = 0;
    std::uint32_t name_at = 0;
    std::uint32_t name_size = 0;
  };
  struct Step {
    Kind kind;
    Where path;   // the file or folder as the vault names it (unmove: where it went)
    Where other;  // restore: the previous self kept aside; unmove: where it came from
  };
  Step make_step(Kind kind, const Path& path, const Path& other = {});
  Where where(const Path& path);
  Path path_of(const Where& where) const;
  bool names(const Where& where, const Path& path) const noexcept;
  // Drops the steps from `first` on, and their names.
  void forget_steps(std::size_t first) noexcept;
  bool protects(const Path& path) const;
  VaultResult<void> note_new_folders(const Path& folder);
  bool undo_from(std::size_t first) noexcept;
  VaultResult<void> noted(VaultResult<void> outcome);
  base::Durability durability_;
  std::vector<Step> steps_;
  std::vector<std::string> folders_;
  std::string names_;
  std::size_t part_start_ = 0;
  std::optional<VaultError> disk_refusal_;
};

}  // namespace vault_core
