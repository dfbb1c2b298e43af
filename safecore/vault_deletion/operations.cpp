/*
 * Runs the deleted-vault operations as checks followed by file steps. Deletion copies the account
 * entry into the vault's folder, renames the folder aside and then drops the entry from the
 * account. A restore goes the other way: it opens the keys, writes the entry back, renames the
 * folder and finally opens a session. Listing and restoring borrow the unlocked account through a
 * callback on the session state because they have to open keys, while deleting and purging only
 * ask whether an account is unlocked.
 */
#include "safecore/vault_deletion/operations.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "base/io_error.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/utf8.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "safecore/vault_deletion/deleted_keys.hpp"
#include "safecore/vaults/meta.hpp"
#include "safecore/vaults/names.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::vault_deletion {

namespace fs = std::filesystem;
using api::vaults::DeletedVault;

namespace {

constexpr std::string_view items_folder_name = "items";
constexpr std::string_view item_extension = ".item";

FfiError default_refused() {
  return FfiError(FfiError::InvalidInput{"default vault cannot be deleted"})
      .with_cause(base::ErrorCause::DefaultVaultUndeletable);
}
FfiError not_a_deleted_vault() { return FfiError::InvalidInput{"not a deleted vault"}; }

// Looks at the entry itself without following a link, so a dangling link still counts as present.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::symlink_status(path, error);
  return !error;
}

// A folder itself, not a link to one elsewhere.
bool is_real_directory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// The caller may use the vaults and an account is unlocked.
CoreResult<void> require_unlocked_account(session::CoreState& state) {
  // Each question can fail in two ways: an error is passed on as it is, while a plain "no" becomes
  // NotUnlocked.
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  auto unlocked = state.account_unlocked();
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  if (!*unlocked) return std::unexpected(FfiError::NotUnlocked{});
  return {};
}

// A vault that is not the current one passes here even when it has a session open;
// move_folder_aside takes that session out later.
CoreResult<void> refuse_active_unlocked(session::CoreState& state, std::string_view vault_id) {
  auto current = state.current_vault_id();
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current != vault_id) return {};
  auto unlocked = state.is_unlocked();
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  if (*unlocked) return std::unexpected(FfiError::InvalidInput{"cannot delete currently active vault; switch first"});
  return {};
}

// Keeps the vault's entry inside the folder before the account forgets it.
std::expected<void, FfiError> keep_account_entry(const fs::path& data_dir, const fs::path& folder,
                                                 const crypto_core::RawId& vault_uuid) {
  auto account = account_store::load_account(data_dir);
  // An account file that cannot be loaded, or one without this vault, is no error. The folder then
  // moves without a new entry, and opening it later rests on whatever else candidate_entries
  // finds.
  if (!account) return {};
  const auto& vaults = account->vaults;
  auto entry = std::find_if(vaults.begin(), vaults.end(), [&](const auto& e) { return e.vault_id == vault_uuid; });
  if (entry == vaults.end()) return {};
  return write_account_entry(folder, *entry);
}

// Moves the folder; its session is taken out first, so that no operation
// can write into the old path between the rename and the close, and is put
// back when the rename fails.
CoreResult<void> move_folder_aside(session::CoreState& state, std::string_view vault_id, const fs::path& folder,
                                   const fs::path& target) {
  auto session = state.take_session(vault_id);
  if (!session) return std::unexpected(std::move(session.error()));
  auto renamed = rename_path(folder, target);
  if (renamed) return {};
  // A vault without an open session has nothing to put back. If putting one back fails, that error
  // is returned in place of the rename's.
  if (*session) {
    if (auto back = state.insert_session(std::string(vault_id), std::move(**session)); !back)
      return std::unexpected(std::move(back.error()));
  }
  return std::unexpected(FfiError::from_io_error(std::move(renamed.error())));
}

// Counts directory entries by extension without opening them. A missing or unreadable items folder
// gives 0, and a listing that breaks off gives the count so far. For example "a.item" counts,
// while "a.item.tmp" does not, since its extension is ".tmp".
std::uint32_t count_items(const fs::path& folder) {
  std::uint32_t count = 0;
  std::error_code error;
  fs::directory_iterator it(folder / items_folder_name, error);
  if (error) return 0;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->path().extension() == item_extension) ++count;
  }
  return count;
}

