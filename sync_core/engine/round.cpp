/*
 * Runs a sync from the first read to the final report. sync_vault picks how conflicts are decided,
 * and run_sync releases a lock left behind earlier and then runs rounds, at most
 * max_publish_attempts of them. Each attempt has its own RoundState, which run_round passes
 * through the steps: read, check, plan, download, upload, publish, clean up. A lost publication
 * race leads to another attempt, while an error ends the sync at once. Records written between the
 * steps let a later round tell finished work from local edits.
 */
#include "sync_core/engine/round.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "sync_core/engine/attachments.hpp"
#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/files.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/progress.hpp"
#include "sync_core/engine/publish_lock.hpp"
#include "sync_core/engine/round_state.hpp"
#include "sync_core/keyset_anchor.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine {

using manifest::ManifestStamp;

// Version, time and writer identify a publication here; the item lists are not compared, which is
// why a stamp is enough.
bool manifests_differ(const ManifestStamp& stamp, const SyncManifest& manifest) {
  return manifest.manifest_version != stamp.version || manifest.updated_at != stamp.at ||
         manifest.last_writer != stamp.writer;
}

// Replaces an entry whatever its age; where an older entry must not overwrite a newer one,
// upsert_item_if_newer is the one to use.
void upsert_item(std::vector<SyncManifestItem>& items, const SyncManifestItem& item) {
  auto found = std::find_if(items.begin(), items.end(), [&](const SyncManifestItem& i) { return i.id == item.id; });
  if (found == items.end())
    items.push_back(item);
  else
    *found = item;
}

bool upsert_item_if_newer(std::vector<SyncManifestItem>& items, const SyncManifestItem& item) {
  auto found = std::find_if(items.begin(), items.end(), [&](const SyncManifestItem& i) { return i.id == item.id; });
  if (found == items.end()) {
    items.push_back(item);
    return true;
  }
  // On equal times the larger device id wins: an item of time 5 from device 3 replaces one of time
  // 5 from device 2. A full tie keeps the present entry and returns false.
  const bool newer = item.updated_at > found->updated_at ||
                     (item.updated_at == found->updated_at && item.last_modifier > found->last_modifier);
  if (newer) *found = item;
  return newer;
}

SyncResult<void> preserve_conflict_copy(const std::filesystem::path& vault_folder, const base::Uuid& id,
                                        std::uint32_t version, std::span<const std::uint8_t> bytes) {
  const auto copy = vault_core::conflict_copy_path(vault_folder, id, version);
  std::error_code error;
  // The first copy for an id and version stands: a later call writes nothing and still reports
  // success.
  if (std::filesystem::exists(copy, error)) return {};
  return write_atomic(copy, bytes);
}
namespace {

bool merge_candidate_named(const SyncReport& report, const base::Uuid& id) {
  return std::any_of(report.merge_candidates.begin(), report.merge_candidates.end(),
                     [&](const MergeCandidate& c) { return c.id == id; });
}

}  // namespace

namespace round_steps {

SyncResult<manifest::BlobHash> hash_of_file(const std::filesystem::path& path, FileHashCache* cache) {
  // With a cache the answer comes from it; without one the whole file is read and hashed.
  if (cache != nullptr) return cache->hash(path);
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return manifest::hash_blob(*bytes);
}

}  // namespace round_steps

void keep_sync_base_copy(const std::filesystem::path& vault_folder, const std::vector<SyncManifestItem>& items,
                         SyncReport& report, FileHashCache* cache) {
  for (const auto& item : items) {
    // An item that the report names as a merge candidate keeps the copy it has: both the removal
    // and the rewrite below are skipped.
    if (merge_candidate_named(report, item.id)) continue;
    const auto copy = vault_core::sync_base_item_path(vault_folder, item.id);
    if (item.is_purged()) {
      std::error_code ignored;
      std::filesystem::remove(copy, ignored);
      continue;
    }
    // A copy that already has the base's bytes is left alone. A missing or unreadable one gives an
    // error instead of a hash and is written below.
    if (auto kept = round_steps::hash_of_file(copy, cache); kept && *kept == item.blob_hash) continue;
    for (const auto& source :
         {vault_core::item_path(vault_folder, item.id), vault_core::trash_item_path(vault_folder, item.id)}) {
      // The item file is tried first, then the one in the trash. The hash is taken from the very
      // bytes that are written, so a file edited in the meantime cannot become the base copy. When
      // neither source matches, nothing is written.
      auto bytes = read_whole_file(source);
      if (!bytes || manifest::hash_blob(*bytes) != item.blob_hash) continue;
      // Not synced one by one: a copy lost to a power cut fails its hash
      // check and is written again.
      if (auto written = write_atomic(copy, *bytes, base::Durability::deferred); !written)
        report.warn(warning_kind_of(written.error(), SyncWarningKind::other),
                    "keep sync base copy for " + item.id.to_string() + " failed: " + written.error().display());
      else if (cache != nullptr)
        cache->remember(copy, item.blob_hash);
      break;
    }
  }
}

