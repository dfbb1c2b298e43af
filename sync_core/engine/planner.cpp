/*
 * Sorts item ids into the lists of a SyncPlan by comparing three manifests. plan_sync indexes each
 * manifest by id, settles the ids that just one side has, and hands the ids on both sides to
 * plan_both. That one deals with purges first, then with equal states, then with two deletions,
 * and after that asks which side moved away from the base. One changed side gives a transfer or a
 * deletion, two give a conflict unless they differ in the deletion alone. The plan holds copies,
 * so it may outlive the manifests.
 */
#include "sync_core/engine/planner.hpp"

#include <cstring>
#include <unordered_map>

#include "sync_core/engine/item_index.hpp"

namespace sync_core::engine {

namespace {

using Index = std::unordered_map<base::Uuid, const SyncManifestItem*, UuidHash>;

// A later entry of the same id replaces an earlier one.
Index index_of(const SyncManifest& manifest) {
  Index index;
  index.reserve(manifest.items.size());
  // The index points into `manifest.items`, so it is valid only while that vector is neither
  // changed nor destroyed.
  for (const SyncManifestItem& item : manifest.items) index[item.id] = &item;
  return index;
}

const SyncManifestItem* find(const Index& index, const base::Uuid& id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

// An item without a base entry counts as changed. An id that both sides added with different bytes
// is thus changed on both and becomes a conflict, not a silent overwrite.
bool changed(const SyncManifestItem& entry, const SyncManifestItem* base) {
  return base == nullptr || !same_state(entry, *base);
}

// Positive when `a` is the newer: larger time, then larger device id.
int compare_newer(const SyncManifestItem& a, const SyncManifestItem& b) {
  if (a.updated_at != b.updated_at) return a.updated_at < b.updated_at ? -1 : 1;
  // memcmp compares the bytes as unsigned values and the first difference decides, so two devices
  // that compare the same pair agree on the winner.
  const int order = std::memcmp(a.last_modifier.bytes.data(), b.last_modifier.bytes.data(), 16);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void plan_purged(const SyncManifestItem& local, const SyncManifestItem& remote, const SyncManifestItem* base,
                 SyncPlan& plan) {
  if (local.is_purged() && remote.is_purged()) return;
  if (local.is_purged()) {
    // The purge stands when the remote still has the base's state or there is no base to show an
    // edit. A remote that moved away from the base wins: it is downloaded and the purge is
    // withdrawn.
    if (base == nullptr || same_state(remote, *base)) {
      plan.purges_to_push.push_back(local.id);
    } else {
      plan.downloads.push_back(remote);
      plan.withdraw_purge.push_back(local.id);
    }
    return;
  }
  // The mirror case: a local edit since the base beats the remote purge. Without a base no edit
  // can be shown, so the purge wins here too.
  if (base != nullptr && !same_state(local, *base)) {
    plan.uploads.push_back(local);
    plan.withdraw_purge.push_back(local.id);
  } else {
    plan.remote_purges.push_back(local.id);
  }
}

void plan_tombstones(const SyncManifestItem& local, const SyncManifestItem& remote, SyncPlan& plan) {
  // Both sides are deleted but name different bytes. Equal times and equal devices give 0, and
  // then neither list gets the entry.
  const int newer = compare_newer(local, remote);
  if (newer > 0) plan.uploads.push_back(local);
  if (newer < 0) plan.downloads.push_back(remote);
}

void plan_both(const SyncManifestItem& local, const SyncManifestItem& remote, const SyncManifestItem* base,
               SyncPlan& plan) {
  if (local.is_purged() || remote.is_purged()) return plan_purged(local, remote, base, plan);
  if (same_state(local, remote)) return;
  if (local.is_deleted() && remote.is_deleted()) return plan_tombstones(local, remote, plan);
  const bool local_changed = changed(local, base);
  const bool remote_changed = changed(remote, base);
  if (local_changed && remote_changed && local.is_deleted() != remote.is_deleted() &&
      local.blob_hash == remote.blob_hash) {
    // One side deleted (or put back) the very bytes the other holds, as
    // after a round whose publication reached the store but not its base:
    // one change after the other, the newer stands.
    const int newer = compare_newer(local, remote);
    // Example without a base entry: both sides name the same hash, local is live at time 5, remote
    // is deleted at time 8. The comparison gives -1 and the id goes to remote_deletes. A full tie
    // gives 0 and falls through to the conflict below.
    if (newer < 0) {
      if (remote.is_deleted())
        plan.remote_deletes.push_back(local.id);
      else
        plan.downloads.push_back(remote);
      return;
    }
    if (newer > 0) {
      if (local.is_deleted())
        plan.local_deletes.push_back(local.id);
      else
        plan.uploads.push_back(local);
      return;
    }
  }
  if (local_changed && remote_changed) {
    const ConflictKind kind = local.is_deleted()    ? ConflictKind::DeleteEdit
                              : remote.is_deleted() ? ConflictKind::EditDelete
                                                    : ConflictKind::EditEdit;
    plan.conflicts.push_back({kind, local.id, local, remote});
  } else if (remote_changed) {
    if (remote.is_deleted())
      plan.remote_deletes.push_back(local.id);
    else
      plan.downloads.push_back(remote);
  } else if (local.is_deleted()) {
    // Only the local side changed here. Had neither changed, both would equal the base and so each
    // other, and the same_state test above would have returned.
    plan.local_deletes.push_back(local.id);
  } else {
    plan.uploads.push_back(local);
  }
}

}  // namespace

bool same_state(const SyncManifestItem& a, const SyncManifestItem& b) {
  // Times and device ids do not count: the same bytes saved again later are the same state.
  return a.blob_hash == b.blob_hash && a.is_deleted() == b.is_deleted();
}

SyncPlan plan_sync(const SyncManifest& base, const SyncManifest& local, const SyncManifest& remote) {
  const Index base_index = index_of(base);
  const Index local_index = index_of(local);
  const Index remote_index = index_of(remote);
  SyncPlan plan;
  // A remote purge of an id unknown here needs no action, as there is nothing local to remove.
  for (const auto& [id, entry] : remote_index)
    if (!local_index.contains(id) && !entry->is_purged()) plan.downloads.push_back(*entry);
  for (const auto& [id, entry] : local_index) {
    if (remote_index.contains(id)) continue;
    if (entry->is_purged())
      plan.purges_to_push.push_back(id);
    else
      plan.uploads.push_back(*entry);
  }
  for (const auto& [id, entry] : local_index)
    if (const SyncManifestItem* remote_entry = find(remote_index, id))
      plan_both(*entry, *remote_entry, find(base_index, id), plan);
  return plan;
}

ConflictDecision default_conflict_decision(const SyncConflict& conflict) {
  switch (conflict.kind) {
    case ConflictKind::DeleteEdit: return ConflictDecision::TakeRemote;
    case ConflictKind::EditDelete: return ConflictDecision::KeepLocal;
    case ConflictKind::EditEdit: break;
  }
  // Only two edits get this far. A tie gives 0, which is not below zero, so the local side is
  // kept.
  return compare_newer(conflict.local, conflict.remote) < 0 ? ConflictDecision::TakeRemote
                                                            : ConflictDecision::KeepLocal;
}

ConflictDecision defer_conflict_decision(const SyncConflict&) { return ConflictDecision::Undecided; }

}  // namespace sync_core::engine
