#include "safecore/api/rotation/apply.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/api/biometric/biometric.hpp"
#include "safecore/api/rekey/journal.hpp"
#include "safecore/api/rekey/resume.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/rotation/commit.hpp"
#include "safecore/api/rotation/stage_vault.hpp"
#include "safecore/api/rotation/sync_first.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::rotation {

namespace fs = std::filesystem;

namespace {

// Item writes stay refused while this lives.
class RefusedItemWrites {
 public:
  explicit RefusedItemWrites(session::CoreState& state) : state_(state) {}
  RefusedItemWrites(const RefusedItemWrites&) = delete;
  RefusedItemWrites& operator=(const RefusedItemWrites&) = delete;
  ~RefusedItemWrites() {
    if (refused_) (void)state_.refuse_item_writes(false);
  }
  std::expected<void, Aborted> begin() {
    if (auto refused = state_.refuse_item_writes(true); !refused) return refused;
    refused_ = true;
    return {};
  }

 private:
  session::CoreState& state_;
  bool refused_ = false;
};

struct Staged {
  std::vector<std::string> vault_folders;
  std::vector<std::string> deleted_folders;
  std::uint64_t records = 0;
};

std::expected<void, FfiError> stage_deleted_entries(const fs::path& staging, const PreparedRotation& prepared,
                                                    Staged& staged) {
  for (const auto& deleted : prepared.deleted_entries) {
    if (auto written = vault_deletion::write_account_entry(staging / deleted.folder_name, deleted.entry); !written)
      return std::unexpected(std::move(written.error()));
    staged.deleted_folders.push_back(deleted.folder_name);
  }
  return {};
}

std::expected<Staged, FfiError> stage_everything(const fs::path& data_dir, const PreparedRotation& prepared) {
  const fs::path staging = data_dir / api::rekey::staging_dir_name;
  (void)remove_tree(staging);
  if (auto made = create_folder_tree(staging); !made)
    return std::unexpected(FfiError::from_io_error(std::move(made.error())));
  Staged staged;
  const auto& vaults = prepared.plan.vaults;
  const std::size_t count = std::min(vaults.size(), prepared.rekeyed.vaults.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& keys = prepared.rekeyed.vaults[i];
    auto records =
        stage_vault(vaults[i].live, staging / vaults[i].name, {keys.slot, keys.previous_keys, keys.rotated_keys});
    if (!records) return std::unexpected(std::move(records.error()));
    staged.records += *records;
    staged.vault_folders.push_back(vaults[i].name);
  }
  if (auto entries = stage_deleted_entries(staging, prepared, staged); !entries)
    return std::unexpected(std::move(entries.error()));
  return staged;
}

// Written into the staged folders, so each synced vault carries its marker
// from the commit on: a publication that never happens is retried by the
// vault's next sync.
std::expected<void, FfiError> stage_publish_markers(const fs::path& data_dir, const PreparedRotation& prepared,
                                                    std::int64_t rekeyed_at) {
  const fs::path staging = data_dir / api::rekey::staging_dir_name;
  for (const auto& vault : prepared.synced_vaults) {
    const fs::path folder = fs::exists(staging / vault.vault_id) ? staging / vault.vault_id : data_dir / vault.vault_id;
    if (auto written = api::rekey::write_publish_marker(folder, rekeyed_at, vault.rekeyed_at); !written)
      return std::unexpected(std::move(written.error()));
  }
  return {};
}

// The commit and the swaps. Before the rename a failure leaves the old keys:
// the resume removes the staged files at once.
CoreResult<void> commit(session::CoreState& state, const fs::path& data_dir, const PreparedRotation& prepared,
                        const Staged& staged) {
  // The staged copies were written without an fsync each: one flush of their
  // file system puts all of them on disk before the journal can name them.
  if (auto synced = base::sync_file_system(data_dir / api::rekey::staging_dir_name); !synced) {
    api::rekey::resume_interrupted_rekey(data_dir);
    return std::unexpected(FfiError::from_io_error(std::move(synced.error())));
  }
  if (auto written = write_staged_account_and_journal(data_dir, prepared.new_account, staged.vault_folders,
                                                      staged.deleted_folders);
      !written) {
    api::rekey::resume_interrupted_rekey(data_dir);
    return std::unexpected(std::move(written.error()));
  }
  // No session may write to a live folder while it is being replaced.
  if (auto locked = session::lock_all(state); !locked) return std::unexpected(std::move(locked.error()));
  if (auto committed = commit_staged_account(data_dir, prepared.plan.account_text); !committed) {
    api::rekey::resume_interrupted_rekey(data_dir);
    return std::unexpected(std::move(committed.error()));
  }
  api::rekey::resume_interrupted_rekey(data_dir);
  return {};
}

// After the commit, what still holds or serves the old account key goes.
// The inbox's entries are sealed to the old key: the next report counts them.
void drop_old_key_holders(const fs::path& data_dir) {
  (void)remove_path(data_dir / api::biometric::envelope_file_name);
  const std::size_t unread = ai_inbox::stored_entry_count(ai_inbox_folder(data_dir));
  (void)remove_tree(ai_inbox_folder(data_dir));
  native_socket::pipe_state().inbox.note_dropped(unread);
}

std::uint32_t clamp_to_u32(std::uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n); }

}  // namespace

CoreResult<api::rekey::RotateKeysResult> apply_rotation(session::CoreState& state, const fs::path& data_dir,
                                                        const PreparedRotation& prepared,
                                                        const session::VaultUpkeep& upkeep) {
  RefusedItemWrites refused(state);
  if (auto begun = refused.begin(); !begun) return std::unexpected(std::move(begun.error()));
  const std::int64_t rekeyed_at = vault_core::time::now_ms();
  auto staged = stage_everything(data_dir, prepared);
  if (staged)
    if (auto marked = stage_publish_markers(data_dir, prepared, rekeyed_at); !marked)
      staged = std::unexpected(std::move(marked.error()));
  if (!staged) {
    (void)remove_tree(data_dir / api::rekey::staging_dir_name);
    return std::unexpected(std::move(staged.error()));
  }
  if (auto committed = commit(state, data_dir, prepared, *staged); !committed)
    return std::unexpected(std::move(committed.error()));

  drop_old_key_holders(data_dir);
  (void)account_store::save_password_meta(data_dir, rekeyed_at);
  // The new password's key was derived for the new key set: the unlock unwraps the committed one with it.
  const auto open = [&prepared](const crypto_core::AccountKeySet& key_set) {
    return crypto_core::account::unlock_account_with_password_key(prepared.rekeyed.password_key, key_set);
  };
  if (auto unlocked = api::vault::unlock_with_opener(state, open, std::nullopt, upkeep); !unlocked)
    return std::unexpected(std::move(unlocked.error()));
  return api::rekey::RotateKeysResult{clamp_to_u32(prepared.plan.vaults.size()), clamp_to_u32(staged->records),
                                      prepared.plan.account.wrapped_ark_recovery.has_value(),
                                      publish_rotated_vaults(state, data_dir, rekeyed_at)};
}

}  // namespace safecore::api::rotation
