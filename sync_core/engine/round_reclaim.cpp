#include "sync_core/engine/round_state.hpp"

#include <set>
#include <string>

#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/reclaim.hpp"
#include "sync_core/engine/round_lineage.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace sync_core::engine::round_steps {

using manifest::ManifestStamp;

namespace {

void delete_reclaimed(RoundState& state, const std::string& path) {
  auto deleted = state.context.store.delete_file(path);
  if (deleted)
    ++state.report.blobs_deleted;
  else if (!deleted.error().is<SyncError::RemoteNotFound>())
    state.warn(warning_kind_of(deleted.error(), SyncWarningKind::other),
               "reclaim remote blob " + path + " failed: " + deleted.error().display());
}

}  // namespace

void collect_superseded_remote_blobs(RoundState& state) {
  for (const auto& old : state.snapshot) {
    if (state.remote_not_kept.contains(old.id)) continue;
    const SyncManifestItem* now_item = state.remote_items.find(old.id);
    if (now_item != nullptr && now_item->blob_hash != old.blob_hash)
      state.reclaim.push_back({old.blob_hash, old.id, old.version});
  }
}

void add_in_use(std::set<manifest::BlobHash>& in_use, const SyncManifest& manifest) {
  for (const auto& item : manifest.items)
    if (!item.is_purged()) in_use.insert(item.blob_hash);
}

// The blobs of the previous publication's list that `current` (the store's
// confirmed line) and `also` no longer name are deleted; the rest are
// returned. A list from a publication that `current` does not descend
// from (a lost race, a store put back) is dropped without deleting.
std::vector<ReclaimEntry> reclaim_pending(RoundState& state, const SyncManifest& current,
                                          const std::set<manifest::BlobHash>& in_use) {
  std::vector<ReclaimEntry> kept;
  if (!state.pending_reclaim || !descends_from(current, state.pending_reclaim->published)) return kept;
  for (const auto& entry : state.pending_reclaim->blobs) {
    if (in_use.contains(entry.hash)) {
      kept.push_back(entry);
      continue;
    }
    delete_reclaimed(state, blob_path(state.context, entry.hash));
    delete_reclaimed(state, legacy_blob_path(state.context, entry.id, entry.version));
  }
  return kept;
}

void store_pending(RoundState& state, PendingReclaim pending) {
  if (pending == state.pending_reclaim.value_or(PendingReclaim{})) return;
  if (auto written = write_pending_reclaim(state.folder(), pending); !written)
    state.warn(warning_kind_of(written.error(), SyncWarningKind::other),
               "record blobs to reclaim failed: " + written.error().display());
}

// After a confirmed publication: the previous list goes where neither the
// version just replaced (another device may be reading it) nor the new one
// names its blobs; this round's dropped blobs wait for the next round.
void reclaim_after_publish(RoundState& state, const SyncManifest* replaced, const SyncManifest& published) {
  std::set<manifest::BlobHash> in_use;
  add_in_use(in_use, published);
  if (replaced != nullptr) add_in_use(in_use, *replaced);
  std::set<manifest::BlobHash> in_published;
  add_in_use(in_published, published);
  std::vector<ReclaimEntry> candidates;
  if (replaced != nullptr) candidates = reclaim_pending(state, *replaced, in_use);
  candidates.insert(candidates.end(), state.reclaim.begin(), state.reclaim.end());
  PendingReclaim next{stamp_of(published), {}};
  std::set<manifest::BlobHash> listed;
  for (const auto& entry : candidates)
    if (!in_published.contains(entry.hash) && listed.insert(entry.hash).second) next.blobs.push_back(entry);
  store_pending(state, std::move(next));
}

}  // namespace sync_core::engine::round_steps
