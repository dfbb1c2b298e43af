/*
 * Turns each decided conflict into a transfer for the side that won, after trying to keep the
 * losing side's bytes as a conflict copy. Decisions for the whole plan are gathered first, then
 * applied one by one through the shared RoundState, whose plan, report and id sets take the
 * results. Because it appends to the plan's transfer lists, it has to run before they are carried
 * out. A copy that fails becomes a warning and does not stop the conflicts after it.
 */
#include "sync_core/engine/round_state.hpp"

#include <string>

#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/files.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine::round_steps {

using manifest::ManifestStamp;

namespace {

// Empty means undecided, true takes the remote side, false keeps the local one.
std::optional<bool> decide(const RoundState& state, const SyncConflict& conflict) {
  const ConflictDecision decision =
      state.context.consult_decider ? state.decider(conflict) : default_conflict_decision(conflict);
  if (decision == ConflictDecision::Undecided) return std::nullopt;
  return decision == ConflictDecision::TakeRemote;
}

// Pairs the base blob, the common ancestor, with the version of the copy just kept, so callers
// reach it only once that copy succeeded. Without a base item there is no ancestor and no
// candidate.
void add_merge_candidate(RoundState& state, const SyncConflict& conflict, std::uint32_t copy_version) {
  if (conflict.kind != ConflictKind::EditEdit) return;
  if (const SyncManifestItem* base_item = state.base_items.find(conflict.id))
    state.report.merge_candidates.push_back({base_item->blob_hash, conflict.id, copy_version});
}

SyncResult<void> keep_remote_copy(RoundState& state, const SyncManifestItem& remote) {
  auto bytes = fetch_checked_blob(state.context, remote, "conflict blob hash mismatch for item ");
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return preserve_conflict_copy(state.folder(), remote.id, remote.version, *bytes);
}

// A deleted local entry's file is its tombstone in trash/, kept as the copy.
void take_remote(RoundState& state, const SyncConflict& conflict) {
  if (const SyncManifestItem* local = state.local_items.find(conflict.id)) {
    const auto path = local->is_deleted() ? vault_core::trash_item_path(state.folder(), conflict.id)
                                          : vault_core::item_path(state.folder(), conflict.id);
    auto bytes = read_whole_file(path);
    // A failed read is carried in the same result as a failed copy, so one branch below reports
    // both.
    auto kept = bytes ? preserve_conflict_copy(state.folder(), conflict.id, local->version, *bytes)
                      : SyncResult<void>(std::unexpected(std::move(bytes.error())));
    if (kept) {
      ++state.report.conflict_copies;
      state.locally_kept.insert(conflict.id);
      add_merge_candidate(state, conflict, local->version);
    } else {
      state.warn(warning_kind_of(kept.error(), SyncWarningKind::not_downloaded),
                 "preserve local " + conflict.id.to_string() + " failed: " + kept.error().display());
    }
  }
  if (const SyncManifestItem* remote = state.remote_items.find(conflict.id)) state.plan.downloads.push_back(*remote);
}

void keep_local(RoundState& state, const SyncConflict& conflict) {
  if (const SyncManifestItem* remote = state.remote_items.find(conflict.id)) {
    auto kept = keep_remote_copy(state, *remote);
    if (kept) {
      ++state.report.conflict_copies;
      add_merge_candidate(state, conflict, remote->version);
    } else {
      state.warn(warning_kind_of(kept.error(), SyncWarningKind::not_downloaded),
                 "preserve remote " + conflict.id.to_string() + " failed: " + kept.error().display());
      // The id is noted in the shared state too, since the report holds only the warning text.
      state.remote_not_kept.insert(conflict.id);
    }
  }
  if (const SyncManifestItem* local = state.local_items.find(conflict.id)) state.plan.uploads.push_back(*local);
}

}  // namespace

void settle_conflicts(RoundState& state) {
  // An undecided answer writes nothing to the map. Three conflicts answered remote, local and
  // undecided, with no entry already there for the third, end as two resolved and one pending.
  for (const auto& conflict : state.plan.conflicts)
    if (auto take_remote = decide(state, conflict)) state.decisions[conflict.id] = *take_remote;
  for (const auto& conflict : state.plan.conflicts) {
    const auto decision = state.decisions.find(conflict.id);
    if (decision == state.decisions.end()) {
      state.report.unresolved_conflicts.push_back(conflict);
      ++state.report.pending_conflicts;
      continue;
    }
    if (decision->second)
      take_remote(state, conflict);
    else
      keep_local(state, conflict);
    ++state.report.conflicts_resolved;
  }
}

}  // namespace sync_core::engine::round_steps
