/*
 * Builds the three sides a round is planned from. The base comes from the manifest file in the
 * vault folder, the local side is the base overlaid with what the item and trash folders hold now,
 * and the remote side is fetched from the store. read_sides runs first; take_unconfirmed_base and
 * identify_and_repair_inputs then adjust its result using the fetched manifest. The IndexedItems
 * members look up entries in the manifests' item vectors, so each step that replaces or erases
 * from a vector rebuilds its index before the next lookup.
 */
#include "sync_core/engine/round_state.hpp"

#include <algorithm>
#include <unordered_set>

#include "sync_core/engine/files.hpp"
#include "sync_core/engine/item_index.hpp"
#include "sync_core/engine/reclaim.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/engine/round_lineage.hpp"
#include "sync_core/keyset_anchor.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/attachment_removals.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine::round_steps {

using manifest::ManifestStamp;

namespace {

// Ids of the item files of a folder; empty when it cannot be listed.
std::vector<std::pair<base::Uuid, std::filesystem::path>> item_files(const std::filesystem::path& folder) {
  std::vector<std::pair<base::Uuid, std::filesystem::path>> files;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return files;
  // A listing that breaks off returns the ids found so far. Neither scan reads a missing file as a
  // deletion: an item not listed keeps its base entry.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (auto id = vault_core::item_id_from_file_name(it->path().filename().string()))
      files.emplace_back(*id, it->path());
  }
  return files;
}

// `file_hash`: the hash of the file's bytes; none for a new base.
SyncResult<SyncManifest> read_base(const SyncContext& context, std::int64_t now,
                                   std::optional<manifest::BlobHash>& file_hash) {
  const auto path = context.vault_folder / manifest::local_manifest_file_name;
  std::error_code error;
  // Only a file known to be absent starts a new base. If the check itself fails, the read below is
  // tried and its error ends the round, so an unreachable folder is not taken for a first sync.
  if (!std::filesystem::exists(path, error) && !error)
    return manifest::new_manifest(context.vault_id, context.device_id, now);
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  file_hash = manifest::hash_blob(*bytes);
  auto base = manifest::decode_sync_manifest(vault_core::as_text(*bytes));
  if (!base) return base;
  if (auto schema = manifest::check_manifest_schema(*base); !schema) return std::unexpected(std::move(schema.error()));
  return base;
}

// A base that names an item twice (as rounds before this check could leave
// it) gives the planner one entry and the round's lookups another, and an
// edit of that item would never leave this computer: the newest entry of
// each is kept and written back at once, before anything reads it.
SyncResult<void> repair_doubled_base(RoundState& state) {
  const auto doubled = manifest::drop_doubled_items(state.base.items);
  if (doubled.empty()) return {};
  for (const auto& id : doubled)
    state.warn(SyncWarningKind::other,
               "sync base listed item " + id.to_string() + " more than once; kept its newest entry");
  // The repair must reach the disk or the round stops, since later steps rely on one entry per
  // item.
  if (auto written = manifest::write_local_manifest(state.folder(), state.base); !written) return written;
  // The file is not the one the last settled round recorded.
  state.base_file_hash.reset();
  return {};
}

// The record of the last settled round, when nothing here changed since
// it: the manifest is then asked for only if the store's changed.
std::optional<RemoteSeen> quiet_candidate(const RoundState& state) {
  // Needs both scans and the reclaim list read beforehand, as they set the fields tested here. The
  // checks below cover local work that the item scans do not see: logged purges, attachment
  // removals and changed attachments.
  if (state.local_changed || state.pending_reclaim || !state.base_file_hash) return std::nullopt;
  auto seen = read_remote_seen(state.folder());
  if (!seen || seen->base_hash != *state.base_file_hash) return std::nullopt;
  if (!vault_core::purge_log::PurgeLog::deserialize(state.folder()).entries.empty()) return std::nullopt;
  if (!vault_core::read_attachment_removals(state.folder()).empty()) return std::nullopt;
  if (local_attachments_digest(state.folder()) != seen->attachments) return std::nullopt;
  return seen;
}

