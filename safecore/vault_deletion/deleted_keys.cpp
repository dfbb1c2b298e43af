/*
 * Finds the account entry that opens a deleted vault's key slot. Candidates from the folder are
 * gathered into one list, then matched by vault UUID and tried against the slot in turn. A source
 * that cannot be read only shortens the list, and the entry that opens is returned with the slot
 * and its keys.
 */
#include "safecore/vault_deletion/deleted_keys.hpp"

#include <system_error>
#include <utility>

#include "crypto_core/account.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/files.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "safecore/vault_deletion/keyset_bundle.hpp"

namespace safecore::vault_deletion {

namespace fs = std::filesystem;

namespace {

void append_bundle_entries(const fs::path& peer_folder, std::vector<crypto_core::AccountVaultEntry>& out) {
  auto text = read_file(peer_folder / keyset_bundle_file_name);
  if (!text) return;
  auto bundle = read_keyset_bundle_account(*text);
  if (!bundle) return;
  for (auto& entry : bundle->account.vaults) out.push_back(std::move(entry));
}

}  // namespace

std::vector<crypto_core::AccountVaultEntry> candidate_entries(const fs::path& folder) {
  std::vector<crypto_core::AccountVaultEntry> candidates;
  if (auto entry = read_account_entry(folder)) candidates.push_back(std::move(*entry));

  // With the error code given, a missing share folder does not throw, and the folder's own entry
  // is still offered.
  std::error_code error;
  fs::directory_iterator it(folder / lan_share_folder_name, error);
  if (error) return candidates;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    append_bundle_entries(it->path(), candidates);
  }
  return candidates;
}

std::optional<DeletedVaultKeys> open_deleted_vault_keys(const fs::path& folder,
                                                        const crypto_core::UnlockedAccount& account) {
  auto slot = account_store::load_key_slot(folder);
  if (!slot) return std::nullopt;
  for (auto& candidate : candidate_entries(folder)) {
    if (candidate.vault_id != slot->vault_id) continue;
    auto keys = crypto_core::account::open_vault_keys(account, candidate, *slot);
    // A matching entry that fails to open the slot does not end the search; a later bundle may
    // hold one that works.
    if (!keys) continue;
    return DeletedVaultKeys{std::move(candidate), std::move(*slot), std::move(*keys)};
  }
  return std::nullopt;
}

}  // namespace safecore::vault_deletion
