// A change of several files of a vault that is taken back whole when one of
// its steps is refused (a full disk, a read-only folder): every file it
// replaces, moves over or removes keeps its previous self under a temporary
// name beside it (a hard link, or the file itself renamed) until the change
// is kept. Taking back only renames and removes, which a full disk still
// allows. A process killed part way leaves those temporaries, which the next
// unlock removes; each file is then either its old or its new self.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vault_core/store/files.hpp"

namespace vault_core {

class FileChanges {
 public:
  FileChanges() = default;
  // Takes the change back unless it was kept.
  ~FileChanges();
  FileChanges(const FileChanges&) = delete;
  FileChanges& operator=(const FileChanges&) = delete;

  // The file is put back as it is now when the change is taken back (removed,
  // when it does not exist now); a path protected once stays so.
  VaultResult<void> protect(const Path& path);
  // Replaces or creates the file (write_file_atomic), protected first.
  VaultResult<void> put(const Path& path, std::span<const std::uint8_t> bytes);
  VaultResult<void> put(const Path& path, std::string_view text);
  // move_file (or move_file_if_present); a file it replaces is protected.
  VaultResult<void> move(const Path& from, const Path& to, bool if_present = false);
  // Removes a file (a missing one is NotFound), kept aside until the change is kept.
  VaultResult<void> remove(const Path& path);
  // Removes a folder with its contents when it exists, kept aside likewise.
  VaultResult<void> remove_folder_if_present(const Path& folder);

  // The change is whole: what was kept aside goes (failures only leave temporaries).
  void keep() noexcept;
  // Puts every file back as it was, the latest step first; false when a step
  // could not be taken back (the files are then part old, part new).
  bool undo() noexcept;

 private:
  enum class Kind : std::uint8_t { restore_file, restore_folder, unmake_file, unmake_folder, unmove };
  struct Step {
    Kind kind;
    Path path;   // the file or folder as the vault names it (unmove: where it went)
    Path other;  // restore: the previous self kept aside; unmove: where it came from
  };
  bool protects(const Path& path) const;
  VaultResult<void> note_new_folders(const Path& folder);
  std::vector<Step> steps_;
};

}  // namespace vault_core
