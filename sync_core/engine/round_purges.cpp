/*
 * Applies permanent removals in both directions, from the id lists in state.plan. A purge from the
 * store deletes the item's files here and then enters the new base. A purge made here changes only
 * the round's state: the remote and new base items take the purged entry, and the blobs it
 * replaces go to state.reclaim, which reclaim_after_publish turns into the list for a later round.
 */
#include "sync_core/engine/round_state.hpp"

#include <string>

#include "sync_core/manifest/manifest.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine::round_steps {

using manifest::ManifestStamp;

namespace {

// A path that is already gone is no error, so a purge that stopped halfway can be run again and
// finishes the rest.
SyncResult<void> purge_locally(RoundState& state, const base::Uuid& id) {
  std::error_code error;
  for (const auto& file :
       {vault_core::item_path(state.folder(), id), vault_core::item_sig_path(state.folder(), id),
        vault_core::trash_item_path(state.folder(), id), vault_core::trash_sig_path(state.folder(), id)})
    if (!std::filesystem::remove(file, error) && error)
      return std::unexpected(SyncError::io(error.value(), "remove " + file.string()));
  for (const auto& dir :
       {vault_core::item_history_dir(state.folder(), id), vault_core::item_conflicts_dir(state.folder(), id),
        vault_core::item_superseded_dir(state.folder(), id)})
    if (std::filesystem::remove_all(dir, error) == static_cast<std::uintmax_t>(-1) || error)
      return std::unexpected(SyncError::io(error.value(), "remove " + dir.string()));
  return {};
}

}  // namespace

void apply_remote_purges(RoundState& state) {
  for (const auto& id : state.plan.remote_purges) {
    const SyncManifestItem* remote = state.remote_items.find(id);
    if (remote == nullptr) continue;
    if (auto purged = purge_locally(state, id); !purged) {
      state.warn(warning_kind_of(purged.error(), SyncWarningKind::not_downloaded),
                 "purge local " + id.to_string() + " failed: " + purged.error().display());
      continue;
    }
    // Reached only once every file is gone; after a failure the new base does not take the purged
    // entry.
    ++state.report.items_purged;
    state.new_base_items.upsert(*remote);
  }
}

void push_local_purges(RoundState& state) {
  for (const auto& id : state.plan.purges_to_push) {
    const SyncManifestItem* local = state.local_items.find(id);
    if (local == nullptr) continue;
    // Must come before the upsert below, which overwrites the remote entry and with it the old
    // blob hash. If both sides name the same blob it is queued twice here; reclaim_after_publish
    // lists each hash once.
    if (const SyncManifestItem* remote = state.remote_items.find(id))
      state.reclaim.push_back({remote->blob_hash, id, remote->version});
    state.reclaim.push_back({local->blob_hash, id, local->version});
    const SyncManifestItem purged = *local;
    state.remote_items.upsert(purged);
    state.new_base_items.upsert(purged);
    state.published_purges.push_back(id);
    state.sent.insert(id);
    ++state.report.purges_pushed;
  }
}

}  // namespace sync_core::engine::round_steps
