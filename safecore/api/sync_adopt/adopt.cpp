/*
 * Takes over another account's vault in a fixed order, so that failures stay reversible for as
 * long as possible. The storage is searched, the join request checked and the local items and
 * remote ids read while the old data folder and its unlocked state are still in place.
 * DataFolderSwap then moves both away, and a failure of the join or of the import goes through
 * roll_back, which puts them back. Once the items are imported the adoption stands: clearing old
 * remote copies and syncing can only add to the warning text. The swap is finished last, because
 * that may lock the vaults those steps work on.
 */
#include "safecore/api/sync_adopt/adopt.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/utf8.hpp"
#include "generated/safecore/api/sync_adopt/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/api/sync_adopt/data_swap.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/sync_services.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace safecore::api::sync_adopt {

namespace fs = std::filesystem;

namespace adopt_detail {

// A vault's sync setup and the store it names.
struct ConfiguredStore {
  // Moved out into the join request once a vault is chosen, as are the secrets.
  sync::SyncConfig config;
  sync::SyncSecrets secrets;
  sync::RemoteStorePtr store;
};

// A vault without a configuration file is a successful read holding nothing, so it needs its own
// check after the read error and gets the "not configured" failure. Secrets that cannot be opened
// come back empty rather than as an error, so missing credentials can first show when the store is
// opened or used.
CoreResult<ConfiguredStore> configured_store(session::CoreState& state, const sync::TargetVault& target) {
  auto config = sync::read_sync_config(target.folder / sync::sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return std::unexpected(sync::sync_not_configured());
  auto secrets = sync::load_sync_secrets(state, target.id);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  auto store = sync::open_remote_store(state, **config, *secrets, target.id);
  if (!store) return std::unexpected(std::move(store.error()));
  return ConfiguredStore{std::move(**config), std::move(*secrets), std::move(*store)};
}

// One other account's vault seen in the storage.
struct RemoteVaultCandidate {
  base::Uuid vault_id{};
  crypto_core::RawId account_id{};
  // The vault the account lists first, which need not be the one this bundle was found under; none
  // when the list is empty.
  std::optional<crypto_core::RawId> first_vault;
};

// Picks the vault to join among those in the storage that belong to a different account. With
// folders B and C of one account whose list starts with C, the result is C; if the list starts
// with D, which has no folder here, it is B, the first one found.
CoreResult<base::Uuid> choose_other_vault(const sync_core::RemoteStore& store, const crypto_core::RawId& own_account) {
  auto entries = store.list();
  if (!entries) return std::unexpected(sync::vault_error_from_sync(std::move(entries.error())));
  std::vector<RemoteVaultCandidate> candidates;
  for (const auto& vault : sync::remote_bundle_folders(*entries)) {
    auto bundle = sync_core::fetch_keyset_bundle(store, vault, vault);
    // A bundle that cannot be fetched is passed over just like one of this account, so one bad
    // folder does not stop the search. When every folder is passed over, the caller gets NotFound.
    if (!bundle || bundle->account.account_id == own_account) continue;
    std::optional<crypto_core::RawId> first;
    if (!bundle->account.vaults.empty()) first = bundle->account.vaults.front().vault_id;
    candidates.push_back({vault, bundle->account.account_id, first});
  }
  if (candidates.empty()) return std::unexpected(FfiError::NotFound{});
  const auto& lead = candidates.front();
  // Comparing each candidate with the first is enough to find a second account. Joining is then
  // refused, since nothing here tells which account is meant.
  for (const auto& candidate : candidates)
    if (candidate.account_id != lead.account_id)
      return std::unexpected(FfiError::InvalidInput{std::string(several_accounts_text)});
  if (lead.first_vault)
    for (const auto& candidate : candidates)
      if (candidate.vault_id.bytes == *lead.first_vault) return candidate.vault_id;
  return lead.vault_id;
}

// This computer's items, of every vault open here. A locked vault gives
// nothing and keeps its remote copy; it is named in the warning.
struct LocalItems {
  std::vector<session::AdoptedItem> items;
  std::vector<std::string> merged_folders;
  std::vector<std::string> locked_names;
};

// Only NotUnlocked is tolerated for a vault. Any other failure ends the adoption before the swap,
// because going on would leave that vault's items out of the merge unnoticed.
CoreResult<LocalItems> read_local_items(session::CoreState& state, const std::vector<vaults::VaultRef>& vaults) {
  LocalItems local;
  for (const auto& vault : vaults) {
    auto exported = session::export_vault_for_adopt(state, vault.id);
    if (!exported) {
      // Null when the failure is not an FfiError, which is then passed on like the other
      // unexpected ones.
      const FfiError* error = exported.error().ffi_error();
      if (error == nullptr || !error->is<FfiError::NotUnlocked>()) return std::unexpected(std::move(exported.error()));
      local.locked_names.push_back(vault.name.empty() ? vault.id : vault.name);
      continue;
    }
    std::ranges::move(*exported, std::back_inserter(local.items));
    // Recorded even when the vault had no items, so an empty vault's remote copy is cleared too. A
    // locked vault never gets here, which is what keeps its copy out of the deletion.
    local.merged_folders.push_back(vault.id);
  }
  return local;
}

std::optional<std::string> display_name_of(const std::vector<vaults::VaultRef>& vaults, std::string_view id) {
  const auto found = std::ranges::find_if(vaults, [&](const vaults::VaultRef& vault) { return vault.id == id; });
  if (found == vaults.end()) return std::nullopt;
  return found->name;
}

// The remote names of the merged vaults: the account's entries whose vault
// is one of the merged folders.
CoreResult<std::vector<base::Uuid>> merged_remote_ids(const fs::path& data, const std::vector<std::string>& folders) {
  // Reads the account and the vault documents from the current data folder, so it has to run
  // before the swap. A folder whose document cannot be read is skipped, and its remote copy then
  // stays.
  auto account = account_store::load_account(data);
  if (!account) return std::unexpected(std::move(account.error()));
  std::vector<base::Uuid> merged;
  for (const auto& folder : folders) {
    auto vault_folder = vault_dir(folder);
    if (!vault_folder) continue;
    auto doc = vault_core::load_vault_doc(*vault_folder);
    if (!doc) continue;
    const bool in_account = std::ranges::any_of(account->vaults, [&](const crypto_core::AccountVaultEntry& entry) {
      return entry.vault_id == doc->vault_id.bytes;
    });
    if (in_account) merged.push_back(doc->vault_id);
  }
  return merged;
}

// One note per line: "a" and "b" give "a\nb". No notes give no value rather than an empty text, so
// the result carries no warning.
std::optional<std::string> joined(const std::vector<std::string>& notes) {
  if (notes.empty()) return std::nullopt;
  std::string text = notes.front();
  for (std::size_t i = 1; i < notes.size(); ++i) text += "\n" + notes[i];
  return text;
}

// After the merge: nothing here undoes the adoption; failures become the warning.
std::optional<std::string> finish_adoption(session::CoreState& state, const std::vector<base::Uuid>& old_copies,
                                           std::vector<std::string> notes) {
  const bool chinese = state.reply_language().chinese();
  // Holds one failure only: if the deletion and the sync both fail, the sync's text replaces the
  // deletion's. The notes on locked vaults are kept either way.
  std::optional<std::string> failure;
  // No vault id means the active one, which by now is the joined vault, so the deletion goes
  // through its sync setup.
  if (auto deleted = delete_remote_vault_copies(state, old_copies, std::nullopt); !deleted)
    failure = deleted.error().ffi_error() != nullptr ? old_copy_warning(*deleted.error().ffi_error(), chinese)
                                                     : deleted.error().describe();
  // Runs even when the deletion failed; the merged items still have to reach the storage.
  if (auto synced = sync::sync_now_with_decisions(state, std::nullopt, {}); !synced)
    failure = synced.error().describe();
  if (failure) notes.push_back(std::move(*failure));
  return joined(notes);
}

}  // namespace adopt_detail

namespace ad = adopt_detail;

std::string old_copy_warning(const FfiError& error, bool chinese) {
  return safecore::l10n::CoreLocalizations::of_chinese(chinese).adopt_old_copy_kept(error.display());
}

std::string locked_vault_warning(std::string_view vault_name, bool chinese) {
  return safecore::l10n::CoreLocalizations::of_chinese(chinese).adopt_vault_locked(vault_name);
}

CoreResult<std::uint32_t> delete_remote_vault_copies(session::CoreState& state, const std::vector<base::Uuid>& vaults,
                                                     const std::optional<std::string>& vault_id) {
  // Answered before a vault is resolved or a store opened, so an empty list succeeds even without
  // a sync setup.
  if (vaults.empty()) return 0u;
  auto target = sync::resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto configured = ad::configured_store(state, *target);
  if (!configured) return std::unexpected(std::move(configured.error()));
  std::vector<std::string> prefixes;
  // The slash ends the match at the folder's name, so only paths inside that folder count.
  for (const auto& vault : vaults) prefixes.push_back(vault.to_string() + "/");
  const auto& store = *configured->store;
  auto entries = store.list();
  if (!entries) return std::unexpected(sync::vault_error_from_sync(std::move(entries.error())));
  std::uint32_t deleted = 0;
  for (const auto& entry : *entries) {
    // Listed paths may start with slashes; without them "/<uuid>/x" matches its prefix, and the
    // same trimmed path is passed to the deletion. The view points into entries, which must stay
    // unchanged during the loop.
    std::string_view path = entry.path;
    while (path.starts_with('/')) path.remove_prefix(1);
    if (std::ranges::none_of(prefixes, [&](const std::string& prefix) { return path.starts_with(prefix); })) continue;
    // The first failure ends the run. Files deleted so far stay deleted and their number is not
    // returned; a later call lists the storage afresh and goes on with what is left.
    if (auto removed = store.delete_file(path); !removed)
      return std::unexpected(sync::vault_error_from_sync(std::move(removed.error())));
    ++deleted;
  }
  return deleted;
}

CoreResult<AdoptResult> adopt_remote_vault_and_merge(session::CoreState& state,
                                                     const base::SecretString& master_password,
                                                     const std::optional<std::string>& vault_id) {
  if (master_password.view().empty()) return std::unexpected(FfiError::InvalidInput{"master password is empty"});
  auto target = sync::resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto configured = ad::configured_store(state, *target);
  if (!configured) return std::unexpected(std::move(configured.error()));
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto account = account_store::load_account(*data);
  if (!account) return std::unexpected(std::move(account.error()));
  auto chosen = ad::choose_other_vault(*configured->store, account->account_id);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // The store is closed before the config and secrets it was opened with are moved away, and
  // before the data folder moves.
  configured->store.reset();
  auto request = join_request_from_config(std::move(configured->config), std::move(configured->secrets), *chosen);
  // Checked while a refusal still costs nothing; after the swap it would need a rollback.
  if (auto refusal = sync::join_request_refusal(request)) return std::unexpected(std::move(*refusal));

  auto vaults = vaults::list_vaults(state);
  if (!vaults) return std::unexpected(std::move(vaults.error()));
  // The export needs the unlocked sessions, which DataFolderSwap::begin takes out of the state.
  auto local = ad::read_local_items(state, *vaults);
  if (!local) return std::unexpected(std::move(local.error()));
  // The joined vault takes over the display name of the vault whose storage it came from.
  request.vault_name = ad::display_name_of(*vaults, target->id);
  auto old_copies = ad::merged_remote_ids(*data, local->merged_folders);
  if (!old_copies) return std::unexpected(std::move(old_copies.error()));
  request.master_password = master_password;

  // A data folder named "data" swapped at 1700 ms is kept beside the new one as
  // "data.before-merge-1700".
  auto swap = DataFolderSwap::begin(state, *data, backup_path(*data, merge_backup_infix, state.clock().unix_ms()));
  if (!swap) return std::unexpected(std::move(swap.error()));
  if (auto joined = sync::bootstrap_vault_from_sync(state, std::move(request)); !joined) {
    // The rollback reads the error for its log line, so the error is moved out only afterwards.
    swap->roll_back(joined.error(), "adopt");
    return std::unexpected(std::move(joined.error()));
  }
  // Asked for after the join: target->id names a vault of the folder that was moved away.
  auto active = state.current_vault_id();
  if (!active) {
    swap->roll_back(active.error(), "adopt");
    return std::unexpected(std::move(active.error()));
  }
  // Hands the items over for good. A partial import needs no cleaning up, since the rollback
  // deletes the whole fresh folder.
  auto merged = session::import_items_into_vault(state, *active, std::move(local->items));
  if (!merged) {
    swap->roll_back(merged.error(), "adopt");
    return std::unexpected(std::move(merged.error()));
  }
  std::vector<std::string> notes;
  for (const auto& name : local->locked_names)
    notes.push_back(locked_vault_warning(name, state.reply_language().chinese()));
  // Has to come before finish, which locks everything if a lock was asked for during the swap;
  // deleting and syncing would then meet a locked vault.
  auto warning = ad::finish_adoption(state, *old_copies, std::move(notes));
  swap->finish();
  // The path is given as text, with bytes that are not UTF-8 replaced, so it is for showing and
  // may not open such a folder.
  return AdoptResult{merged->items, merged->attachments, base::lossy_utf8(swap->backup().native()), std::move(warning)};
}

// ---- Bridge function 7.

std::expected<AdoptResult, FfiError> adopt_remote_vault_and_merge(base::SecretString master_password,
                                                                  std::optional<std::string> vault_id) {
  // The state argument selects the overload above; ffi_result narrows its CoreFailure to the
  // FfiError the bridge returns.
  return ffi_result(adopt_remote_vault_and_merge(session::core_state(), master_password, vault_id));
}

}  // namespace safecore::api::sync_adopt
