#include "sync_core/engine/round_state.hpp"

#include <string>
#include <unordered_set>

#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/progress.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine::round_steps {

using manifest::ManifestStamp;

namespace {

SyncError vault_error(vault_core::VaultError error) { return SyncError::Vault{std::move(error)}; }

void record_download(RoundState& state, const SyncManifestItem& item, const DownloadOutcome& outcome) {
  if (const auto* error = std::get_if<SyncError>(&outcome)) {
    state.warn(warning_kind_of(*error, SyncWarningKind::not_downloaded),
               "download " + item.id.to_string() + " failed: " + error->display());
    return;
  }
  if (!succeeded(outcome)) return;
  ++(item.is_deleted() ? state.report.deletions_applied : state.report.items_downloaded);
  if (state.withdraw_purge.contains(item.id)) {
    const base::Uuid ids[] = {item.id};
    if (auto withdrawn = vault_core::purge_log::withdraw_purges(state.folder(), ids); !withdrawn)
      state.warn(SyncWarningKind::other,
                 "withdraw purge record " + item.id.to_string() + " failed: " + withdrawn.error().describe());
  }
  state.new_base_items.upsert(item);
  state.applied.push_back(item);
  state.report.changed_ids.push_back(item.id);
}

SyncResult<void> move_to_trash_locally(RoundState& state, const base::Uuid& id) {
  std::error_code error;
  if (!std::filesystem::exists(vault_core::item_path(state.folder(), id), error)) return {};
  if (auto moved = vault_core::move_file(vault_core::item_path(state.folder(), id),
                                         vault_core::trash_item_path(state.folder(), id));
      !moved)
    return std::unexpected(vault_error(std::move(moved.error())));
  if (auto moved = vault_core::move_file_if_present(vault_core::item_sig_path(state.folder(), id),
                                                    vault_core::trash_sig_path(state.folder(), id));
      !moved)
    return std::unexpected(vault_error(std::move(moved.error())));
  return {};
}

// Whether the item's live or trashed file holds these bytes.
bool holds_blob(RoundState& state, const base::Uuid& id, const manifest::BlobHash& hash) {
  for (const auto& path : {vault_core::item_path(state.folder(), id), vault_core::trash_item_path(state.folder(), id)})
    if (auto hashed = hash_of_file(path, state.context.hash_cache); hashed && *hashed == hash) return true;
  return false;
}

// Whether the file where the entry puts the item (live, or in the trash for
// a deletion) holds the entry's bytes.
bool holds_entry(RoundState& state, const SyncManifestItem& entry) {
  const auto path = entry.is_deleted() ? vault_core::trash_item_path(state.folder(), entry.id)
                                       : vault_core::item_path(state.folder(), entry.id);
  auto hashed = hash_of_file(path, state.context.hash_cache);
  return hashed && *hashed == entry.blob_hash;
}

bool holds_any_file(RoundState& state, const base::Uuid& id) {
  std::error_code error;
  return std::filesystem::exists(vault_core::item_path(state.folder(), id), error) ||
         std::filesystem::exists(vault_core::trash_item_path(state.folder(), id), error);
}

}  // namespace

// What an earlier round wrote from the store before it failed is agreed
// with the store. A change made here since (an edit, a move to or from the
// trash) was made on top of that download and is planned against it, so
// that it leaves this computer as any other local change; only a file put
// back to what it was before the download is left to the plan. Of what a
// round killed while downloading had begun, any file of an item this
// computer had none of is the download's; of another item, only a file that
// holds the store's bytes is (any other may be this computer's own).
SyncResult<void> adopt_applied_downloads(RoundState& state) {
  const auto recorded = read_applied_downloads(state.folder());
  const auto begun = read_downloads_begun(state.folder());
  state.applied_listed = !recorded.empty();
  state.begun_listed = !begun.entries.empty();
  std::unordered_set<base::Uuid, UuidHash> listed;
  for (const auto& entry : recorded) {
    listed.insert(entry.id);
    const SyncManifestItem* known = state.base_items.find(entry.id);
    if (known != nullptr && known->blob_hash != entry.blob_hash && holds_blob(state, entry.id, known->blob_hash))
      continue;
    state.base_items.upsert(entry);
    state.applied.push_back(entry);
  }
  const std::size_t from_record = state.applied.size();
  const std::unordered_set<base::Uuid, UuidHash> fresh(begun.fresh.begin(), begun.fresh.end());
  for (const auto& entry : begun.entries) {
    if (listed.contains(entry.id)) continue;
    if (fresh.contains(entry.id) ? !holds_any_file(state, entry.id) : !holds_entry(state, entry)) continue;
    if (const SyncManifestItem* known = state.base_items.find(entry.id); known != nullptr && same_state(*known, entry))
      continue;
    state.base_items.upsert(entry);
    state.applied.push_back(entry);
  }
  if (!state.applied.empty()) state.local_changed = true;
  // Listed as applied before this round records what it begins itself.
  if (state.applied.size() != from_record)
    if (auto written = write_applied_downloads(state.folder(), state.applied); !written) return written;
  return {};
}

