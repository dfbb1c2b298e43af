/*
 * Replaces a vault folder by its rebuilt copy through two renames between sibling folders, and
 * undoes that when a later step fails. rebuild_folders picks the names, swap_vault_folders
 * performs the renames, and afterwards either drop_old_folders clears the leftovers or
 * roll_back_rebuild restores the old folder, which must still exist then.
 */
#include "safecore/api/shared_vault/folder_swap.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "base/log.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/recovery.hpp"
#include "safecore/files.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;

namespace {

RebuildFolders folders_at(const fs::path& data_dir, const std::string& id, std::int64_t stamp_ms) {
  const std::string stamp = std::to_string(stamp_ms);
  return {data_dir / id, data_dir / (id + std::string(old_folder_infix) + stamp),
          data_dir / (id + std::string(new_folder_infix) + stamp)};
}

}  // namespace

RebuildFolders rebuild_folders(const fs::path& data_dir, std::string_view vault_id, std::int64_t stamp_ms) {
  const std::string id(vault_id);
  // An earlier rebuild of the same millisecond may have left its old folder
  // (kept by the recovery beside a finished swap): a later stamp is free.
  RebuildFolders folders = folders_at(data_dir, id, stamp_ms);
  // Both names carry one stamp, so both must be free: if only the old folder of stamp 1000 exists,
  // the pair moves on to 1001 together.
  while (can_examine(folders.old_folder) || can_examine(folders.new_folder))
    folders = folders_at(data_dir, id, ++stamp_ms);
  return folders;
}

std::expected<void, FfiError> swap_vault_folders(const RebuildFolders& folders) {
  // If this first rename fails the vault has not moved, so only the rebuilt copy is discarded.
  if (auto aside = rename_no_replace(folders.vault, folders.old_folder); !aside) {
    (void)remove_tree(folders.new_folder);
    return std::unexpected(FfiError::from_io_error(std::move(aside.error())));
  }
  // Between the two renames no folder has the vault's name. If the second fails, the old folder is
  // moved back before the copy is deleted, and the error returned is that of the failed rename,
  // not of the undoing.
  if (auto placed = rename_no_replace(folders.new_folder, folders.vault); !placed) {
    (void)rename_no_replace(folders.old_folder, folders.vault);
    (void)remove_tree(folders.new_folder);
    return std::unexpected(FfiError::from_io_error(std::move(placed.error())));
  }
  return {};
}

void drop_old_folders(const fs::path& vault_folder) {
  // The infix is part of the prefix, so a vault whose id merely begins with this one's is not
  // matched.
  const std::string prefix = vault_folder.filename().native() + std::string(old_folder_infix);
  std::error_code error;
  std::vector<fs::path> old_folders;
  for (fs::directory_iterator it(vault_folder.parent_path(), error), end; !error && it != end; it.increment(error))
    if (it->path().filename().native().starts_with(prefix)) old_folders.push_back(it->path());
  // Deleted after the listing ends, so the directory does not change under the iterator; a listing
  // error still leaves those found so far to be deleted.
  for (const fs::path& folder : old_folders) (void)remove_tree(folder);
}

// The session on the rebuilt folder is closed before its files go, and the kept one is inserted
// only once the old folder is back in place.
void roll_back_rebuild(session::CoreState& state, std::string_view vault_id, const RebuildFolders& folders,
                       session::Session kept) {
  (void)state.close_session(vault_id);
  (void)remove_tree(folders.vault);
  // This rename does not replace an existing target, so the rebuilt folder has to be gone first.
  if (auto restored = rename_no_replace(folders.old_folder, folders.vault); !restored) {
    base::log_line("[Orbalen] shared vault rebuild rollback failed: " + restored.error().describe() + " — 原数据在 " +
                   folders.old_folder.string());
    return;
  }
  (void)state.insert_session(std::string(vault_id), std::move(kept));
}

}  // namespace safecore::api::shared_vault
