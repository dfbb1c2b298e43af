/*
 * Moves unwanted folders into a trash folder by renaming them, and deletes the trash's contents in
 * a separate, interruptible step.
 */
#include "safecore/trash/folder_trash.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "base/uuid.hpp"

namespace safecore::trash {

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself without following it, so a link whose target is gone still counts as
// present.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::symlink_status(path, error);
  return !error;
}

// Collects the paths before the caller removes anything, so no directory is changed while it is
// being walked. A missing folder gives an empty list.
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  return entries;
}

// Depth first, never following a link, so nothing outside the trash goes.
void remove_entry(const fs::path& path, const std::stop_token& stop) {
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(path, error)) && !error)
    for (const fs::path& inner : entries_of(path)) {
      if (stop.stop_requested()) return;
      remove_entry(inner, stop);
    }
  // A stop during the loop above leaves entries behind, so the folder is not tried either.
  if (stop.stop_requested()) return;
  fs::remove(path, error);
}

}  // namespace

fs::path trash_dir(const fs::path& data_dir) { return data_dir / trash_dir_name; }

std::expected<void, base::IoError> move_to_trash(const fs::path& data_dir, const fs::path& folder) {
  if (!entry_exists(folder)) return {};
  const fs::path trash = trash_dir(data_dir);
  if (auto made = create_folder_tree(trash); !made) return made;
  // A fresh name per move keeps two folders that had the same name from colliding in the trash.
  auto name = base::generate_uuid_v7();
  if (!name) return std::unexpected(base::IoError::other("no random name for the trash"));
  return rename_path(folder, trash / name->to_string());
}

// The trash folder itself stays; only its entries go.
void empty_trash(const fs::path& data_dir, std::stop_token stop) {
  for (const fs::path& entry : entries_of(trash_dir(data_dir))) {
    if (stop.stop_requested()) return;
    remove_entry(entry, stop);
  }
}

}  // namespace safecore::trash
