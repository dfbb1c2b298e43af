#include "sync_core/engine/round_state.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "sync_core/engine/files.hpp"
#include "sync_core/engine/publish_lock.hpp"
#include "sync_core/engine/reclaim.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/engine/round_lineage.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/purge_log/purge_log.hpp"

namespace sync_core::engine::round_steps {

using manifest::ManifestStamp;

namespace {

bool anything_to_publish(const RoundState& state) {
  const auto& r = state.report;
  // Attachments sent alone publish too: a device whose manifest did not
  // change would not look at the store's attachments.
  return r.items_uploaded || r.items_downloaded || r.deletions_applied || r.deletions_uploaded || r.items_purged ||
         r.purges_pushed || state.stale || state.attachments_sent != 0;
}

void lose_race(RoundState& state) {
  state.lost_race = true;
  if (state.last_attempt)
    state.warn(SyncWarningKind::deferred,
               "remote manifest changed concurrently during sync; deferring upload to next round to avoid overwriting");
}

// Whether the store now holds `next` or a descendant of it: read back after
// a write the store could not check, in case another device's write
// replaced it.
// A server that writes files in place (rclone, s3rver) can leave two writes
// that met as one unreadable file: ours is written whole again, and the
// other device finds on its own read-back that it lost.
SyncResult<bool> confirmed(RoundState& state, const SyncManifest& next, std::span<const std::uint8_t> sealed) {
  for (int attempt = 1;; ++attempt) {
    auto back =
        manifest::fetch_remote_manifest_versioned(state.context.store, state.context.sealer, state.context.vault_id);
    if (back) {
      if (!*back) return false;
      // The version read back is the one published: its token is this round's.
      if (stamp_of((*back)->manifest) == stamp_of(next) && (*back)->version)
        state.store_token = {*(*back)->version, (*back)->version_identifies};
      return descends_from((*back)->manifest, stamp_of(next));
    }
    const auto* unavailable = back.error().get_if<SyncError::Unavailable>();
    const bool torn = back.error().is<SyncError::RemoteManifestUnreadable>() ||
                      back.error().is<SyncError::Serialization>() ||
                      (unavailable != nullptr && unavailable->manifest_unopened);
    if (!torn || attempt >= 3) return std::unexpected(std::move(back.error()));
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + state.context.device_id.bytes[14] % 64));
    if (auto again = state.context.store.put(manifest::remote_manifest_path(state.context.vault_id), sealed); !again)
      return std::unexpected(std::move(again.error()));
  }
}

// The store's manifest as it is now, for the check before publishing: the
// one this round read unless the store says its version changed since (a
// token that names those bytes alone), so that an unchanged manifest is
// not downloaded again.
SyncResult<std::optional<manifest::FetchedManifest>> current_manifest(const RoundState& state) {
  const auto& token = state.store_token;
  if (!token || !token->second || state.fetched.manifest_version == 0)
    return manifest::fetch_remote_manifest_versioned(state.context.store, state.context.sealer, state.context.vault_id);
  auto read = manifest::fetch_remote_manifest_if_changed(state.context.store, state.context.sealer,
                                                         state.context.vault_id, token->first);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->unchanged) return std::optional<manifest::FetchedManifest>({state.fetched, token->first, true});
  return std::move(read->fetched);
}

// A conditional write refused over the version this round read: another
// device's publish, or a server (or a proxy before it) whose ETags do not
// match its own checks. Read once more, in full: when the manifest is still
// the one planned against, nobody else wrote it.
SyncResult<bool> refused_over_unchanged(const RoundState& state) {
  auto again =
      manifest::fetch_remote_manifest_versioned(state.context.store, state.context.sealer, state.context.vault_id);
  if (!again) return std::unexpected(std::move(again.error()));
  return *again && !manifests_differ(state.planned_against, (*again)->manifest);
}

// Under the store's publish lock no other device writes the manifest, so a
// write the store could not check needs no read-back: its size as the
// server lists it shows it arrived whole.
SyncResult<bool> arrived_whole(const RoundState& state, std::span<const std::uint8_t> sealed) {
  auto listed = state.context.store.head(manifest::remote_manifest_path(state.context.vault_id));
  if (!listed) {
    if (listed.error().is<SyncError::RemoteNotFound>()) return false;
    return std::unexpected(std::move(listed.error()));
  }
  return listed->size == sealed.size();
}