namespace round_steps {

namespace {

// The store's manifest is the one this device last settled with and nothing
// here changed: the keyset is still checked, the plan would be empty.
SyncResult<SyncReport> quiet_round(RoundState& state) {
  // run_round branches off to here before check_identity, so the vault id has to be compared here.
  if (state.base.vault_id != state.context.vault_id) return std::unexpected(SyncError::VaultIdMismatch{});
  if (auto keyset = check_keyset_against_anchor(state.keyset_check()); !keyset)
    return std::unexpected(std::move(keyset.error()));
  state.new_base = state.base;
  sweep_remote(state.context, state.new_base, state.report);
  // The sweep may have moved last_sweep_at, and then the base is no longer the one whose hash the
  // seen record holds. The store's manifest is unchanged, so the base's items serve as the store's
  // items when the record is made again.
  if (state.new_base.last_sweep_at != state.base.last_sweep_at) {
    state.store_items = state.base.items;
    state.new_base_items.rebuild();
    remember_if_settled(state);
  }
  state.report.finished_at = state.now();
  return std::move(state.report);
}

SyncResult<SyncReport> run_round(RoundState& state) {
  state.report.started_at = state.now();
  if (auto read = read_sides(state); !read) return std::unexpected(std::move(read.error()));
  if (state.remote_unchanged) return quiet_round(state);
  if (auto taken = take_unconfirmed_base(state); !taken) return std::unexpected(std::move(taken.error()));
  identify_and_repair_inputs(state);
  if (auto same = check_identity(state); !same) return std::unexpected(std::move(same.error()));
  // The keyset is checked before the first download or upload step, so a mismatch ends the round
  // before any item is moved.
  if (auto keyset = check_keyset_against_anchor(state.keyset_check()); !keyset)
    return std::unexpected(std::move(keyset.error()));
  // The planner looks for purges in the manifests' own entries, so the purge log has to be applied
  // before plan_sync runs. The index of local items is rebuilt right after, before later steps
  // look anything up.
  apply_purge_log(state.context, state.local, state.remote.items);
  state.local_items.rebuild();
  state.plan = plan_sync(state.base, state.local, state.remote);
  state.withdraw_purge.insert(state.plan.withdraw_purge.begin(), state.plan.withdraw_purge.end());
  settle_conflicts(state);
  start_new_base(state);
  // Must come before apply_downloads: if the process is killed between two files, this record is
  // what marks them as downloads.
  if (auto begun = record_downloads_begun(state); !begun) return std::unexpected(std::move(begun.error()));
  apply_downloads(state);
  // A store gone mid-round would make every later step wait out its tries:
  // what arrived is recorded and the round says the store cannot be reached.
  if (state.store_gone) {
    record_applied(state);
    return std::unexpected(std::move(*state.store_gone));
  }
  apply_remote_deletes(state);
  // Follows the remote deletions because they change files in the vault folder too and belong in
  // the same record.
  record_applied(state);
  state.attachments_sent = sync_attachments(state.context, state.report);
  send_uploads(state);
  // Nothing is published: the next round sends again what went up.
  if (state.store_gone) return std::unexpected(std::move(*state.store_gone));
  send_local_deletes(state);
  if (auto flushed = flush_staged_uploads(state); !flushed) return std::unexpected(std::move(flushed.error()));
  apply_remote_purges(state);
  push_local_purges(state);
  collect_superseded_remote_blobs(state);
  // Recorded before publication, because once the base moves on it no longer shows which files
  // came down.
  if (auto owed = record_rebuild_owed(state); !owed) return std::unexpected(std::move(owed.error()));
  if (auto published = publish_or_record(state); !published) return std::unexpected(std::move(published.error()));
  // Without a publication of its own the round skips the sweep and the base copies. The applied
  // and unconfirmed records go only after record_lost_race has succeeded; if it fails, they stay
  // for the next round.
  if (state.lost_race || state.held_back) {
    if (auto recorded = record_lost_race(state); !recorded) return std::unexpected(std::move(recorded.error()));
    drop_applied(state);
    drop_unconfirmed(state);
    state.report.finished_at = state.now();
    return std::move(state.report);
  }
  // The store's item list is handed over only when this round published under a lock; otherwise
  // the sweep gets null.
  sweep_remote(state.context, state.new_base, state.report,
               state.published_under_lock && state.store_items ? &*state.store_items : nullptr);
  keep_sync_base_copy(state.context.vault_folder, state.new_base.items, state.report, state.context.hash_cache);
  // The records are dropped only now, after the new base has been dealt with. The error returns
  // above come before this point and so leave them for the next round.
  drop_applied(state);
  drop_unconfirmed(state);
  remember_if_settled(state);
  state.report.finished_at = state.now();
  return std::move(state.report);
}

}  // namespace

}  // namespace round_steps