// Trying the keys is the filter: a folder this account cannot open is left out of the list and is
// not reported as an error.
std::expected<std::vector<DeletedVault>, FfiError> openable_deleted_vaults(
    const fs::path& data_dir, const crypto_core::UnlockedAccount& account) {
  auto folders = deleted_vault_folders(data_dir);
  if (!folders) return std::unexpected(std::move(folders.error()));
  std::vector<DeletedVault> listed;
  for (auto& folder : *folders) {
    // A name that is not text could not be handed back to restore or purge.
    if (!is_valid_utf8(folder.folder_name)) continue;
    if (!open_deleted_vault_keys(folder.path, account)) continue;  // the keys are wiped at once
    auto meta = vaults::read_vault_meta(folder.path);
    // Without a readable meta file the former id stands in for the name, so the vault still shows
    // up in the list.
    std::string name = meta ? std::move(meta->display_name) : folder.former_id;
    listed.push_back(DeletedVault{folder.folder_name, std::move(name), folder.deleted_at, count_items(folder.path)});
  }
  return listed;
}

// The deleted folder of a handle given by the caller.
std::expected<fs::path, FfiError> deleted_folder(const fs::path& data_dir, std::string_view folder_name) {
  // The name has to parse before it is joined to the data directory, so a name of any other form
  // does not reach the disk. Purge and restore both come through here, which keeps them from
  // acting on a folder that does not carry a deleted name.
  if (!parse_deleted_folder_name(folder_name)) return std::unexpected(not_a_deleted_vault());
  fs::path folder = data_dir / folder_name;
  if (!is_real_directory(folder)) return std::unexpected(FfiError::NotFound{});
  return folder;
}

// The former id when it is free, else a new id written into "meta.json".
std::expected<std::string, FfiError> choose_restored_id(const fs::path& data_dir, const fs::path& folder,
                                                        std::string former_id) {
  // Whatever occupies the name makes it taken, be it a folder, a plain file or a link.
  if (!entry_exists(data_dir / former_id)) return former_id;
  auto fresh = vaults::make_vault_id();
  if (!fresh) return fresh;
  // The new id is written while the folder still has its deleted name, so a failed write stops the
  // restore before the rename. Without a readable meta file nothing is written, which is enough
  // because the folder name decides the id.
  if (auto meta = vaults::read_vault_meta(folder)) {
    meta->id = *fresh;
    if (auto written = vaults::write_vault_meta(folder, *meta); !written) return std::unexpected(written.error());
  }
  return fresh;
}

// Puts the entry back unless the account already holds one for the vault.
std::expected<void, FfiError> ensure_account_entry(const fs::path& data_dir,
                                                   const crypto_core::AccountVaultEntry& entry) {
  auto lock = account_store::AccountFileLock::acquire(data_dir);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // The file is loaded only after the lock is taken, so that the lookup and the write work on the
  // same list. A list loaded earlier could overwrite a change made by another holder of the lock.
  auto account = account_store::load_account(data_dir);
  if (!account) return std::unexpected(std::move(account.error()));
  const auto& vaults = account->vaults;
  if (std::any_of(vaults.begin(), vaults.end(), [&](const auto& e) { return e.vault_id == entry.vault_id; })) return {};
  account->vaults.push_back(entry);
  return account_store::detail::write_account(data_dir, *account);
}

// What has to outlive the account callback: the id to open the folder under and the keys for its
// session.
struct RestoredFolder {
  std::string vault_id;
  crypto_core::VaultKeys keys;
};

// The file steps of a restore, run while the account lock is held.
std::expected<RestoredFolder, FfiError> restore_folder(const fs::path& data_dir, std::string_view folder_name,
                                                       const crypto_core::UnlockedAccount& account) {
  auto folder = deleted_folder(data_dir, folder_name);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // The keys are opened before anything is changed, so a vault that nothing opens stays in its
  // deleted folder.
  auto opened = open_deleted_vault_keys(*folder, account);
  if (!opened)
    return std::unexpected(FfiError(FfiError::InvalidInput{"deleted vault cannot be restored"})
                               .with_cause(base::ErrorCause::DeletedVaultKeyLost));
  // deleted_folder has already parsed this name with success, so the optional is dereferenced
  // without a second check.
  auto vault_id = choose_restored_id(data_dir, *folder, parse_deleted_folder_name(folder_name)->former_id);
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));
  // The entry goes into the account before the rename, so the folder does not become live without
  // one. If the rename then fails, the account keeps the entry while the folder is still set
  // aside, and a second attempt finds that entry and adds no duplicate.
  if (auto entry = ensure_account_entry(data_dir, opened->entry); !entry)
    return std::unexpected(std::move(entry.error()));
  const fs::path live = data_dir / *vault_id;
  if (auto renamed = rename_path(*folder, live); !renamed)
    return std::unexpected(FfiError::from_io_error(std::move(renamed.error())));
  (void)remove_path(live / account_entry_file_name);
  // Removing the entry file is best effort: the account holds the entry by now, so a failure there
  // does not undo the restore.
  return RestoredFolder{std::move(*vault_id), std::move(opened->keys)};
}

}  // namespace

