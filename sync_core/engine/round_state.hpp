// The working state of one sync round and the steps that make the round
// (round.hpp): reading the three sides, settling conflicts, the transfers,
// the purges, the publication and the reclaim of superseded blobs. Each
// step reads and writes the state; the state is dropped at the round's end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sync_core/engine/context.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/item_index.hpp"
#include "sync_core/engine/planner.hpp"
#include "sync_core/engine/reclaim.hpp"
#include "sync_core/keyset_anchor.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace sync_core::engine {

struct RoundState {
  // `earlier_candidates`: those an earlier attempt of this sync named, whose
  // ancestor copies must stay as they are.
  RoundState(const SyncContext& round_context, const ConflictDecider& round_decider, bool is_last_attempt,
             std::vector<MergeCandidate> earlier_candidates)
      : context(round_context), decider(round_decider), last_attempt(is_last_attempt) {
    report.merge_candidates = std::move(earlier_candidates);
  }
  RoundState(const RoundState&) = delete;
  RoundState& operator=(const RoundState&) = delete;

  std::int64_t now() const { return std::max<std::int64_t>(context.clock.unix_ms(), 0); }
  const std::filesystem::path& folder() const { return context.vault_folder; }
  void warn(SyncWarningKind kind, std::string text) { report.warn(kind, std::move(text)); }
  KeysetCheck keyset_check() const {
    return {context.store, context.vault_id, context.vault_folder, context.sealer, context.clock};
  }

  const SyncContext& context;
  const ConflictDecider& decider;
  const bool last_attempt;
  bool lost_race = false;
  bool held_back = false;  // nothing published, as the repair of a stale store could not be whole
  std::optional<PendingReclaim> pending_reclaim;
  SyncReport report;
  SyncManifest base, local, remote, fetched, new_base;
  IndexedItems base_items{base.items}, local_items{local.items}, remote_items{remote.items},
      new_base_items{new_base.items};
  std::unordered_set<base::Uuid, UuidHash> withdraw_purge;
  std::vector<SyncManifestItem> snapshot;
  manifest::ManifestStamp planned_against;
  bool stale = false;
  SyncPlan plan;
  std::map<base::Uuid, bool> decisions;  // true: take remote
  std::set<base::Uuid> locally_kept, remote_not_kept;
  std::unordered_set<base::Uuid, UuidHash> sent;  // ids whose local state went to the store
  std::vector<ReclaimEntry> reclaim;
  std::vector<base::Uuid> published_purges;
  std::uint32_t failed_uploads = 0;
  std::uint32_t attachments_sent = 0;
  // Set when the downloads or uploads found the store gone: the round ends with it.
  std::optional<SyncError> store_gone;
  // Remote entries written into the vault folder and not yet in a written
  // base: those an earlier round left (the first `adopted`), then this one's.
  std::vector<SyncManifestItem> applied;
  std::size_t adopted = 0;
  bool applied_listed = false;  // the file named entries when the round began
  bool begun_listed = false;    // the downloads-begun file names entries
  // What an earlier round would have written for its base, its publication
  // unconfirmed; and whether that file is to go when this round's base is written.
  std::optional<SyncManifest> unconfirmed;
  bool unconfirmed_listed = false;
  bool unconfirmed_taken = false;  // the base is that one, not the file's
  std::optional<manifest::BlobHash> base_file_hash;
  bool local_changed = false;
  bool remote_unchanged = false;
  // The store's token of the manifest it holds as this round ends, and
  // whether it identifies those bytes alone; the items that manifest names.
  std::optional<std::pair<std::string, bool>> store_token;
  std::optional<std::vector<SyncManifestItem>> store_items;
  bool published_under_lock = false;  // store_items are what this round published while holding the lock
};

namespace round_steps {

// The hash of a file's bytes, through the cache when there is one.
SyncResult<manifest::BlobHash> hash_of_file(const std::filesystem::path& path, FileHashCache* cache);

// Reading the sides (round_read.cpp).
SyncResult<void> read_sides(RoundState& state);
SyncResult<void> take_unconfirmed_base(RoundState& state);
SyncResult<void> check_identity(const RoundState& state);
void identify_and_repair_inputs(RoundState& state);

// Conflicts (round_conflicts.cpp).
void settle_conflicts(RoundState& state);

// Transfers (round_transfers.cpp).
SyncResult<void> adopt_applied_downloads(RoundState& state);
SyncResult<void> record_downloads_begun(RoundState& state);
void record_applied(RoundState& state);
SyncResult<void> record_rebuild_owed(RoundState& state);
void drop_applied(RoundState& state);
void drop_unconfirmed(RoundState& state);
void start_new_base(RoundState& state);
void apply_downloads(RoundState& state);
void apply_remote_deletes(RoundState& state);
void send_uploads(RoundState& state);
SyncResult<void> flush_staged_uploads(const RoundState& state);
void send_local_deletes(RoundState& state);

// Purges (round_purges.cpp).
void apply_remote_purges(RoundState& state);
void push_local_purges(RoundState& state);

// Publication (round_publish.cpp).
SyncResult<void> publish_or_record(RoundState& state);
SyncResult<void> record_lost_race(RoundState& state);
void remember_if_settled(RoundState& state);

// Reclaim (round_reclaim.cpp).
void collect_superseded_remote_blobs(RoundState& state);
void add_in_use(std::set<manifest::BlobHash>& in_use, const SyncManifest& manifest);
std::vector<ReclaimEntry> reclaim_pending(RoundState& state, const SyncManifest& current,
                                          const std::set<manifest::BlobHash>& in_use);
void store_pending(RoundState& state, PendingReclaim pending);
void reclaim_after_publish(RoundState& state, const SyncManifest* replaced, const SyncManifest& published);

}  // namespace round_steps

}  // namespace sync_core::engine