// Gives each live file whose bytes differ from its base entry, or whose entry is deleted, a new
// local version by this device. An unreadable file ends the round with an error instead of being
// skipped.
SyncResult<void> scan_live_items(RoundState& state) {
  for (const auto& [id, path] : item_files(vault_core::items_dir(state.folder()))) {
    auto hashed = hash_of_file(path, state.context.hash_cache);
    if (!hashed) return std::unexpected(std::move(hashed.error()));
    const auto hash = *hashed;
    const SyncManifestItem* known = state.local_items.find(id);
    if (known != nullptr && known->blob_hash == hash && !known->is_deleted()) continue;
    state.local_changed = true;
    const std::int64_t t = file_time_ms(path, state.now());
    SyncManifestItem item{.id = id,
                          .version = 1,
                          .blob_hash = hash,
                          .updated_at = t,
                          .deleted_at = std::nullopt,
                          .last_modifier = state.context.device_id,
                          .purged_at = std::nullopt};
    if (known != nullptr) {
      item.version = known->version + 1;
      // Time must move forward even when the file's own time does not. With a known entry at
      // version 4 and time 1000, a file time of 1500 gives version 5 at 1500, while 900 or 1000
      // gives version 5 at 1001.
      item.updated_at = known->updated_at < t ? t : known->updated_at + 1;
    }
    state.local_items.upsert(item);
  }
  return {};
}

// Runs after scan_live_items, so an item with a file in both folders ends up deleted. Entries
// already deleted are left untouched and their bytes are not hashed again.
void scan_trash(RoundState& state) {
  for (const auto& [id, path] : item_files(vault_core::trash_dir(state.folder()))) {
    std::int64_t t = file_time_ms(path, state.now());
    SyncManifestItem* known = state.local_items.find(id);
    if (known != nullptr && known->is_deleted()) continue;
    state.local_changed = true;
    auto bytes = read_whole_file(path);
    if (known == nullptr) {
      // Without bytes there is no hash to record, so an unknown item is left out of this round. A
      // known one is still marked deleted below and keeps its earlier hash.
      if (!bytes) continue;
      state.local_items.upsert({.id = id,
                                .version = 1,
                                .blob_hash = manifest::hash_blob(*bytes),
                                .updated_at = t,
                                .deleted_at = t,
                                .last_modifier = state.context.device_id,
                                .purged_at = std::nullopt});
      continue;
    }
    if (bytes) known->blob_hash = manifest::hash_blob(*bytes);
    // A moved file can keep its old modification time, so the trash time may precede the last
    // edit. With updated_at 1000 and t 900, a clock at 5000 gives 5000 and a clock at 800 gives
    // 1001; either way the deletion is newer than the edit.
    if (known->updated_at >= t) t = std::max(state.now(), known->updated_at + 1);
    known->deleted_at = t;
    known->updated_at = t;
    known->last_modifier = state.context.device_id;
    known->version += 1;
  }
}

}  // namespace

// The order matters: the base is repaired and given the kept downloads before it is copied to the
// local side, and the scans finish before deciding whether a conditional fetch will do.
SyncResult<void> read_sides(RoundState& state) {
  auto base = read_base(state.context, state.now(), state.base_file_hash);
  if (!base) return std::unexpected(std::move(base.error()));
  state.base = std::move(*base);
  // Indexed before the kept downloads go in, so that each replaces its entry.
  state.base_items.rebuild();
  if (auto repaired = repair_doubled_base(state); !repaired) return repaired;
  state.base_items.rebuild();
  if (auto adopted = adopt_applied_downloads(state); !adopted) return adopted;
  // Lets record_applied tell whether this round has added downloads of its own.
  state.adopted = state.applied.size();
  state.unconfirmed = read_unconfirmed_base(state.folder());
  state.unconfirmed_listed = state.unconfirmed.has_value();
  // Rules out the quiet path, because take_unconfirmed_base needs a fetched manifest to compare
  // with.
  if (state.unconfirmed) state.local_changed = true;
  state.pending_reclaim = read_pending_reclaim(state.folder());
  state.local = state.base;
  state.local_items.rebuild();
  if (auto live = scan_live_items(state); !live) return live;
  scan_trash(state);
  std::optional<manifest::FetchedManifest> remote;
  if (auto seen = quiet_candidate(state)) {
    auto read = manifest::fetch_remote_manifest_if_changed(state.context.store, state.context.sealer,
                                                           state.context.vault_id, seen->manifest_token);
    if (!read)
      return std::unexpected(keyset_error_after_failed_manifest(state.keyset_check(), std::move(read.error())));
    if (read->unchanged) {
      // The remote side is left unfilled on this path, so callers must look at remote_unchanged
      // before using state.remote.
      state.remote_unchanged = true;
      state.store_token = {seen->manifest_token, true};
      return {};
    }
    remote = std::move(read->fetched);
  } else {
    auto fetched =
        manifest::fetch_remote_manifest_versioned(state.context.store, state.context.sealer, state.context.vault_id);
    if (!fetched)
      return std::unexpected(keyset_error_after_failed_manifest(state.keyset_check(), std::move(fetched.error())));
    remote = std::move(*fetched);
  }
  // Written again only by a round that ends with nothing left to do.
  if (auto dropped = write_remote_seen(state.folder(), std::nullopt); !dropped) return dropped;
  if (remote) {
    if (remote->version) state.store_token = {*remote->version, remote->version_identifies};
    state.remote = std::move(remote->manifest);
  } else {
    // A base with a nonzero version shows that a manifest existed, so its absence is reported as a
    // loss. Only a base at version 0 may start a new remote manifest.
    if (state.base.manifest_version != 0)
      return std::unexpected(SyncError::RemoteIndexLost{state.base.manifest_version});
    state.remote = manifest::new_manifest(state.context.vault_id, state.context.device_id, state.now());
  }
  // A copy taken before identify_and_repair_inputs and the transfers alter state.remote.
  state.fetched = state.remote;
  state.remote_items.rebuild();
  return {};
}