CoreResult<void> delete_vault(session::CoreState& state, std::string_view vault_id) {
  if (auto valid = vaults::validate_vault_id(vault_id); !valid) return std::unexpected(valid.error());
  if (vault_id == vaults::default_vault_id) return std::unexpected(default_refused());
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  if (auto unlocked = require_unlocked_account(state); !unlocked) return unlocked;
  // The comparison above covers only the name "default"; this one covers the folder the account
  // store reports as primary, whatever it is called.
  if (auto primary = account_store::primary_vault_folder(*data); primary && primary->name == vault_id)
    return std::unexpected(default_refused());
  if (auto active = refuse_active_unlocked(state, vault_id); !active) return active;
  auto folder = vault_dir(vault_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (!entry_exists(*folder)) return std::unexpected(FfiError::NotFound{});

  // The slot has to be read before the move, while the folder is still at this path. Its UUID, not
  // the folder name, is what ties the vault to its account entry.
  const auto slot = account_store::load_key_slot(*folder);
  const fs::path target = *data / deleted_folder_name(vault_id, vault_core::time::now_ms());
  // The copy must succeed before anything moves: if it cannot be written, the deletion ends with
  // the folder in place and the account file unchanged.
  if (slot) {
    if (auto kept = keep_account_entry(*data, *folder, slot->vault_id); !kept) return std::unexpected(kept.error());
  }
  if (auto moved = move_folder_aside(state, vault_id, *folder, target); !moved) return moved;
  // The entry now lives in the deleted folder; a failure here leaves it in
  // the account as well, where a later restore finds it and adds nothing.
  if (slot) (void)account_store::remove_vault_entry(*data, slot->vault_id);
  return {};
}

CoreResult<std::vector<DeletedVault>> list_deleted_vaults(session::CoreState& state) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});

  // Filled inside the callback and read only once use_account has reported that the callback ran.
  // The optional therefore says whether there is a result, and the expected inside it carries the
  // listing's own failure.
  std::optional<std::expected<std::vector<DeletedVault>, FfiError>> listed;
  auto used = state.use_account(
      [&](const crypto_core::UnlockedAccount& account) { listed = openable_deleted_vaults(*data, account); });
  if (!used) return std::unexpected(std::move(used.error()));
  if (!*used) return std::unexpected(FfiError::NotUnlocked{});
  if (!*listed) return std::unexpected(std::move(listed->error()));
  auto vaults = std::move(**listed);
  std::stable_sort(vaults.begin(), vaults.end(),
                   [](const DeletedVault& a, const DeletedVault& b) { return a.deleted_at > b.deleted_at; });
  return vaults;
}

// Since no key is opened, a folder that list_deleted_vaults leaves out can be purged as well,
// provided the caller knows its name.
CoreResult<void> purge_deleted_vault(session::CoreState& state, std::string_view folder_name) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  if (auto unlocked = require_unlocked_account(state); !unlocked) return unlocked;
  auto folder = deleted_folder(*data, folder_name);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto removed = remove_tree(*folder); !removed)
    return std::unexpected(FfiError::from_io_error(std::move(removed.error())));
  return {};
}

CoreResult<std::string> restore_deleted_vault(session::CoreState& state, std::string_view folder_name) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});

  // Carries the result out of the callback as in list_deleted_vaults; the keys are moved along so
  // that the session can be opened after the account has been handed back.
  std::optional<std::expected<RestoredFolder, FfiError>> restored;
  auto used = state.use_account(
      [&](const crypto_core::UnlockedAccount& account) { restored = restore_folder(*data, folder_name, account); });
  if (!used) return std::unexpected(std::move(used.error()));
  if (!*used) return std::unexpected(FfiError::NotUnlocked{});
  if (!*restored) return std::unexpected(std::move(restored->error()));

  auto& [vault_id, keys] = **restored;
  // The files are already restored at this point. If opening the vault or adding its session
  // fails, the caller gets an error, but the folder stays live and the account keeps its entry.
  auto manager = vault_core::manager::VaultManager::open(*data / vault_id);
  if (!manager) return std::unexpected(FfiError::Internal{"open restored vault: " + manager.error().describe()});
  if (auto inserted = state.insert_session(vault_id, session::Session{std::move(*manager), std::move(keys)}); !inserted)
    return std::unexpected(std::move(inserted.error()));
  // The name is bound to a member of the result, so without the explicit move the string would be
  // copied.
  return std::move(vault_id);
}

}  // namespace safecore::vault_deletion
