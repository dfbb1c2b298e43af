// The key rotation, step by step: settle an earlier one, refuse what this
// build cannot rotate, plan, make the new keys, stage everything beside the
// live files, commit with one rename, swap the staged folders in, unlock
// with the new password.
#include <algorithm>
#include <system_error>
#include <utility>

#include "base/json/writer.hpp"
#include "crypto_core/account.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/publish.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/biometric/biometric.hpp"
#include "safecore/api/rekey/functions.hpp"
#include "safecore/api/rekey/journal.hpp"
#include "safecore/api/rekey/resume.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/rotation/commit.hpp"
#include "safecore/rotation/plan.hpp"
#include "safecore/rotation/rewrap.hpp"
#include "safecore/rotation/stage_vault.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::rekey {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view shared_vault_marker = "shared_vault.json";
// Sealed under the vault's keys with an id only the sync layer knows.
constexpr std::string_view sealed_sync_secrets_file_name = "sync.secrets.enc";
constexpr std::string_view ai_inbox_folder = "ai-inbox";
constexpr std::string_view unfinished_rotation_text =
    "an earlier key rotation could not be finished (see the log); unlock to retry it, then rotate again";

bool holds(const fs::path& folder, std::string_view name) {
  std::error_code error;
  return fs::exists(fs::symlink_status(folder / name, error)) && !error;
}

// One rotation in the process at a time; while it stages, item writes are
// refused. Both end with this object, however the rotation ends.
class RotationRun {
 public:
  explicit RotationRun(session::CoreState& state) : state_(state) {}
  RotationRun(const RotationRun&) = delete;
  RotationRun& operator=(const RotationRun&) = delete;
  ~RotationRun() {
    if (writes_refused_) (void)state_.refuse_item_writes(false);
    state_.end_rotation();
  }

  std::expected<void, Aborted> refuse_item_writes() {
    if (auto refused = state_.refuse_item_writes(true); !refused) return refused;
    writes_refused_ = true;
    return {};
  }

 private:
  session::CoreState& state_;
  bool writes_refused_ = false;
};

FfiError needs_sync(std::string_view vault_id) {
  const FfiError cause = FfiError::Unavailable{"sync support not built"};
  return FfiError::Unavailable{"rekey_needs_sync: " + std::string(vault_id) + ": " + cause.display()};
}

// A synced vault must be brought up to date with its remote before its keys
// change, and this build has no sync client. A shared vault's sync does not
// hold the rotation up (its own refusal comes with the plan).
std::expected<void, FfiError> refuse_synced_vaults(const fs::path& data_dir) {
  for (const std::string& id : list_synced_vaults(data_dir))
    if (!holds(data_dir / id, shared_vault_marker)) return std::unexpected(needs_sync(id));
  auto folders = account_store::list_vault_folders(data_dir);
  if (!folders) return {};  // the plan reports it
  for (const auto& folder : *folders)
    if (holds(folder.path, sealed_sync_secrets_file_name) && !holds(folder.path, shared_vault_marker))
      return std::unexpected(needs_sync(folder.name));
  return {};
}

CoreResult<crypto_core::account::RekeyResult> make_new_keys(const rotation::RotationPlan& plan,
                                                            const base::SecretString& current_password,
                                                            const base::SecretString& next_password,
                                                            const crypto_core::KdfCost& cost) {
  std::vector<crypto_core::VaultKeySlot> slots;
  slots.reserve(plan.vaults.size());
  for (const auto& vault : plan.vaults) slots.push_back(vault.slot);
  auto rekeyed = crypto_core::account::rekey_account(current_password.view(), next_password.view(),
                                                     plan.rekey_input(), slots, cost);
  if (!rekeyed) return std::unexpected(FfiError::from_crypto_error(rekeyed.error()));
  return std::move(*rekeyed);
}

// The entries no vault rotation replaces, moved under the new account key.
// An entry the old key does not open stays as it was: it opened nothing
// before either.
struct RewrappedEntries {
  std::vector<crypto_core::AccountVaultEntry> account;      // of "account.json", in its order
  std::vector<rotation::DeletedVaultEntry> deleted_folders;  // those the old key opened
};