namespace {

// The progress counters read zero whenever a round ends.
struct ProgressResetOnExit {
  // A destructor covers each return of run_sync, and an exception as well.
  ~ProgressResetOnExit() { progress_reset(); }
};

// What earlier attempts of one sync did to this computer stays in the
// report of the attempt that ends it; what they sent did not count, as no
// manifest took it.
void carry_earlier_attempt(SyncReport& last, SyncReport earlier) {
  last.started_at = earlier.started_at;
  if (!last.stale_remote) last.stale_remote = earlier.stale_remote;
  // Warnings are merged with the earlier ones first and each text once: A, B and then B, C give A,
  // B, C. Texts and kinds are matched by position, so both lists are rebuilt through warn() and
  // moved together. Where a text repeats, its earlier kind stands.
  SyncReport warned;
  for (const SyncReport* report : {&earlier, &last})
    for (std::size_t at = 0; at < report->warnings.size(); ++at)
      if (std::find(warned.warnings.begin(), warned.warnings.end(), report->warnings[at]) == warned.warnings.end())
        warned.warn(report->warning_kind(at), report->warnings[at]);
  last.warnings = std::move(warned.warnings);
  last.warning_kinds = std::move(warned.warning_kinds);
  for (const auto& id : earlier.changed_ids)
    if (std::find(last.changed_ids.begin(), last.changed_ids.end(), id) == last.changed_ids.end())
      last.changed_ids.push_back(id);
  for (const auto& candidate : earlier.merge_candidates)
    if (!merge_candidate_named(last, candidate.id)) last.merge_candidates.push_back(candidate);
  // `earlier` already holds the sum of the attempts before it, so adding it once is enough:
  // downloads of 2, 0 and 1 are carried as 2, 2 and 3.
  last.items_downloaded += earlier.items_downloaded;
  last.deletions_applied += earlier.deletions_applied;
  last.items_purged += earlier.items_purged;
  last.conflicts_resolved += earlier.conflicts_resolved;
  last.conflict_copies += earlier.conflict_copies;
  last.blobs_deleted += earlier.blobs_deleted;
}

// Spreads devices that keep meeting at the store.
void pause_before_replanning(const SyncContext& context, int attempt) {
  // The remainder is 0 to 39, so the first pause lasts 20 to 59 ms and the second twice that. A
  // last byte of 47 gives 7, and so 54 ms after attempt 2.
  const auto spread = static_cast<int>(context.device_id.bytes[15] % 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(attempt * (20 + spread)));
}

}  // namespace

SyncResult<SyncReport> run_sync(SyncContext& context, const ConflictDecider& decider) {
  ProgressResetOnExit reset;
  // A publish lock an earlier round failed to release keeps the other
  // devices waiting: it goes first, whether or not this round publishes.
  const std::optional<SyncError> owed = release_stranded_lock(context.store, context.vault_folder);
  std::optional<SyncReport> earlier;
  for (int attempt = 1;; ++attempt) {
    const bool last_attempt = attempt >= max_publish_attempts;
    // Nothing of a lost attempt's state is reused except its merge candidates, which the new round
    // is given at the start.
    RoundState round(context, decider, last_attempt,
                     earlier ? earlier->merge_candidates : std::vector<MergeCandidate>{});
    auto report = round_steps::run_round(round);
    if (!report) return report;
    // Added on the first attempt only; carry_earlier_attempt brings it into the later reports.
    if (owed && !earlier)
      report->warn(warning_kind_of(*owed, SyncWarningKind::other),
                   "release earlier publish lock failed: " + owed->display());
    if (earlier) carry_earlier_attempt(*report, std::move(*earlier));
    // A race lost on the last attempt still returns the report, not an error.
    if (!round.lost_race || last_attempt) return report;
    earlier = std::move(*report);
    pause_before_replanning(context, attempt);
  }
}

SyncResult<SyncReport> sync_vault(SyncContext& context) {
  // The decider is a temporary that run_sync takes by reference; it lives until the call has
  // returned.
  return run_sync(context, context.consult_decider ? ConflictDecider(defer_conflict_decision)
                                                   : ConflictDecider(default_conflict_decision));
}

}  // namespace sync_core::engine