// The store's entries this round is about to write, recorded before the
// first is; and the vault's index owes each of them a rebuild from then on,
// so that an unlock after a kill anywhere later takes in what was written.
SyncResult<void> record_downloads_begun(RoundState& state) {
  DownloadsBegun begun{state.plan.downloads, {}};
  for (const auto& id : state.plan.remote_deletes)
    if (const SyncManifestItem* remote = state.remote_items.find(id)) begun.entries.push_back(*remote);
  if (begun.entries.empty()) return {};
  std::vector<base::Uuid> ids;
  ids.reserve(begun.entries.size());
  for (const auto& item : begun.entries) {
    ids.push_back(item.id);
    if (state.local_items.find(item.id) == nullptr) begun.fresh.push_back(item.id);
  }
  if (auto owed = add_rebuild_owed(state.folder(), ids); !owed) return owed;
  if (auto written = write_downloads_begun(state.folder(), begun); !written) return written;
  state.begun_listed = true;
  return {};
}

// Recorded before anything later in the round can fail.
void record_applied(RoundState& state) {
  if (state.applied.size() != state.adopted)
    if (auto written = write_applied_downloads(state.folder(), state.applied); !written) {
      // What was begun stays listed, for the next round to find in place.
      state.warn(warning_kind_of(written.error(), SyncWarningKind::other),
                 "record applied downloads failed: " + written.error().display());
      return;
    }
  if (state.begun_listed && write_downloads_begun(state.folder(), {})) state.begun_listed = false;
}

// Before the base moves on: once it has, nothing in it shows what the vault's
// index has yet to take in.
SyncResult<void> record_rebuild_owed(RoundState& state) {
  std::vector<base::Uuid> ids = state.report.changed_ids;
  for (const auto& item : state.applied) ids.push_back(item.id);
  return add_rebuild_owed(state.folder(), ids);
}

// The base now written holds them.
void drop_applied(RoundState& state) {
  if (state.begun_listed) (void)write_downloads_begun(state.folder(), {});
  if (state.applied.empty() && !state.applied_listed) return;
  (void)write_applied_downloads(state.folder(), {});
}

// The base now written holds it, or the store showed it never stood.
void drop_unconfirmed(RoundState& state) {
  if (!state.unconfirmed_listed) return;
  (void)write_unconfirmed_base(state.folder(), nullptr);
}

void start_new_base(RoundState& state) {
  state.new_base = state.base;
  state.new_base_items.rebuild();
  for (const auto& item : state.local.items)
    if (const SyncManifestItem* remote = state.remote_items.find(item.id);
        remote != nullptr && same_state(item, *remote))
      state.new_base_items.upsert(item);
}

void apply_downloads(RoundState& state) {
  std::vector<std::optional<std::uint32_t>> local_versions;
  for (const auto& item : state.plan.downloads) {
    const SyncManifestItem* local = state.local_items.find(item.id);
    if (state.locally_kept.contains(item.id) || local == nullptr)
      local_versions.push_back(std::nullopt);
    else
      local_versions.push_back(local->version);
  }
  const auto outcomes = download_parallel(state.context, state.plan.downloads, local_versions, &state.store_gone);
  for (std::size_t i = 0; i < outcomes.size(); ++i) record_download(state, state.plan.downloads[i], outcomes[i]);
}