CoreResult<RewrappedEntries> rewrap_remaining_entries(const rotation::RotationPlan& plan,
                                                      const base::SecretString& current_password,
                                                      const crypto_core::UnlockedAccount& new_account) {
  RewrappedEntries rewrapped;
  const auto unslotted = plan.rewrap_only_entries();
  if (unslotted.empty() && plan.deleted_entries.empty()) return rewrapped;
  // The rekey keeps the old account key to itself; the password opens it again.
  auto old_account = crypto_core::account::unlock_account(current_password.view(), plan.account);
  if (!old_account) return std::unexpected(FfiError::from_crypto_error(old_account.error()));
  for (const auto& entry : unslotted) {
    auto moved = rotation::rewrap_entry(*old_account, new_account, entry);
    rewrapped.account.push_back(moved ? std::move(*moved) : entry);
  }
  for (const auto& deleted : plan.deleted_entries) {
    auto moved = rotation::rewrap_entry(*old_account, new_account, deleted.entry);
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
    const auto rotated_entry = std::find_if(rotated.begin(), rotated.end(),
                                            [&](const auto& e) { return e.vault_id == old_entry.vault_id; });
    if (rotated_entry == rotated.end())
      ordered.push_back(rewrapped[next_rewrapped++]);
    else if (!taken(old_entry.vault_id))
      ordered.push_back(*rotated_entry);
  }
  return ordered;
}

struct Staged {
  std::vector<std::string> vault_folders;
  std::vector<std::string> deleted_folders;
  std::uint64_t records = 0;
};

std::expected<void, FfiError> stage_deleted_entries(const fs::path& staging,
                                                    const std::vector<rotation::DeletedVaultEntry>& entries,
                                                    Staged& staged) {
  for (const auto& deleted : entries) {
    if (auto written = vault_deletion::write_account_entry(staging / deleted.folder_name, deleted.entry); !written)
      return std::unexpected(std::move(written.error()));
    staged.deleted_folders.push_back(deleted.folder_name);
  }
  return {};
}

std::expected<Staged, FfiError> stage_everything(const fs::path& data_dir, const rotation::RotationPlan& plan,
                                                 const crypto_core::account::RekeyResult& rekeyed,
                                                 const RewrappedEntries& rewrapped) {
  const fs::path staging = data_dir / staging_dir_name;
  (void)remove_tree(staging);
  if (auto made = create_folder_tree(staging); !made)
    return std::unexpected(FfiError::from_io_error(std::move(made.error())));
  Staged staged;
  const std::size_t count = std::min(plan.vaults.size(), rekeyed.vaults.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& vault = plan.vaults[i];
    const auto& keys = rekeyed.vaults[i];
    auto records = rotation::stage_vault(vault.live, staging / vault.name,
                                         {keys.slot, keys.previous_keys, keys.rotated_keys});
    if (!records) return std::unexpected(std::move(records.error()));
    staged.records += *records;
    staged.vault_folders.push_back(vault.name);
  }
  if (auto entries = stage_deleted_entries(staging, rewrapped.deleted_folders, staged); !entries)
    return std::unexpected(std::move(entries.error()));
  return staged;
}

// After the commit: what still holds or serves the old account key goes.
void drop_old_key_holders(const fs::path& data_dir) {
  (void)remove_path(data_dir / biometric::envelope_file_name);
  (void)remove_tree(data_dir / ai_inbox_folder);
}

std::uint32_t clamp_to_u32(std::uint64_t n) {
  return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

// The commit and what follows it. Before the rename, a failure leaves the
// old keys: the resume removes the staged files at once.
CoreResult<void> commit(session::CoreState& state, const fs::path& data_dir, const rotation::RotationPlan& plan,
                        const crypto_core::AccountKeySet& new_account, const Staged& staged) {
  if (auto written = rotation::write_staged_account_and_journal(data_dir, new_account, staged.vault_folders,
                                                                staged.deleted_folders);
      !written) {
    resume_interrupted_rekey(data_dir);
    return std::unexpected(std::move(written.error()));
  }
  // No session may write to a live folder while it is being replaced.
  if (auto locked = session::lock_all(state); !locked) return std::unexpected(std::move(locked.error()));
  if (auto committed = rotation::commit_staged_account(data_dir, plan.account_text); !committed) {
    resume_interrupted_rekey(data_dir);
    return std::unexpected(std::move(committed.error()));
  }
  resume_interrupted_rekey(data_dir);
  return {};
}

}  // namespace

