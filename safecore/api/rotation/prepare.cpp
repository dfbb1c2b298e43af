#include "safecore/api/rotation/prepare.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "safecore/api/rotation/rewrap.hpp"

namespace safecore::api::rotation {

namespace fs = std::filesystem;

namespace {

CoreResult<crypto_core::account::RekeyResult> make_new_keys(const RotationPlan& plan,
                                                            const base::SecretString& current_password,
                                                            const base::SecretString& next_password,
                                                            const crypto_core::KdfCost& cost) {
  std::vector<crypto_core::VaultKeySlot> slots;
  slots.reserve(plan.vaults.size());
  for (const auto& vault : plan.vaults) slots.push_back(vault.slot);
  auto rekeyed = crypto_core::account::rekey_account(current_password.view(), next_password.view(), plan.rekey_input(),
                                                     slots, cost);
  if (!rekeyed) return std::unexpected(FfiError::from_crypto_error(rekeyed.error()));
  return std::move(*rekeyed);
}

// The entries no vault rotation replaces, moved under the new account key.
// An entry the old key does not open stays as it was: it opened nothing
// before either.
struct RewrappedEntries {
  std::vector<crypto_core::AccountVaultEntry> account;  // of "account.json", in its order
  std::vector<DeletedVaultEntry> deleted_folders;       // those the old key opened
};

RewrappedEntries rewrap_remaining_entries(const RotationPlan& plan, const crypto_core::UnlockedAccount& old_account,
                                          const crypto_core::UnlockedAccount& new_account) {
  RewrappedEntries rewrapped;
  for (const auto& entry : plan.rewrap_only_entries()) {
    auto moved = rewrap_entry(old_account, new_account, entry);
    rewrapped.account.push_back(moved ? std::move(*moved) : entry);
  }
  for (const auto& deleted : plan.deleted_entries) {
    auto moved = rewrap_entry(old_account, new_account, deleted.entry);
    if (moved) rewrapped.deleted_folders.push_back({deleted.folder_name, std::move(*moved)});
  }
  return rewrapped;
}

// The new key set's entries in the order of the old one, so that the
// account's first vault (its primary vault) stays first.
std::vector<crypto_core::AccountVaultEntry> entries_in_account_order(
    const crypto_core::AccountKeySet& old_account, const std::vector<crypto_core::AccountVaultEntry>& rotated,
    const std::vector<crypto_core::AccountVaultEntry>& rewrapped) {
  std::vector<crypto_core::AccountVaultEntry> ordered;
  std::size_t next_rewrapped = 0;
  auto taken = [&](const crypto_core::RawId& id) {
    return std::any_of(ordered.begin(), ordered.end(), [&](const auto& e) { return e.vault_id == id; });
  };
  for (const auto& old_entry : old_account.vaults) {
    const auto rotated_entry =
        std::find_if(rotated.begin(), rotated.end(), [&](const auto& e) { return e.vault_id == old_entry.vault_id; });
    if (rotated_entry == rotated.end())
      ordered.push_back(rewrapped[next_rewrapped++]);
    else if (!taken(old_entry.vault_id))
      ordered.push_back(*rotated_entry);
  }
  return ordered;
}

}  // namespace

CoreResult<PreparedRotation> prepare_rotation(const fs::path& data_dir, const base::SecretString& current_password,
                                              const base::SecretString& next_password,
                                              const crypto_core::KdfCost& cost) {
  auto plan = plan_rotation(data_dir);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto rekeyed = make_new_keys(*plan, current_password, next_password, cost);
  if (!rekeyed) return std::unexpected(std::move(rekeyed.error()));
  // The rekey opened the old account key with the current password: the entries beside the slots move with it.
  auto rewrapped = rewrap_remaining_entries(*plan, rekeyed->previous, rekeyed->unlocked);
  crypto_core::AccountKeySet new_account = rekeyed->account;
  new_account.vaults = entries_in_account_order(plan->account, rekeyed->account.vaults, rewrapped.account);
  return PreparedRotation{
      std::move(*plan), std::move(*rekeyed), std::move(new_account), std::move(rewrapped.deleted_folders), {}};
}

}  // namespace safecore::api::rotation
