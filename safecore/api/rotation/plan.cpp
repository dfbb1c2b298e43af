/*
 * Reads the account key set and the folders under the data directory and sorts what it finds into
 * a plan, writing nothing. plan_rotation loads the account first, because add_vault tests each
 * folder's slot against it. Of the live folders only those taking new keys are stored; rekey_input
 * and rewrap_only_entries derive their lists from that, so a folder that is passed over leaves its
 * account entry on the re-wrap side.
 */
#include "safecore/api/rotation/plan.hpp"

#include <algorithm>
#include <system_error>

#include "base/json/codec.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::api::rotation {

namespace fs = std::filesystem;

namespace {

// Asked of the full account to admit a folder, and of the half-built list in rekey_input to drop
// repeats.
bool has_entry_for(const crypto_core::AccountKeySet& account, const crypto_core::RawId& vault_id) {
  return std::any_of(account.vaults.begin(), account.vaults.end(),
                     [&](const crypto_core::AccountVaultEntry& entry) { return entry.vault_id == vault_id; });
}

// Splits the account's entries: rekey_input takes those for which this holds, rewrap_only_entries
// the others, so no vault id is in both lists.
bool is_rotated(const std::vector<RotatedVault>& vaults, const crypto_core::RawId& vault_id) {
  return std::any_of(vaults.begin(), vaults.end(),
                     [&](const RotatedVault& vault) { return vault.slot.vault_id == vault_id; });
}

struct ReadAccount {
  std::string text;
  crypto_core::AccountKeySet account;
};

// As load_account, keeping the bytes the key set was read from.
std::expected<ReadAccount, FfiError> read_account(const fs::path& data_dir) {
  auto text = read_file(data_dir / account_store::account_file_name);
  if (!text) return std::unexpected(FfiError::from_io_error(std::move(text.error())));
  auto account = base::json::read<crypto_core::AccountKeySet>(*text);
  if (!account) return std::unexpected(FfiError::Corrupted{json_error_text(account.error())});
  return ReadAccount{std::move(*text), std::move(*account)};
}

std::expected<void, FfiError> add_vault(RotationPlan& plan, const account_store::VaultFolder& folder) {
  auto slot = account_store::load_key_slot(folder.path);
  // Not an error: one unreadable folder must not block the rotation of the others.
  if (!slot) return {};
  if (slot->account_id != plan.account.account_id || !has_entry_for(plan.account, slot->vault_id)) return {};
  // A shared vault's keys come from its member list, which every member
  // shares: it keeps them, and only its entry moves under the new account key.
  if (account_store::folder_holds(folder.path, account_store::shared_vault_marker)) return {};
  // Compared by the slot's vault id, not the folder name, so a copied folder is caught even when
  // renamed. It comes after the skips above, so copies of a shared vault or of another account's
  // vault do not stop the plan.
  const auto same = std::find_if(plan.vaults.begin(), plan.vaults.end(),
                                 [&](const RotatedVault& vault) { return vault.slot.vault_id == slot->vault_id; });
  if (same != plan.vaults.end())
    return std::unexpected(FfiError::InvalidInput{"vault folders " + same->name + " and " + folder.name +
                                                  " hold the same vault; keep one of them, then rotate"});
  plan.vaults.push_back(RotatedVault{folder.name, folder.path, std::move(*slot)});
  return {};
}

// Entries of deleted folders of this account; which of them the account key
// really opens is settled when they are re-wrapped.
std::expected<void, FfiError> add_deleted_entries(RotationPlan& plan, const fs::path& data_dir) {
  auto deleted = vault_deletion::deleted_vault_folders(data_dir);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  for (auto& folder : *deleted) {
    auto entry = vault_deletion::read_account_entry(folder.path);
    // A deleted folder without a readable entry is passed over; only failing to list the folders
    // ends the plan.
    if (!entry) continue;
    plan.deleted_entries.push_back(DeletedVaultEntry{std::move(folder.folder_name), std::move(*entry)});
  }
  return {};
}

}  // namespace

crypto_core::AccountKeySet RotationPlan::rekey_input() const {
  crypto_core::AccountKeySet input = account;
  input.vaults.clear();
  // With account entries A, B, A, C and rotated vaults A and C this gives A, C; the second A is in
  // neither this list nor the re-wrap list.
  for (const auto& entry : account.vaults)
    if (is_rotated(vaults, entry.vault_id) && !has_entry_for(input, entry.vault_id)) input.vaults.push_back(entry);
  return input;
}

std::vector<crypto_core::AccountVaultEntry> RotationPlan::rewrap_only_entries() const {
  std::vector<crypto_core::AccountVaultEntry> entries;
  // Order and repeats are kept: prepare.cpp takes one re-wrapped entry, by position, for each
  // account entry without a rotated vault, so dropping one here would shift the rest.
  for (const auto& entry : account.vaults)
    if (!is_rotated(vaults, entry.vault_id)) entries.push_back(entry);
  return entries;
}

std::expected<RotationPlan, FfiError> plan_rotation(const fs::path& data_dir) {
  auto read = read_account(data_dir);
  if (!read) return std::unexpected(std::move(read.error()));
  RotationPlan plan;
  plan.account_text = std::move(read->text);
  plan.account = std::move(read->account);

  auto folders = account_store::list_vault_folders(data_dir);
  if (!folders) return std::unexpected(std::move(folders.error()));
  // The first refusal ends the plan; a folder that merely takes no part returns success from
  // add_vault.
  for (const auto& folder : *folders)
    if (auto added = add_vault(plan, folder); !added) return std::unexpected(std::move(added.error()));
  if (auto added = add_deleted_entries(plan, data_dir); !added) return std::unexpected(std::move(added.error()));
  return plan;
}

}  // namespace safecore::api::rotation
