// One sync round of one vault at the core's level: the vault id turned into
// what the engine needs, the key set guarded before the engine's round and
// reconciled after it, then the follow-up that keeps the vault folder
// consistent (re-signing, field-by-field merges, staged copies into
// history) and the AI access log merged both ways.
//
// Rounds of one vault folder run one at a time: a second caller (the UI's
// debounce, its poll, a manual sync) waits for the first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/core_result.hpp"
#include "sync_core/engine/context.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

inline constexpr std::string_view sync_not_configured_text = "sync not configured";
inline FfiError sync_not_configured() {
  return FfiError(FfiError::InvalidInput{std::string(sync_not_configured_text)})
      .with_cause(base::ErrorCause::SyncNotConfigured);
}
// How far this computer's clock may be from the sync server's before a
// round says so: edits are ordered by their times.
inline constexpr std::int64_t clock_offset_tolerance_ms = 5 * 60 * 1000;

// This clock's lead over the server's last reply (negative: behind), when
// it is beyond the tolerance; none when within it or the store gave no time.
std::optional<std::int64_t> clock_offset_beyond_tolerance(const sync_core::RemoteStore& store, std::int64_t now_ms);

// The user's answers to conflicts: item id text, "local" or "remote".
using ConflictDecisions = std::vector<std::pair<std::string, std::string>>;
// True: the remote version wins. Entries whose id is no UUID or whose
// choice is neither word exactly are skipped; of repeated ids the last wins.
using DecisionMap = std::map<base::Uuid, bool>;
DecisionMap parse_decisions(const ConflictDecisions& decisions);

// The engine's report with master password adoption noted. `retry_merged`:
// a second round uploads what this one merged field by field.
CoreResult<sync_core::engine::SyncReport> run_vault_sync(session::CoreState& state,
                                                         const std::optional<std::string>& vault_id,
                                                         const ConflictDecisions& decisions, bool retry_merged);

// The rounds of one vault folder held back while a caller changes the folder
// around them (membership refresh, rebuilds, member removal).
class VaultRoundHold {
 public:
  explicit VaultRoundHold(std::unique_lock<std::mutex> held) : held_(std::move(held)) {}

 private:
  std::unique_lock<std::mutex> held_;
};
VaultRoundHold hold_vault_rounds(const std::filesystem::path& vault_folder);
// run_vault_sync for a caller that holds the vault folder's rounds.
CoreResult<sync_core::engine::SyncReport> run_vault_sync(session::CoreState& state, const VaultRoundHold& held,
                                                         const std::optional<std::string>& vault_id,
                                                         const ConflictDecisions& decisions, bool retry_merged);

// The candidates whose sync-base copy still has the expected hash, merged
// into the current item; the number merged. Never fails.
std::uint32_t auto_merge_conflicts(session::CoreState& state, std::string_view vault_id,
                                   const std::filesystem::path& vault_folder,
                                   const std::vector<sync_core::engine::MergeCandidate>& candidates);
// Signs and indexes what an interrupted round left, the items it had
// downloaded (`downloaded`) first; problems are logged.
void reconcile_after_failed_sync(session::CoreState& state, std::string_view vault_id,
                                 std::span<const base::Uuid> downloaded = {});
// "<uuid>/ai_access.enc" merged with the vault's log both ways; problems are logged.
void sync_ai_access_log(session::CoreState& state, std::string_view vault_id, const base::Uuid& vault_uuid,
                        const sync_core::RemoteStore& store);

}  // namespace safecore::api::sync