// The manifest goes up only over the version this round planned against:
// under the store's publish lock where it keeps one, as a conditional
// write where it checks one, and read back where it can neither lock nor
// check. A lost race publishes nothing and writes no base; the caller
// plans again.
SyncResult<void> publish(RoundState& state) {
  const std::string path = manifest::remote_manifest_path(state.context.vault_id);
  auto token = state.context.store.acquire_lock(path);
  if (!token) return std::unexpected(std::move(token.error()));
  HeldLock lock(state.context.store, state.folder(), path, std::move(*token));
  auto current = current_manifest(state);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current && manifests_differ(state.planned_against, (*current)->manifest)) {
    lose_race(state);
    return {};
  }
  const manifest::Publication publication{state.context.device_id, state.stale ? &state.base : nullptr};
  const SyncManifest next =
      manifest::next_published_manifest(state.fetched, state.remote.items, publication, state.context.clock);
  auto sealed = manifest::seal_remote_manifest(state.context.sealer, next);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  state.store_token.reset();
  ConditionalPut outcome = ConditionalPut::unchecked;
  bool read_back = !lock.held();
  if (*current && !(*current)->version) {
    if (auto stored = state.context.store.put(path, *sealed); !stored) return stored;
  } else {
    auto stored =
        state.context.store.put_if(path, *sealed, *current ? (*current)->version : std::optional<std::string>{});
    if (!stored) return std::unexpected(std::move(stored.error()));
    outcome = *stored;
  }
  if (outcome == ConditionalPut::conflict && *current) {
    auto unchanged = refused_over_unchanged(state);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    if (*unchanged) {
      // Written as for a server that ignores If-Match, and read back.
      state.warn(
          SyncWarningKind::other,
          "the sync server refused a conditional write over the manifest it holds (its ETags do not match its own "
          "checks, often a proxy that rewrites them); published with a plain write" +
              std::string(lock.held() ? " under the publish lock" : "") + " and read back");
      if (auto stored = state.context.store.put(path, *sealed); !stored) return stored;
      outcome = ConditionalPut::unchecked;
      read_back = true;
    }
  }
  if (outcome == ConditionalPut::conflict) {
    lose_race(state);
    return {};
  }
  if (outcome == ConditionalPut::unchecked) {
    // Kept before anything can fail, so that a later round takes this
    // publication once the store shows it.
    SyncManifest unconfirmed = state.new_base;
    unconfirmed.manifest_version = next.manifest_version;
    unconfirmed.last_writer = next.last_writer;
    unconfirmed.updated_at = next.updated_at;
    unconfirmed.lineage = lineage_through(next);
    if (auto kept = write_unconfirmed_base(state.folder(), &unconfirmed); !kept)
      state.warn(warning_kind_of(kept.error(), SyncWarningKind::other),
                 "record unconfirmed publication failed: " + kept.error().display());
    else
      state.unconfirmed_listed = true;
  }
  if (outcome == ConditionalPut::unchecked && !read_back) {
    auto whole = arrived_whole(state, *sealed);
    if (!whole) return std::unexpected(std::move(whole.error()));
    read_back = !*whole;
  }
  if (outcome == ConditionalPut::unchecked && read_back) {
    auto held = confirmed(state, next, *sealed);
    if (!held) return std::unexpected(std::move(held.error()));
    if (!*held) {
      lose_race(state);
      return {};
    }
  }
  state.published_under_lock = lock.held();
  if (auto held = lock.release())
    state.warn(warning_kind_of(*held, SyncWarningKind::other),
               "release publish lock failed, tried again next round: " + held->display());
  state.store_items = next.items;
  state.new_base.manifest_version = next.manifest_version;
  state.new_base.last_writer = next.last_writer;
  state.new_base.updated_at = next.updated_at;
  state.new_base.lineage = lineage_through(next);
  if (auto written = manifest::write_local_manifest(state.folder(), state.new_base); !written) return written;
  reclaim_after_publish(state, *current ? &(*current)->manifest : nullptr, next);
  if (!state.published_purges.empty())
    if (auto withdrawn = vault_core::purge_log::withdraw_purges(state.folder(), state.published_purges); !withdrawn)
      state.warn(SyncWarningKind::other, "clear purge log failed: " + withdrawn.error().describe());
  if (state.failed_uploads != 0)
    state.warn(SyncWarningKind::not_uploaded,
               "incomplete: " + std::to_string(state.failed_uploads) +
                   " item(s) failed to upload this round; remote index excludes them and they will retry on next sync");
  return {};
}

