#include "safecore/api/sync_adopt/data_swap.hpp"

#include <utility>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "safecore/files.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::sync_adopt {

namespace fs = std::filesystem;

namespace data_swap_detail {

// The folder's own name, also when the path ends in a separator.
fs::path last_component(const fs::path& folder) {
  if (folder.has_filename()) return folder.filename();
  if (folder.has_relative_path()) return folder.parent_path().filename();
  return {};
}

fs::path parent_of(const fs::path& folder) {
  return folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
}

std::string path_text(const fs::path& path) { return base::lossy_utf8(path.native()); }

// Back as before the swap; a state that cannot be given back stays dropped
// (locked) and says so.
void give_back(session::CoreState& state, session::ProcessState detached) {
  if (auto restored = state.restore_state(std::move(detached)); !restored)
    base::log_line("[Orbalen] restoring the unlocked state failed: " + restored.error().message);
}

}  // namespace data_swap_detail

sync::JoinRequest join_request_from_config(sync::SyncConfig config, sync::SyncSecrets secrets,
                                           const base::Uuid& vault) {
  sync::JoinRequest request;
  request.config = std::move(config);
  request.secrets = std::move(secrets);
  request.vault_id = vault.to_string();
  return request;
}

std::string backup_name(const fs::path& data_folder, std::string_view infix, std::int64_t ms) {
  const fs::path name = data_swap_detail::last_component(data_folder);
  std::string first = name.empty() ? std::string("orbalen") : base::lossy_utf8(name.native());
  return first + std::string(infix) + std::to_string(ms);
}

fs::path backup_path(const fs::path& data_folder, std::string_view infix, std::int64_t ms) {
  return data_swap_detail::parent_of(data_folder) / backup_name(data_folder, infix, ms);
}

std::string diagnostic(const CoreFailure& failure) {
  return failure.ffi_error() != nullptr ? failure.ffi_error()->debug() : failure.describe();
}

CoreResult<DataFolderSwap> DataFolderSwap::begin(session::CoreState& state, fs::path data_folder, fs::path backup) {
  // No lock comes between the count read and the state taken, nor before
  // a failed move gives the state back.
  const auto hold = state.hold_lock_change();
  const std::uint64_t locks = state.locks_asked();
  auto detached = state.take_state();
  if (!detached) return std::unexpected(std::move(detached.error()));
  if (auto moved = rename_path(data_folder, backup); !moved) {
    data_swap_detail::give_back(state, std::move(*detached));
    return std::unexpected(FfiError::from_io_error(std::move(moved.error())));
  }
  if (auto created = create_folder_tree(data_folder); !created) {
    // Nothing may be left without a data folder: the old one goes back.
    (void)remove_path(data_folder);
    if (auto back = rename_path(backup, data_folder); !back) {
      base::log_line("[Orbalen] data folder could not be moved back: " + back.error().describe() + " — 原数据在 " +
                     data_swap_detail::path_text(backup));
      return std::unexpected(FfiError::from_io_error(std::move(created.error())));
    }
    data_swap_detail::give_back(state, std::move(*detached));
    return std::unexpected(FfiError::from_io_error(std::move(created.error())));
  }
  return DataFolderSwap(state, std::move(data_folder), std::move(backup), std::move(*detached), locks);
}

bool DataFolderSwap::lock_asked_meanwhile() const { return state_->locks_asked() != locks_at_begin_; }

void DataFolderSwap::finish() {
  const auto hold = state_->hold_lock_change();
  if (!lock_asked_meanwhile()) return;
  // The steps drop the keys even behind a poisoned lock; the poisoning is told here.
  if (auto locked = session::lock_all(*state_); !locked)
    base::log_line("[Orbalen] locking after the data folder's swap failed: " + locked.error().message);
}

void DataFolderSwap::roll_back(const CoreFailure& reason, std::string_view operation,
                               const std::function<void()>& before_delete) {
  // Held until the old state is back (or dropped), so a lock asked for now
  // comes after and takes it.
  const auto hold = state_->hold_lock_change();
  (void)session::lock_all(*state_);
  if (before_delete) before_delete();
  (void)remove_tree(data_folder_);
  if (auto back = rename_path(backup_, data_folder_); !back) {
    base::log_line("[Orbalen] " + std::string(operation) + " rollback failed (" + diagnostic(reason) +
                   "): " + back.error().describe() + " — 原数据在 " + data_swap_detail::path_text(backup_));
    return;
  }
  if (detached_ && lock_asked_meanwhile())
    base::log_line("[Orbalen] a lock was asked for during the data folder's swap: the state before it stays locked");
  else if (detached_)
    data_swap_detail::give_back(*state_, std::move(*detached_));
  detached_.reset();
}

}  // namespace safecore::api::sync_adopt