// An earlier round's publication that the store shows to have stood: its
// base is this round's, and the local side is read again over it (a purge
// it applied must not look like an item this computer still holds).
SyncResult<void> take_unconfirmed_base(RoundState& state) {
  if (!state.unconfirmed) return {};
  SyncManifest unconfirmed = std::move(*state.unconfirmed);
  state.unconfirmed.reset();
  if (unconfirmed.vault_id != state.context.vault_id || !descends_from(state.remote, stamp_of(unconfirmed))) return {};
  (void)manifest::drop_doubled_items(unconfirmed.items);
  state.base = std::move(unconfirmed);
  state.base_items.rebuild();
  state.unconfirmed_taken = true;
  // The local side starts over from the new base; changes found by the first scans were relative
  // to the old one and are found again.
  state.local = state.base;
  state.local_items.rebuild();
  if (auto live = scan_live_items(state); !live) return live;
  scan_trash(state);
  return {};
}

SyncResult<void> check_identity(const RoundState& state) {
  if (state.base.vault_id != state.context.vault_id || state.remote.vault_id != state.context.vault_id)
    return std::unexpected(SyncError::VaultIdMismatch{});
  return {};
}

void identify_and_repair_inputs(RoundState& state) {
  // Published by a device that could write one; every entry read as the base's are.
  if (const auto doubled = manifest::drop_doubled_items(state.remote.items); !doubled.empty()) {
    for (const auto& id : doubled)
      state.warn(SyncWarningKind::other,
                 "remote index listed item " + id.to_string() + " more than once; kept its newest entry");
    state.remote_items.rebuild();
  }
  // Taken before any entries are erased, as is the snapshot below, from which
  // collect_superseded_remote_blobs finds the blobs this round replaces.
  state.planned_against = {state.remote.manifest_version, state.remote.last_writer, state.remote.updated_at};
  // With a foreign vault id a comparison of items means nothing; check_identity turns the mismatch
  // into an error.
  if (state.base.vault_id != state.context.vault_id || state.remote.vault_id != state.context.vault_id) return;
  state.stale = remote_is_stale(state.base, state.remote, state.planned_against);
  state.snapshot = state.remote.items;
  if (!state.stale) return;
  StaleRemote stale{state.remote.manifest_version, state.base.manifest_version, 0, 0};
  std::unordered_set<base::Uuid, UuidHash> regressed, unanchored;
  for (const auto& remote_item : state.remote.items) {
    const SyncManifestItem* base_item = state.base_items.find(remote_item.id);
    if (base_item == nullptr || same_state(*base_item, remote_item)) continue;
    // On equal times the higher last_modifier wins, and an equal one counts as the base being
    // newer.
    const bool base_newer =
        base_item->updated_at > remote_item.updated_at ||
        (base_item->updated_at == remote_item.updated_at && !(base_item->last_modifier < remote_item.last_modifier));
    if (base_newer)
      regressed.insert(remote_item.id);
    else if (base_item->version >= remote_item.version)
      unanchored.insert(remote_item.id);
  }
  // Regressed items lose their remote entry and unanchored ones their base entry. Erasing waits
  // until the loop is done, since it would invalidate the iteration and the base_items lookups.
  std::erase_if(state.remote.items, [&](const SyncManifestItem& i) { return regressed.contains(i.id); });
  std::erase_if(state.base.items, [&](const SyncManifestItem& i) { return unanchored.contains(i.id); });
  state.remote_items.rebuild();
  state.base_items.rebuild();
  stale.items_regressed = static_cast<std::uint32_t>(regressed.size());
  stale.items_unanchored = static_cast<std::uint32_t>(unanchored.size());
  state.report.stale_remote = stale;
}

}  // namespace sync_core::engine::round_steps