SyncResult<void> record_unchanged(RoundState& state) {
  state.store_items = state.fetched.items;
  if (state.pending_reclaim) {
    std::set<manifest::BlobHash> in_use;
    add_in_use(in_use, state.fetched);
    (void)reclaim_pending(state, state.fetched, in_use);
    store_pending(state, {});
  }
  if (state.adopted == 0 && !state.unconfirmed_taken && !state.base.lineage.empty() &&
      state.new_base.manifest_version >= state.fetched.manifest_version &&
      state.planned_against == state.base.lineage.back())
    return {};
  state.new_base.manifest_version = std::max(state.new_base.manifest_version, state.fetched.manifest_version);
  if (state.fetched.manifest_version != 0) {
    state.new_base.last_writer = state.fetched.last_writer;
    state.new_base.updated_at = state.fetched.updated_at;
  }
  state.new_base.lineage = lineage_through(state.fetched);
  return manifest::write_local_manifest(state.folder(), state.new_base);
}

}  // namespace

SyncResult<void> publish_or_record(RoundState& state) {
  if (state.failed_uploads != 0 && state.stale) {
    state.warn(SyncWarningKind::other, "remote index was older than this device had seen; repair deferred: " +
                                           std::to_string(state.failed_uploads) +
                                           " item(s) failed to upload this round");
    state.held_back = true;
    return {};
  }
  if (anything_to_publish(state)) return publish(state);
  return record_unchanged(state);
}

// What this round took from the version it planned against is agreed with
// that version even though its own changes were not published (a lost
// race, a stale store's repair held back): written
// down, so that the next plan does not mistake a download for a local edit
// (whose fresh file time would win against the store's newer one). What it
// sent stays as the old base had it, to be planned again. Neither the
// sweep's base write nor the ancestor copies run: they would record as
// agreed what the store did not take.
// Over a stale store the base keeps the version and lineage it had, so the
// next plan still finds the store behind.
SyncResult<void> record_lost_race(RoundState& state) {
  SyncManifest agreed = state.new_base;
  std::erase_if(agreed.items, [&](const SyncManifestItem& item) { return state.sent.contains(item.id); });
  for (const auto& id : state.sent)
    if (const SyncManifestItem* old = state.base_items.find(id)) agreed.items.push_back(*old);
  if (state.stale) return manifest::write_local_manifest(state.folder(), agreed);
  agreed.manifest_version = std::max(state.base.manifest_version, state.fetched.manifest_version);
  if (state.fetched.manifest_version != 0) {
    agreed.last_writer = state.fetched.last_writer;
    agreed.updated_at = state.fetched.updated_at;
  }
  agreed.lineage = lineage_through(state.fetched);
  return manifest::write_local_manifest(state.folder(), agreed);
}

// After a round that left the base and the store's manifest naming the
// same items, with nothing failed or waiting, the store's token of that
// manifest and the base as written are recorded for the next round.
void remember_if_settled(RoundState& state) {
  if (!state.store_token || !state.store_token->second || !state.store_items) return;
  if (state.failed_uploads != 0 || state.report.pending_conflicts != 0 || state.report.attachments_not_synced != 0)
    return;
  if (read_pending_reclaim(state.folder())) return;
  if (!same_items(state.new_base.items, *state.store_items)) return;
  auto bytes = read_whole_file(state.folder() / manifest::local_manifest_file_name);
  if (!bytes) return;
  (void)write_remote_seen(state.folder(), RemoteSeen{state.store_token->first, manifest::hash_blob(*bytes),
                                                     local_attachments_digest(state.folder())});
}

}  // namespace sync_core::engine::round_steps
