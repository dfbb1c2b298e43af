/*
 * Finds the account's vault folders on disk: real folders with a live, valid UTF-8 name and a key
 * slot. list_vault_folders filters and sorts the directory's entries, and primary_vault_folder
 * walks that sorted list when the default folder has no key slot. Nothing is cached, so each call
 * reads the disk again.
 */
#include "safecore/account_store/vault_folders.hpp"

#include <algorithm>
#include <system_error>

#include "base/io_error.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/utf8.hpp"
#include "safecore/vaults/names.hpp"

namespace safecore::account_store {

namespace fs = std::filesystem;

namespace {

bool is_shared_vault(const fs::path& folder) { return folder_holds(folder, shared_vault_marker); }

std::unexpected<FfiError> listing_failure(const std::error_code& error, const fs::path& data_dir) {
  return std::unexpected(FfiError::from_io_error(base::IoError::from_error_code(error, "list " + data_dir.string())));
}

bool is_vault_folder(const fs::directory_entry& entry, const std::string& name) {
  std::error_code error;
  // The entry itself must be a folder: a link to one elsewhere is not a vault here.
  return entry.symlink_status(error).type() == fs::file_type::directory && is_valid_utf8(name) &&
         vaults::is_live_vault_name(name) && has_key_slot(entry.path());
}

}  // namespace

bool folder_holds(const fs::path& folder, std::string_view name) {
  std::error_code error;
  // symlink_status looks at the entry itself, so a dangling link counts as held; a status that
  // can't be read counts as absent.
  return fs::exists(fs::symlink_status(folder / name, error)) && !error;
}

std::expected<std::vector<VaultFolder>, FfiError> list_vault_folders(const fs::path& data_dir) {
  std::error_code error;
  if (!fs::exists(data_dir, error)) return std::vector<VaultFolder>{};
  fs::directory_iterator it(data_dir, error);
  if (error) return listing_failure(error, data_dir);
  std::vector<VaultFolder> folders;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (is_vault_folder(*it, name)) folders.push_back(VaultFolder{std::move(name), it->path()});
  }
  // A failed increment makes the iterator equal to the end, so the loop stops as if done; without
  // this check a partial list would pass for a full one.
  if (error) return listing_failure(error, data_dir);
  std::sort(folders.begin(), folders.end(), [](const VaultFolder& a, const VaultFolder& b) { return a.name < b.name; });
  return folders;
}

std::optional<VaultFolder> primary_vault_folder(const fs::path& data_dir) {
  const fs::path default_folder = data_dir / vaults::default_vault_id;
  if (has_key_slot(default_folder)) return VaultFolder{std::string(vaults::default_vault_id), default_folder};
  auto account = load_account(data_dir);
  if (!account || account->vaults.empty()) return std::nullopt;
  auto folders = list_vault_folders(data_dir);
  if (!folders) return std::nullopt;
  const auto& first_vault = account->vaults.front().vault_id;
  for (auto& folder : *folders) {
    if (is_shared_vault(folder.path)) continue;
    // A slot that can't be loaded only passes its folder over. If two slots name the same vault,
    // the first folder name in byte order wins.
    auto slot = load_key_slot(folder.path);
    if (slot && slot->vault_id == first_vault) return std::move(folder);
  }
  return std::nullopt;
}

}  // namespace safecore::account_store