CoreResult<RotateKeysResult> change_master_password_and_rotate_keys(session::CoreState& state,
                                                                   const base::SecretString& current_password,
                                                                   const base::SecretString& next_password,
                                                                   const crypto_core::KdfCost& cost,
                                                                   const session::VaultUpkeep& upkeep) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  if (!state.begin_rotation()) return std::unexpected(FfiError::Unavailable{std::string(session::rotation_in_progress_text)});
  RotationRun run(state);

  resume_interrupted_rekey(*data);
  if (holds(*data, journal_file_name)) return std::unexpected(FfiError::Unavailable{std::string(unfinished_rotation_text)});
  if (auto refused = refuse_synced_vaults(*data); !refused) return std::unexpected(std::move(refused.error()));

  auto plan = rotation::plan_rotation(*data);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto rekeyed = make_new_keys(*plan, current_password, next_password, cost);
  if (!rekeyed) return std::unexpected(std::move(rekeyed.error()));
  auto rewrapped = rewrap_remaining_entries(*plan, current_password, rekeyed->unlocked);
  if (!rewrapped) return std::unexpected(std::move(rewrapped.error()));
  crypto_core::AccountKeySet new_account = rekeyed->account;
  new_account.vaults = entries_in_account_order(plan->account, rekeyed->account.vaults, rewrapped->account);

  if (auto refused = run.refuse_item_writes(); !refused) return std::unexpected(std::move(refused.error()));
  auto staged = stage_everything(*data, *plan, *rekeyed, *rewrapped);
  if (!staged) {
    (void)remove_tree(*data / staging_dir_name);
    return std::unexpected(std::move(staged.error()));
  }
  if (auto committed = commit(state, *data, *plan, new_account, *staged); !committed)
    return std::unexpected(std::move(committed.error()));

  drop_old_key_holders(*data);
  (void)account_store::save_password_meta(*data, vault_core::time::now_ms());
  if (auto unlocked = vault::unlock(state, next_password, std::nullopt, upkeep); !unlocked)
    return std::unexpected(std::move(unlocked.error()));
  return RotateKeysResult{clamp_to_u32(plan->vaults.size()), clamp_to_u32(staged->records),
                          plan->account.wrapped_ark_recovery.has_value(), {}};
}

std::vector<std::string> list_synced_vaults(const fs::path& data_dir) {
  std::vector<std::string> ids;
  auto folders = account_store::list_vault_folders(data_dir);
  if (!folders) return ids;
  for (const auto& folder : *folders)
    if (holds(folder.path, account_store::sync_config_file_name)) ids.push_back(folder.name);
  return ids;
}

std::expected<void, FfiError> write_publish_marker(const fs::path& vault_folder, std::int64_t rekeyed_at,
                                                   std::optional<std::int64_t> remote_rekeyed_at_before) {
  std::string text;
  {
    base::json::Writer writer(text, base::json::Layout::compact);
    writer.begin_object();
    writer.key("rekeyed_at");
    writer.integer(rekeyed_at);
    writer.key("remote_rekeyed_at_before");
    if (remote_rekeyed_at_before)
      writer.integer(*remote_rekeyed_at_before);
    else
      writer.null();
    writer.end_object();
  }
  if (auto written = write_file_atomic(vault_folder / publish_marker_file_name, text); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

// ---- The bridge's function. The passwords are wiped when their texts are dropped.

std::expected<RotateKeysResult, FfiError> change_master_password_and_rotate_keys(base::SecretString current_password,
                                                                                base::SecretString next_password) {
  return ffi_result(change_master_password_and_rotate_keys(session::core_state(), current_password, next_password));
}

}  // namespace safecore::api::rekey
