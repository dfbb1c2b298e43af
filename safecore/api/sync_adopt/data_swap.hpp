// What adopting a vault and rejoining a rekeyed one share: the join request
// made from the vault's sync setup, and the swap of the whole data folder
// for a fresh one with the process's unlocked state detached meanwhile, put
// back when a later step fails. The old data folder is never deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/api/sync/bootstrap.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/session.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync_adopt {

inline constexpr std::string_view merge_backup_infix = ".before-merge-";
inline constexpr std::string_view rejoin_backup_infix = ".before-rejoin-";

// The join of the vault `vault` from the storage the configuration names,
// with every provider setting it has (S3 and OneDrive included) and the
// vault's credentials; the master password and display name still to set.
sync::JoinRequest join_request_from_config(sync::SyncConfig config, sync::SyncSecrets secrets, const base::Uuid& vault);

// "<last component of the data folder><infix><ms>": the component as text
// (bytes that are not UTF-8 as U+FFFD), "orbalen" when there is none.
std::string backup_name(const std::filesystem::path& data_folder, std::string_view infix, std::int64_t ms);
// That name beside the data folder.
std::filesystem::path backup_path(const std::filesystem::path& data_folder, std::string_view infix, std::int64_t ms);

// The data folder moved aside and a fresh one in its place, the unlocked
// state held here meanwhile. Unless rolled back, the old state is wiped when
// the swap ends (the caller's success). A lock asked for meanwhile (the join
// downloads for seconds, and the screen may lock) holds at either end: the
// old state is not given back, and the fresh one is locked.
class DataFolderSwap {
 public:
  // Every caller read that needs the old state comes before. On failure
  // nothing has changed and the old state is back.
  static CoreResult<DataFolderSwap> begin(session::CoreState& state, std::filesystem::path data_folder,
                                          std::filesystem::path backup);

  DataFolderSwap(DataFolderSwap&&) noexcept = default;
  DataFolderSwap& operator=(DataFolderSwap&&) noexcept = default;

  const std::filesystem::path& data_folder() const noexcept { return data_folder_; }
  const std::filesystem::path& backup() const noexcept { return backup_; }

  // Locks what the join unlocked, runs `before_delete` (folders that must
  // survive leave the fresh data folder), deletes the fresh folder, moves
  // the old one back and restores the old state. `operation` names the
  // caller in the log line of a failed move ("adopt", "rejoin").
  void roll_back(const CoreFailure& reason, std::string_view operation,
                 const std::function<void()>& before_delete = {});
  // The caller succeeded: the fresh state stays, locked if a lock was asked
  // for since the swap began.
  void finish();

 private:
  DataFolderSwap(session::CoreState& state, std::filesystem::path data_folder, std::filesystem::path backup,
                 session::ProcessState detached, std::uint64_t locks_at_begin)
      : state_(&state),
        data_folder_(std::move(data_folder)),
        backup_(std::move(backup)),
        detached_(std::move(detached)),
        locks_at_begin_(locks_at_begin) {}

  bool lock_asked_meanwhile() const;

  session::CoreState* state_;
  std::filesystem::path data_folder_;
  std::filesystem::path backup_;
  std::optional<session::ProcessState> detached_;
  std::uint64_t locks_at_begin_;
};

// The failure's diagnostic form: the variant with its values.
std::string diagnostic(const CoreFailure& failure);

}  // namespace safecore::api::sync_adopt