void apply_remote_deletes(RoundState& state) {
  for (const auto& id : state.plan.remote_deletes) {
    const SyncManifestItem* remote = state.remote_items.find(id);
    if (remote == nullptr) continue;
    const SyncManifestItem* local = state.local_items.find(id);
    auto applied = apply_remote_item(state.context, *remote, local ? std::optional(local->version) : std::nullopt);
    SyncManifestItem agreed = *remote;
    if (!applied) {
      state.warn(
          warning_kind_of(applied.error(), SyncWarningKind::not_downloaded),
          "fetch deleted " + id.to_string() + " failed: " + applied.error().display() + "; falling back to local move");
      if (auto moved = move_to_trash_locally(state, id); !moved) {
        state.warn(warning_kind_of(moved.error(), SyncWarningKind::not_downloaded),
                   "apply remote delete for " + id.to_string() + " failed: " + moved.error().display());
        continue;
      }
      // The trash now holds this computer's older bytes: the base takes
      // them as they are, older than the store's deletion, so that a later
      // round fetches the store's bytes rather than taking them as had.
      auto hashed = hash_of_file(vault_core::trash_item_path(state.folder(), id), state.context.hash_cache);
      if (local != nullptr && hashed && *hashed != remote->blob_hash) {
        agreed = *local;
        agreed.blob_hash = *hashed;
        agreed.deleted_at = remote->deleted_at;
      }
    }
    ++state.report.deletions_applied;
    state.report.changed_ids.push_back(id);
    state.new_base_items.upsert(agreed);
    state.applied.push_back(agreed);
  }
}

void send_uploads(RoundState& state) {
  // Only the vault's items/ folder: on a bucket the whole store is every vault's.
  const auto sizes = state.plan.uploads.size() >= 20
                         ? remote_size_index(state.context.store, state.context.vault_id.to_string() + "/items/")
                         : RemoteSizeIndex{};
  progress_start(state.plan.uploads.size());
  GoneStoreWatch gone;
  for (std::size_t i = 0; i < state.plan.uploads.size(); ++i) {
    const auto& item = state.plan.uploads[i];
    auto sent = upload_item(state.context, item, sizes);
    progress_step();
    if (gone.note(sent)) {
      state.store_gone = gone.reason();
      return;
    }
    if (!sent) {
      ++state.failed_uploads;
      state.warn(warning_kind_of(sent.error(), SyncWarningKind::not_uploaded),
                 "upload " + item.id.to_string() + " failed: " + sent.error().display());
      if (sent.error().is<SyncError::RateLimited>()) {
        state.failed_uploads += static_cast<std::uint32_t>(state.plan.uploads.size() - i - 1);
        return;
      }
      continue;
    }
    ++(item.is_deleted() ? state.report.deletions_uploaded : state.report.items_uploaded);
    state.sent.insert(item.id);
    if (state.decisions.contains(item.id) || state.withdraw_purge.contains(item.id))
      state.remote_items.upsert(item);
    else
      state.remote_items.upsert_if_newer(item);
    state.new_base_items.upsert(item);
  }
}

// The uploaded blobs reach the store's disk before a manifest names them.
SyncResult<void> flush_staged_uploads(const RoundState& state) {
  if (state.report.items_uploaded == 0 && state.report.deletions_uploaded == 0) return {};
  return state.context.store.flush_staged();
}

void send_local_deletes(RoundState& state) {
  for (const auto& id : state.plan.local_deletes) {
    const SyncManifestItem* local = state.local_items.find(id);
    if (local == nullptr) continue;
    auto sent = upload_item(state.context, *local, {});
    if (!sent) {
      state.warn(warning_kind_of(sent.error(), SyncWarningKind::not_uploaded),
                 "upload deletion for " + id.to_string() + " failed: " + sent.error().display());
      if (sent.error().is<SyncError::RateLimited>()) return;
      continue;
    }
    ++state.report.deletions_uploaded;
    state.sent.insert(id);
    state.remote_items.upsert_if_newer(*local);
    state.new_base_items.upsert(*local);
  }
}

}  // namespace sync_core::engine::round_steps
