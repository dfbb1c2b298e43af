// What a sync round works on, lent by its caller, and what it reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "sync_core/engine/planner.hpp"
#include "sync_core/error.hpp"
#include "sync_core/item_signer.hpp"
#include "sync_core/manifest/records.hpp"
#include "sync_core/remote_store.hpp"
#include "sync_core/sealer.hpp"

namespace sync_core::engine {

class FileHashCache;

// Shared read-only with the download workers while a round runs.
struct SyncContext {
  std::filesystem::path vault_folder;
  const RemoteStore& store;
  const SyncSealer& sealer;
  base::Uuid device_id{};
  base::Uuid vault_id{};
  // True: conflicts go to the caller's ConflictDecider; false: the standing rule.
  bool consult_decider = false;
  // Every "now" of the round; tests hand in a clock they move.
  const base::Clock& clock = base::system_clock();
  // The caller's per-vault cache of file hashes; none: every file is read.
  FileHashCache* hash_cache = nullptr;
  // Signs each download before it is written; none: downloads are written
  // unsigned and the caller signs them after the round.
  const ItemSigner* item_signer = nullptr;
};

// The remote manifest was older than what this device had already seen.
struct StaleRemote {
  std::uint64_t remote_manifest_version = 0;
  std::uint64_t seen_manifest_version = 0;
  std::uint32_t items_regressed = 0;
  std::uint32_t items_unanchored = 0;
  friend bool operator==(const StaleRemote&, const StaleRemote&) = default;
};

// An EditEdit conflict whose losing side was kept as a copy, to be merged
// field by field while the sync-base copy still has this hash.
struct MergeCandidate {
  manifest::BlobHash base_blob_hash{};
  base::Uuid id{};
  std::uint32_t copy_version = 0;
  friend bool operator==(const MergeCandidate&, const MergeCandidate&) = default;
};

// What a warning means for the user, given where it is made: an item or a
// deletion that did not go up or come down, a publication left to the next
// round, or a store folder that is not there.
enum class SyncWarningKind : std::uint8_t { other, not_uploaded, not_downloaded, deferred, remote_folder_missing };

// The kind of a warning about `error` made where `site` applies: a missing
// store folder says so whatever the step.
SyncWarningKind warning_kind_of(const SyncError& error, SyncWarningKind site) noexcept;

struct SyncReport {
  std::optional<StaleRemote> stale_remote;
  std::vector<SyncConflict> unresolved_conflicts;  // in plan order
  std::vector<std::string> warnings;               // in the order they happened
  // The kind of each of `warnings`, at the same position; a warning beyond
  // its end is `other`.
  std::vector<SyncWarningKind> warning_kinds;
  std::vector<base::Uuid> changed_ids;
  std::vector<MergeCandidate> merge_candidates;
  std::int64_t started_at = 0;  // 0 when the clock reads before 1970
  std::int64_t finished_at = 0;
  std::uint32_t items_uploaded = 0;
  std::uint32_t items_downloaded = 0;
  std::uint32_t deletions_applied = 0;
  std::uint32_t deletions_uploaded = 0;
  std::uint32_t conflicts_resolved = 0;
  std::uint32_t conflict_copies = 0;
  std::uint32_t pending_conflicts = 0;
  std::uint32_t items_purged = 0;
  std::uint32_t purges_pushed = 0;
  std::uint32_t blobs_deleted = 0;
  // Attachments this round could not exchange (a failed transfer each; when
  // the remote folder could not be listed, every local one, at least 1).
  std::uint32_t attachments_not_synced = 0;
  // Set by the sync API after the round, never by the round.
  bool password_changed_elsewhere = false;
  // How far this computer's clock was ahead of the server's (negative:
  // behind), when by more than the tolerance: the later edit of two wins by
  // its time, so a clock that is off decides conflicts wrongly. Set by the
  // sync API after the round from the server's own time.
  std::optional<std::int64_t> clock_offset_ms;

  void warn(SyncWarningKind kind, std::string text);
  SyncWarningKind warning_kind(std::size_t at) const noexcept;
};

}  // namespace sync_core::engine
