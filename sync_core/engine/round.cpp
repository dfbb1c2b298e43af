#include "sync_core/engine/round.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>

#include "sync_core/engine/attachments.hpp"
#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/files.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/item_index.hpp"
#include "sync_core/engine/progress.hpp"
#include "sync_core/engine/publish_lock.hpp"
#include "sync_core/engine/reclaim.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/keyset_anchor.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/attachment_removals.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_core::engine {

using manifest::ManifestStamp;

bool manifests_differ(const ManifestStamp& stamp, const SyncManifest& manifest) {
  return manifest.manifest_version != stamp.version || manifest.updated_at != stamp.at ||
         manifest.last_writer != stamp.writer;
}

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
  const bool newer = item.updated_at > found->updated_at ||
                     (item.updated_at == found->updated_at && item.last_modifier > found->last_modifier);
  if (newer) *found = item;
  return newer;
}

SyncResult<void> preserve_conflict_copy(const std::filesystem::path& vault_folder, const base::Uuid& id,
                                        std::uint32_t version, std::span<const std::uint8_t> bytes) {
  const auto copy = vault_core::conflict_copy_path(vault_folder, id, version);
  std::error_code error;
  if (std::filesystem::exists(copy, error)) return {};
  return write_atomic(copy, bytes);
}

namespace {

bool merge_candidate_named(const SyncReport& report, const base::Uuid& id) {
  return std::any_of(report.merge_candidates.begin(), report.merge_candidates.end(),
                     [&](const MergeCandidate& c) { return c.id == id; });
}

std::int64_t wall_ns(const base::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.wall_now().time_since_epoch()).count();
}

SyncResult<manifest::BlobHash> hash_of_file(const std::filesystem::path& path, FileHashCache* cache,
                                            const base::Clock& clock) {
  if (cache != nullptr) return cache->hash(path, wall_ns(clock));
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return manifest::hash_blob(*bytes);
}

}  // namespace

void keep_sync_base_copy(const std::filesystem::path& vault_folder, const std::vector<SyncManifestItem>& items,
                         SyncReport& report, FileHashCache* cache, const base::Clock& clock) {
  for (const auto& item : items) {
    if (merge_candidate_named(report, item.id)) continue;
    const auto copy = vault_core::sync_base_item_path(vault_folder, item.id);
    if (item.is_purged()) {
      std::error_code ignored;
      std::filesystem::remove(copy, ignored);
      continue;
    }
    if (auto kept = hash_of_file(copy, cache, clock); kept && *kept == item.blob_hash) continue;
    for (const auto& source :
         {vault_core::item_path(vault_folder, item.id), vault_core::trash_item_path(vault_folder, item.id)}) {
      auto bytes = read_whole_file(source);
      if (!bytes || manifest::hash_blob(*bytes) != item.blob_hash) continue;
      // Not synced one by one: a copy lost to a power cut fails its hash
      // check and is written again.
      if (auto written = write_atomic(copy, *bytes, base::Durability::deferred); !written)
        report.warnings.push_back("keep sync base copy for " + item.id.to_string() +
                                  " failed: " + written.error().display());
      else if (cache != nullptr)
        cache->remember(copy, item.blob_hash, wall_ns(clock));
      break;
    }
  }
}

namespace {

// Ids of the item files of a folder; empty when it cannot be listed.
std::vector<std::pair<base::Uuid, std::filesystem::path>> item_files(const std::filesystem::path& folder) {
  std::vector<std::pair<base::Uuid, std::filesystem::path>> files;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return files;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (auto id = vault_core::item_id_from_file_name(it->path().filename().string()))
      files.emplace_back(*id, it->path());
  }
  return files;
}

SyncError vault_error(vault_core::VaultError error) { return SyncError::Vault{std::move(error)}; }

// `file_hash`: the hash of the file's bytes; none for a new base.
SyncResult<SyncManifest> read_base(const SyncContext& context, std::int64_t now,
                                   std::optional<manifest::BlobHash>& file_hash) {
  const auto path = context.vault_folder / manifest::local_manifest_file_name;
  std::error_code error;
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

// The same items in the same state (the planner's test), in any order: a
// plan over them has nothing to do.
bool same_items(std::vector<SyncManifestItem> a, std::vector<SyncManifestItem> b) {
  if (a.size() != b.size()) return false;
  const auto by_id = [](const SyncManifestItem& x, const SyncManifestItem& y) { return x.id < y.id; };
  std::sort(a.begin(), a.end(), by_id);
  std::sort(b.begin(), b.end(), by_id);
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || !same_state(a[i], b[i])) return false;
  return true;
}

bool contains_stamp(const std::vector<ManifestStamp>& lineage, const ManifestStamp& stamp) {
  return std::find(lineage.begin(), lineage.end(), stamp) != lineage.end();
}

// Not stale when the remote is the version this device last published or
// saw (the base's lineage ends with its stamp), or descends from it. A
// version number below the one this device reached is stale whatever the
// lineage says: a base written before the lineage ended with that stamp
// would otherwise take a store put back by one version as news.
bool remote_is_stale(const SyncManifest& base, const SyncManifest& remote, const ManifestStamp& planned_against) {
  if (remote.manifest_version < base.manifest_version) return true;
  if (base.lineage.empty()) return false;
  const ManifestStamp& last = base.lineage.back();
  if (planned_against == last || contains_stamp(remote.lineage, last)) return false;
  if (last.version >= remote.manifest_version) return true;
  if (remote.lineage.empty()) return false;
  const auto oldest =
      std::min_element(remote.lineage.begin(), remote.lineage.end(),
                       [](const ManifestStamp& a, const ManifestStamp& b) { return a.version < b.version; });
  return last.version >= oldest->version;
}

ManifestStamp stamp_of(const SyncManifest& manifest) {
  return {manifest.manifest_version, manifest.last_writer, manifest.updated_at};
}

// A base's lineage: the manifest's own, then the manifest's stamp, so that
// the base remembers exactly which version this device published or saw.
std::vector<ManifestStamp> lineage_through(const SyncManifest& manifest) {
  std::vector<ManifestStamp> lineage = manifest.lineage;
  if (manifest.manifest_version == 0) return lineage;
  const ManifestStamp own = stamp_of(manifest);
  if (lineage.empty() || lineage.back() != own) lineage.push_back(own);
  if (lineage.size() > SyncManifest::max_lineage)
    lineage.erase(lineage.begin(), lineage.end() - static_cast<std::ptrdiff_t>(SyncManifest::max_lineage));
  return lineage;
}

// Whether `manifest` is the publication `stamp` names or one of its descendants.
bool descends_from(const SyncManifest& manifest, const ManifestStamp& stamp) {
  return stamp_of(manifest) == stamp || contains_stamp(manifest.lineage, stamp);
}

using Reclaim = ReclaimEntry;

// The working state of one round, dropped at its end.
class Round {
 public:
  // `earlier_candidates`: those an earlier attempt of this sync named, whose
  // ancestor copies must stay as they are.
  Round(const SyncContext& context, const ConflictDecider& decider, bool last_attempt,
        std::vector<MergeCandidate> earlier_candidates)
      : context_(context), decider_(decider), last_attempt_(last_attempt) {
    report_.merge_candidates = std::move(earlier_candidates);
  }

  // The publication lost to another device's: the round should be planned again.
  bool lost_race() const noexcept { return lost_race_; }

  SyncResult<SyncReport> run() {
    report_.started_at = now();
    if (auto read = read_sides(); !read) return std::unexpected(std::move(read.error()));
    if (remote_unchanged_) return quiet_round();
    identify_and_repair_inputs();
    if (auto same = check_identity(); !same) return std::unexpected(std::move(same.error()));
    if (auto keyset = check_keyset_against_anchor(keyset_check()); !keyset)
      return std::unexpected(std::move(keyset.error()));
    apply_purge_log(context_, local_, remote_.items);
    local_items_.rebuild();
    plan_ = plan_sync(base_, local_, remote_);
    withdraw_purge_.insert(plan_.withdraw_purge.begin(), plan_.withdraw_purge.end());
    settle_conflicts();
    start_new_base();
    apply_downloads();
    apply_remote_deletes();
    record_applied();
    attachments_sent_ = sync_attachments(context_, report_);
    send_uploads();
    send_local_deletes();
    if (auto flushed = flush_staged_uploads(); !flushed) return std::unexpected(std::move(flushed.error()));
    apply_remote_purges();
    push_local_purges();
    collect_superseded_remote_blobs();
    if (auto published = publish_or_record(); !published) return std::unexpected(std::move(published.error()));
    if (lost_race_ || held_back_) {
      if (auto recorded = record_lost_race(); !recorded) return std::unexpected(std::move(recorded.error()));
      drop_applied();
      report_.finished_at = now();
      return std::move(report_);
    }
    sweep_remote(context_, new_base_, report_);
    keep_sync_base_copy(context_.vault_folder, new_base_.items, report_, context_.hash_cache, context_.clock);
    drop_applied();
    remember_if_settled();
    report_.finished_at = now();
    return std::move(report_);
  }

 private:
  std::int64_t now() const { return std::max<std::int64_t>(context_.clock.unix_ms(), 0); }
  const std::filesystem::path& folder() const { return context_.vault_folder; }
  void warn(std::string text) { report_.warnings.push_back(std::move(text)); }
  KeysetCheck keyset_check() const {
    return {context_.store, context_.vault_id, context_.vault_folder, context_.sealer, context_.clock};
  }

  // What an earlier round wrote from the store before it failed is agreed
  // with the store, as long as each file is still what it wrote.
  void adopt_applied_downloads() {
    const auto recorded = read_applied_downloads(folder());
    applied_listed_ = !recorded.empty();
    for (const auto& entry : recorded) {
      const auto path = entry.is_deleted() ? vault_core::trash_item_path(folder(), entry.id)
                                           : vault_core::item_path(folder(), entry.id);
      auto hashed = hash_of_file(path, context_.hash_cache, context_.clock);
      if (!hashed || *hashed != entry.blob_hash) continue;
      base_items_.upsert(entry);
      applied_.push_back(entry);
    }
    if (!applied_.empty()) local_changed_ = true;
  }

  // Recorded before anything later in the round can fail.
  void record_applied() {
    if (applied_.size() == adopted_) return;
    if (auto written = write_applied_downloads(folder(), applied_); !written)
      warn("record applied downloads failed: " + written.error().display());
  }
  // The base now written holds them.
  void drop_applied() {
    if (applied_.empty() && !applied_listed_) return;
    (void)write_applied_downloads(folder(), {});
  }

  // The record of the last settled round, when nothing here changed since
  // it: the manifest is then asked for only if the store's changed.
  std::optional<RemoteSeen> quiet_candidate() const {
    if (local_changed_ || pending_reclaim_ || !base_file_hash_) return std::nullopt;
    auto seen = read_remote_seen(folder());
    if (!seen || seen->base_hash != *base_file_hash_) return std::nullopt;
    if (!vault_core::purge_log::PurgeLog::deserialize(folder()).entries.empty()) return std::nullopt;
    if (!vault_core::read_attachment_removals(folder()).empty()) return std::nullopt;
    if (local_attachments_digest(folder()) != seen->attachments) return std::nullopt;
    return seen;
  }

  SyncResult<void> read_sides() {
    auto base = read_base(context_, now(), base_file_hash_);
    if (!base) return std::unexpected(std::move(base.error()));
    base_ = std::move(*base);
    adopt_applied_downloads();
    adopted_ = applied_.size();
    pending_reclaim_ = read_pending_reclaim(folder());
    local_ = base_;
    base_items_.rebuild();
    local_items_.rebuild();
    if (auto live = scan_live_items(); !live) return live;
    scan_trash();
    std::optional<manifest::FetchedManifest> remote;
    if (auto seen = quiet_candidate()) {
      auto read = manifest::fetch_remote_manifest_if_changed(context_.store, context_.sealer, context_.vault_id,
                                                             seen->manifest_token);
      if (!read) return std::unexpected(keyset_error_after_failed_manifest(keyset_check(), std::move(read.error())));
      if (read->unchanged) {
        remote_unchanged_ = true;
        store_token_ = {seen->manifest_token, true};
        return {};
      }
      remote = std::move(read->fetched);
    } else {
      auto fetched = manifest::fetch_remote_manifest_versioned(context_.store, context_.sealer, context_.vault_id);
      if (!fetched)
        return std::unexpected(keyset_error_after_failed_manifest(keyset_check(), std::move(fetched.error())));
      remote = std::move(*fetched);
    }
    // Written again only by a round that ends with nothing left to do.
    if (auto dropped = write_remote_seen(folder(), std::nullopt); !dropped) return dropped;
    if (remote) {
      if (remote->version) store_token_ = {*remote->version, remote->version_identifies};
      remote_ = std::move(remote->manifest);
    } else {
      if (base_.manifest_version != 0) return std::unexpected(SyncError::RemoteIndexLost{base_.manifest_version});
      remote_ = manifest::new_manifest(context_.vault_id, context_.device_id, now());
    }
    fetched_ = remote_;
    remote_items_.rebuild();
    return {};
  }

  SyncResult<void> scan_live_items() {
    for (const auto& [id, path] : item_files(vault_core::items_dir(folder()))) {
      auto hashed = hash_of_file(path, context_.hash_cache, context_.clock);
      if (!hashed) return std::unexpected(std::move(hashed.error()));
      const auto hash = *hashed;
      const SyncManifestItem* known = local_items_.find(id);
      if (known != nullptr && known->blob_hash == hash && !known->is_deleted()) continue;
      local_changed_ = true;
      const std::int64_t t = file_time_ms(path, now());
      SyncManifestItem item{.id = id,
                            .version = 1,
                            .blob_hash = hash,
                            .updated_at = t,
                            .deleted_at = std::nullopt,
                            .last_modifier = context_.device_id,
                            .purged_at = std::nullopt};
      if (known != nullptr) {
        item.version = known->version + 1;
        item.updated_at = known->updated_at < t ? t : known->updated_at + 1;
      }
      local_items_.upsert(item);
    }
    return {};
  }

  void scan_trash() {
    for (const auto& [id, path] : item_files(vault_core::trash_dir(folder()))) {
      std::int64_t t = file_time_ms(path, now());
      SyncManifestItem* known = local_items_.find(id);
      if (known != nullptr && known->is_deleted()) continue;
      local_changed_ = true;
      auto bytes = read_whole_file(path);
      if (known == nullptr) {
        if (!bytes) continue;
        local_items_.upsert({.id = id,
                             .version = 1,
                             .blob_hash = manifest::hash_blob(*bytes),
                             .updated_at = t,
                             .deleted_at = t,
                             .last_modifier = context_.device_id,
                             .purged_at = std::nullopt});
        continue;
      }
      if (bytes) known->blob_hash = manifest::hash_blob(*bytes);
      if (known->updated_at >= t) t = std::max(now(), known->updated_at + 1);
      known->deleted_at = t;
      known->updated_at = t;
      known->last_modifier = context_.device_id;
      known->version += 1;
    }
  }

  SyncResult<void> check_identity() const {
    if (base_.vault_id != context_.vault_id || remote_.vault_id != context_.vault_id)
      return std::unexpected(SyncError::VaultIdMismatch{});
    return {};
  }

  void identify_and_repair_inputs() {
    planned_against_ = {remote_.manifest_version, remote_.last_writer, remote_.updated_at};
    if (base_.vault_id != context_.vault_id || remote_.vault_id != context_.vault_id) return;
    stale_ = remote_is_stale(base_, remote_, planned_against_);
    snapshot_ = remote_.items;
    if (!stale_) return;
    StaleRemote stale{remote_.manifest_version, base_.manifest_version, 0, 0};
    std::unordered_set<base::Uuid, UuidHash> regressed, unanchored;
    for (const auto& remote_item : remote_.items) {
      const SyncManifestItem* base_item = base_items_.find(remote_item.id);
      if (base_item == nullptr || same_state(*base_item, remote_item)) continue;
      const bool base_newer =
          base_item->updated_at > remote_item.updated_at ||
          (base_item->updated_at == remote_item.updated_at && !(base_item->last_modifier < remote_item.last_modifier));
      if (base_newer)
        regressed.insert(remote_item.id);
      else if (base_item->version >= remote_item.version)
        unanchored.insert(remote_item.id);
    }
    std::erase_if(remote_.items, [&](const SyncManifestItem& i) { return regressed.contains(i.id); });
    std::erase_if(base_.items, [&](const SyncManifestItem& i) { return unanchored.contains(i.id); });
    remote_items_.rebuild();
    base_items_.rebuild();
    stale.items_regressed = static_cast<std::uint32_t>(regressed.size());
    stale.items_unanchored = static_cast<std::uint32_t>(unanchored.size());
    report_.stale_remote = stale;
  }

  std::optional<bool> decide(const SyncConflict& conflict) const {
    const ConflictDecision decision =
        context_.consult_decider ? decider_(conflict) : default_conflict_decision(conflict);
    if (decision == ConflictDecision::Undecided) return std::nullopt;
    return decision == ConflictDecision::TakeRemote;
  }

  void settle_conflicts() {
    for (const auto& conflict : plan_.conflicts)
      if (auto take_remote = decide(conflict)) decisions_[conflict.id] = *take_remote;
    for (const auto& conflict : plan_.conflicts) {
      const auto decision = decisions_.find(conflict.id);
      if (decision == decisions_.end()) {
        report_.unresolved_conflicts.push_back(conflict);
        ++report_.pending_conflicts;
        continue;
      }
      if (decision->second)
        take_remote(conflict);
      else
        keep_local(conflict);
      ++report_.conflicts_resolved;
    }
  }

  void add_merge_candidate(const SyncConflict& conflict, std::uint32_t copy_version) {
    if (conflict.kind != ConflictKind::EditEdit) return;
    if (const SyncManifestItem* base_item = base_items_.find(conflict.id))
      report_.merge_candidates.push_back({base_item->blob_hash, conflict.id, copy_version});
  }

  // A deleted local entry's file is its tombstone in trash/, kept as the copy.
  void take_remote(const SyncConflict& conflict) {
    if (const SyncManifestItem* local = local_items_.find(conflict.id)) {
      const auto path = local->is_deleted() ? vault_core::trash_item_path(folder(), conflict.id)
                                            : vault_core::item_path(folder(), conflict.id);
      auto bytes = read_whole_file(path);
      auto kept = bytes ? preserve_conflict_copy(folder(), conflict.id, local->version, *bytes)
                        : SyncResult<void>(std::unexpected(std::move(bytes.error())));
      if (kept) {
        ++report_.conflict_copies;
        locally_kept_.insert(conflict.id);
        add_merge_candidate(conflict, local->version);
      } else {
        warn("preserve local " + conflict.id.to_string() + " failed: " + kept.error().display());
      }
    }
    if (const SyncManifestItem* remote = remote_items_.find(conflict.id)) plan_.downloads.push_back(*remote);
  }

  void keep_local(const SyncConflict& conflict) {
    if (const SyncManifestItem* remote = remote_items_.find(conflict.id)) {
      auto kept = keep_remote_copy(*remote);
      if (kept) {
        ++report_.conflict_copies;
        add_merge_candidate(conflict, remote->version);
      } else {
        warn("preserve remote " + conflict.id.to_string() + " failed: " + kept.error().display());
        remote_not_kept_.insert(conflict.id);
      }
    }
    if (const SyncManifestItem* local = local_items_.find(conflict.id)) plan_.uploads.push_back(*local);
  }

  SyncResult<void> keep_remote_copy(const SyncManifestItem& remote) {
    auto bytes = fetch_checked_blob(context_, remote, "conflict blob hash mismatch for item ");
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return preserve_conflict_copy(folder(), remote.id, remote.version, *bytes);
  }

  void start_new_base() {
    new_base_ = base_;
    new_base_items_.rebuild();
    for (const auto& item : local_.items)
      if (const SyncManifestItem* remote = remote_items_.find(item.id); remote != nullptr && same_state(item, *remote))
        new_base_items_.upsert(item);
  }

  void apply_downloads() {
    std::vector<std::optional<std::uint32_t>> local_versions;
    for (const auto& item : plan_.downloads) {
      const SyncManifestItem* local = local_items_.find(item.id);
      if (locally_kept_.contains(item.id) || local == nullptr)
        local_versions.push_back(std::nullopt);
      else
        local_versions.push_back(local->version);
    }
    const auto outcomes = download_parallel(context_, plan_.downloads, local_versions);
    for (std::size_t i = 0; i < outcomes.size(); ++i) record_download(plan_.downloads[i], outcomes[i]);
  }

  void record_download(const SyncManifestItem& item, const DownloadOutcome& outcome) {
    if (const auto* error = std::get_if<SyncError>(&outcome)) {
      warn("download " + item.id.to_string() + " failed: " + error->display());
      return;
    }
    if (!succeeded(outcome)) return;
    ++(item.is_deleted() ? report_.deletions_applied : report_.items_downloaded);
    if (withdraw_purge_.contains(item.id)) {
      const base::Uuid ids[] = {item.id};
      if (auto withdrawn = vault_core::purge_log::withdraw_purges(folder(), ids); !withdrawn)
        warn("withdraw purge record " + item.id.to_string() + " failed: " + withdrawn.error().describe());
    }
    new_base_items_.upsert(item);
    applied_.push_back(item);
    report_.changed_ids.push_back(item.id);
  }

  SyncResult<void> move_to_trash_locally(const base::Uuid& id) {
    std::error_code error;
    if (!std::filesystem::exists(vault_core::item_path(folder(), id), error)) return {};
    if (auto moved =
            vault_core::move_file(vault_core::item_path(folder(), id), vault_core::trash_item_path(folder(), id));
        !moved)
      return std::unexpected(vault_error(std::move(moved.error())));
    if (auto moved = vault_core::move_file_if_present(vault_core::item_sig_path(folder(), id),
                                                      vault_core::trash_sig_path(folder(), id));
        !moved)
      return std::unexpected(vault_error(std::move(moved.error())));
    return {};
  }

  void apply_remote_deletes() {
    for (const auto& id : plan_.remote_deletes) {
      const SyncManifestItem* remote = remote_items_.find(id);
      if (remote == nullptr) continue;
      const SyncManifestItem* local = local_items_.find(id);
      auto applied = apply_remote_item(context_, *remote, local ? std::optional(local->version) : std::nullopt);
      if (!applied) {
        warn("fetch deleted " + id.to_string() + " failed: " + applied.error().display() +
             "; falling back to local move");
        if (auto moved = move_to_trash_locally(id); !moved) {
          warn("apply remote delete for " + id.to_string() + " failed: " + moved.error().display());
          continue;
        }
      }
      ++report_.deletions_applied;
      report_.changed_ids.push_back(id);
      new_base_items_.upsert(*remote);
      applied_.push_back(*remote);
    }
  }

  void send_uploads() {
    // Only the vault's items/ folder: on a bucket the whole store is every vault's.
    const auto sizes = plan_.uploads.size() >= 20
                           ? remote_size_index(context_.store, context_.vault_id.to_string() + "/items/")
                           : RemoteSizeIndex{};
    progress_start(plan_.uploads.size());
    for (std::size_t i = 0; i < plan_.uploads.size(); ++i) {
      const auto& item = plan_.uploads[i];
      auto sent = upload_item(context_, item, sizes);
      progress_step();
      if (!sent) {
        ++failed_uploads_;
        warn("upload " + item.id.to_string() + " failed: " + sent.error().display());
        if (sent.error().is<SyncError::RateLimited>()) {
          failed_uploads_ += static_cast<std::uint32_t>(plan_.uploads.size() - i - 1);
          return;
        }
        continue;
      }
      ++(item.is_deleted() ? report_.deletions_uploaded : report_.items_uploaded);
      sent_.insert(item.id);
      if (decisions_.contains(item.id) || withdraw_purge_.contains(item.id))
        remote_items_.upsert(item);
      else
        remote_items_.upsert_if_newer(item);
      new_base_items_.upsert(item);
    }
  }

  // The uploaded blobs reach the store's disk before a manifest names them.
  SyncResult<void> flush_staged_uploads() const {
    if (report_.items_uploaded == 0 && report_.deletions_uploaded == 0) return {};
    return context_.store.flush_staged();
  }

  void send_local_deletes() {
    for (const auto& id : plan_.local_deletes) {
      const SyncManifestItem* local = local_items_.find(id);
      if (local == nullptr) continue;
      auto sent = upload_item(context_, *local, {});
      if (!sent) {
        warn("upload deletion for " + id.to_string() + " failed: " + sent.error().display());
        if (sent.error().is<SyncError::RateLimited>()) return;
        continue;
      }
      ++report_.deletions_uploaded;
      sent_.insert(id);
      remote_items_.upsert_if_newer(*local);
      new_base_items_.upsert(*local);
    }
  }

  SyncResult<void> purge_locally(const base::Uuid& id) {
    std::error_code error;
    for (const auto& file : {vault_core::item_path(folder(), id), vault_core::item_sig_path(folder(), id),
                             vault_core::trash_item_path(folder(), id), vault_core::trash_sig_path(folder(), id)})
      if (!std::filesystem::remove(file, error) && error)
        return std::unexpected(SyncError::io(error.value(), "remove " + file.string()));
    for (const auto& dir : {vault_core::item_history_dir(folder(), id), vault_core::item_conflicts_dir(folder(), id),
                            vault_core::item_superseded_dir(folder(), id)})
      if (std::filesystem::remove_all(dir, error) == static_cast<std::uintmax_t>(-1) || error)
        return std::unexpected(SyncError::io(error.value(), "remove " + dir.string()));
    return {};
  }

  void apply_remote_purges() {
    for (const auto& id : plan_.remote_purges) {
      const SyncManifestItem* remote = remote_items_.find(id);
      if (remote == nullptr) continue;
      if (auto purged = purge_locally(id); !purged) {
        warn("purge local " + id.to_string() + " failed: " + purged.error().display());
        continue;
      }
      ++report_.items_purged;
      new_base_items_.upsert(*remote);
    }
  }

  void push_local_purges() {
    for (const auto& id : plan_.purges_to_push) {
      const SyncManifestItem* local = local_items_.find(id);
      if (local == nullptr) continue;
      if (const SyncManifestItem* remote = remote_items_.find(id))
        reclaim_.push_back({remote->blob_hash, id, remote->version});
      reclaim_.push_back({local->blob_hash, id, local->version});
      const SyncManifestItem purged = *local;
      remote_items_.upsert(purged);
      new_base_items_.upsert(purged);
      published_purges_.push_back(id);
      sent_.insert(id);
      ++report_.purges_pushed;
    }
  }

  void collect_superseded_remote_blobs() {
    for (const auto& old : snapshot_) {
      if (remote_not_kept_.contains(old.id)) continue;
      const SyncManifestItem* now_item = remote_items_.find(old.id);
      if (now_item != nullptr && now_item->blob_hash != old.blob_hash)
        reclaim_.push_back({old.blob_hash, old.id, old.version});
    }
  }

  bool anything_to_publish() const {
    const auto& r = report_;
    // Attachments sent alone publish too: a device whose manifest did not
    // change would not look at the store's attachments.
    return r.items_uploaded || r.items_downloaded || r.deletions_applied || r.deletions_uploaded || r.items_purged ||
           r.purges_pushed || stale_ || attachments_sent_ != 0;
  }

  SyncResult<void> publish_or_record() {
    if (failed_uploads_ != 0 && stale_) {
      warn("remote index was older than this device had seen; repair deferred: " + std::to_string(failed_uploads_) +
           " item(s) failed to upload this round");
      held_back_ = true;
      return {};
    }
    if (anything_to_publish()) return publish();
    return record_unchanged();
  }

  void lose_race() {
    lost_race_ = true;
    if (last_attempt_)
      warn("remote manifest changed concurrently during sync; deferring upload to next round to avoid overwriting");
  }

  // Whether the store now holds `next` or a descendant of it: read back after
  // a write the store could not check, in case another device's write
  // replaced it.
  // A server that writes files in place (rclone, s3rver) can leave two writes
  // that met as one unreadable file: ours is written whole again, and the
  // other device finds on its own read-back that it lost.
  SyncResult<bool> confirmed(const SyncManifest& next, std::span<const std::uint8_t> sealed) {
    for (int attempt = 1;; ++attempt) {
      auto back = manifest::fetch_remote_manifest_versioned(context_.store, context_.sealer, context_.vault_id);
      if (back) {
        if (!*back) return false;
        // The version read back is the one published: its token is this round's.
        if (stamp_of((*back)->manifest) == stamp_of(next) && (*back)->version)
          store_token_ = {*(*back)->version, (*back)->version_identifies};
        return descends_from((*back)->manifest, stamp_of(next));
      }
      const bool torn = back.error().is<SyncError::Serialization>() ||
                        back.error().display().find("manifest decrypt") != std::string::npos;
      if (!torn || attempt >= 3) return std::unexpected(std::move(back.error()));
      std::this_thread::sleep_for(std::chrono::milliseconds(10 + context_.device_id.bytes[14] % 64));
      if (auto again = context_.store.put(manifest::remote_manifest_path(context_.vault_id), sealed); !again)
        return std::unexpected(std::move(again.error()));
    }
  }

  // The manifest goes up only over the version this round planned against:
  // under the store's publish lock where it keeps one, as a conditional
  // write where it checks one, and read back where it cannot tell. A lost
  // race publishes nothing and writes no base; the caller plans again.
  SyncResult<void> publish() {
    const std::string path = manifest::remote_manifest_path(context_.vault_id);
    auto token = context_.store.acquire_lock(path);
    if (!token) return std::unexpected(std::move(token.error()));
    HeldLock lock(context_.store, folder(), path, std::move(*token));
    auto current = manifest::fetch_remote_manifest_versioned(context_.store, context_.sealer, context_.vault_id);
    if (!current) return std::unexpected(std::move(current.error()));
    if (*current && manifests_differ(planned_against_, (*current)->manifest)) {
      lose_race();
      return {};
    }
    const manifest::Publication publication{context_.device_id, stale_ ? &base_ : nullptr};
    const SyncManifest next = manifest::next_published_manifest(fetched_, remote_.items, publication, context_.clock);
    auto sealed = manifest::seal_remote_manifest(context_.sealer, next);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    store_token_.reset();
    ConditionalPut outcome = ConditionalPut::unchecked;
    if (*current && !(*current)->version) {
      if (auto stored = context_.store.put(path, *sealed); !stored) return stored;
    } else {
      auto stored = context_.store.put_if(path, *sealed, *current ? (*current)->version : std::optional<std::string>{});
      if (!stored) return std::unexpected(std::move(stored.error()));
      outcome = *stored;
    }
    if (outcome == ConditionalPut::conflict) {
      lose_race();
      return {};
    }
    if (outcome == ConditionalPut::unchecked) {
      auto held = confirmed(next, *sealed);
      if (!held) return std::unexpected(std::move(held.error()));
      if (!*held) {
        lose_race();
        return {};
      }
    }
    if (auto held = lock.release()) warn("release publish lock failed, tried again next round: " + held->display());
    store_items_ = next.items;
    new_base_.manifest_version = next.manifest_version;
    new_base_.last_writer = next.last_writer;
    new_base_.updated_at = next.updated_at;
    new_base_.lineage = lineage_through(next);
    if (auto written = manifest::write_local_manifest(folder(), new_base_); !written) return written;
    reclaim_after_publish(*current ? &(*current)->manifest : nullptr, next);
    if (!published_purges_.empty())
      if (auto withdrawn = vault_core::purge_log::withdraw_purges(folder(), published_purges_); !withdrawn)
        warn("clear purge log failed: " + withdrawn.error().describe());
    if (failed_uploads_ != 0)
      warn("incomplete: " + std::to_string(failed_uploads_) +
           " item(s) failed to upload this round; remote index excludes them and they will retry on next sync");
    return {};
  }

  void delete_reclaimed(const std::string& path) {
    auto deleted = context_.store.delete_file(path);
    if (deleted)
      ++report_.blobs_deleted;
    else if (!deleted.error().is<SyncError::RemoteNotFound>())
      warn("reclaim remote blob " + path + " failed: " + deleted.error().display());
  }

  static void add_in_use(std::set<manifest::BlobHash>& in_use, const SyncManifest& manifest) {
    for (const auto& item : manifest.items)
      if (!item.is_purged()) in_use.insert(item.blob_hash);
  }

  // The blobs of the previous publication's list that `current` (the store's
  // confirmed line) and `also` no longer name are deleted; the rest are
  // returned. A list from a publication that `current` does not descend
  // from (a lost race, a store put back) is dropped without deleting.
  std::vector<Reclaim> reclaim_pending(const SyncManifest& current, const std::set<manifest::BlobHash>& in_use) {
    std::vector<Reclaim> kept;
    if (!pending_reclaim_ || !descends_from(current, pending_reclaim_->published)) return kept;
    for (const auto& entry : pending_reclaim_->blobs) {
      if (in_use.contains(entry.hash)) {
        kept.push_back(entry);
        continue;
      }
      delete_reclaimed(blob_path(context_, entry.hash));
      delete_reclaimed(legacy_blob_path(context_, entry.id, entry.version));
    }
    return kept;
  }

  void store_pending(PendingReclaim pending) {
    if (pending == pending_reclaim_.value_or(PendingReclaim{})) return;
    if (auto written = write_pending_reclaim(folder(), pending); !written)
      warn("record blobs to reclaim failed: " + written.error().display());
  }

  // After a confirmed publication: the previous list goes where neither the
  // version just replaced (another device may be reading it) nor the new one
  // names its blobs; this round's dropped blobs wait for the next round.
  void reclaim_after_publish(const SyncManifest* replaced, const SyncManifest& published) {
    std::set<manifest::BlobHash> in_use;
    add_in_use(in_use, published);
    if (replaced != nullptr) add_in_use(in_use, *replaced);
    std::set<manifest::BlobHash> in_published;
    add_in_use(in_published, published);
    std::vector<Reclaim> candidates;
    if (replaced != nullptr) candidates = reclaim_pending(*replaced, in_use);
    candidates.insert(candidates.end(), reclaim_.begin(), reclaim_.end());
    PendingReclaim next{stamp_of(published), {}};
    std::set<manifest::BlobHash> listed;
    for (const auto& entry : candidates)
      if (!in_published.contains(entry.hash) && listed.insert(entry.hash).second) next.blobs.push_back(entry);
    store_pending(std::move(next));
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
  SyncResult<void> record_lost_race() {
    SyncManifest agreed = new_base_;
    std::erase_if(agreed.items, [&](const SyncManifestItem& item) { return sent_.contains(item.id); });
    for (const auto& id : sent_)
      if (const SyncManifestItem* old = base_items_.find(id)) agreed.items.push_back(*old);
    if (stale_) return manifest::write_local_manifest(folder(), agreed);
    agreed.manifest_version = std::max(base_.manifest_version, fetched_.manifest_version);
    if (fetched_.manifest_version != 0) {
      agreed.last_writer = fetched_.last_writer;
      agreed.updated_at = fetched_.updated_at;
    }
    agreed.lineage = lineage_through(fetched_);
    return manifest::write_local_manifest(folder(), agreed);
  }

  SyncResult<void> record_unchanged() {
    store_items_ = fetched_.items;
    if (pending_reclaim_) {
      std::set<manifest::BlobHash> in_use;
      add_in_use(in_use, fetched_);
      (void)reclaim_pending(fetched_, in_use);
      store_pending({});
    }
    if (adopted_ == 0 && !base_.lineage.empty() && new_base_.manifest_version >= fetched_.manifest_version &&
        planned_against_ == base_.lineage.back())
      return {};
    new_base_.manifest_version = std::max(new_base_.manifest_version, fetched_.manifest_version);
    if (fetched_.manifest_version != 0) {
      new_base_.last_writer = fetched_.last_writer;
      new_base_.updated_at = fetched_.updated_at;
    }
    new_base_.lineage = lineage_through(fetched_);
    return manifest::write_local_manifest(folder(), new_base_);
  }

  // The store's manifest is the one this device last settled with and nothing
  // here changed: the keyset is still checked, the plan would be empty.
  SyncResult<SyncReport> quiet_round() {
    if (base_.vault_id != context_.vault_id) return std::unexpected(SyncError::VaultIdMismatch{});
    if (auto keyset = check_keyset_against_anchor(keyset_check()); !keyset)
      return std::unexpected(std::move(keyset.error()));
    new_base_ = base_;
    sweep_remote(context_, new_base_, report_);
    if (new_base_.last_sweep_at != base_.last_sweep_at) {
      store_items_ = base_.items;
      new_base_items_.rebuild();
      remember_if_settled();
    }
    report_.finished_at = now();
    return std::move(report_);
  }

  // After a round that left the base and the store's manifest naming the
  // same items, with nothing failed or waiting, the store's token of that
  // manifest and the base as written are recorded for the next round.
  void remember_if_settled() {
    if (!store_token_ || !store_token_->second || !store_items_) return;
    if (failed_uploads_ != 0 || report_.pending_conflicts != 0 || report_.attachments_not_synced != 0) return;
    if (read_pending_reclaim(folder())) return;
    if (!same_items(new_base_.items, *store_items_)) return;
    auto bytes = read_whole_file(folder() / manifest::local_manifest_file_name);
    if (!bytes) return;
    (void)write_remote_seen(
        folder(), RemoteSeen{store_token_->first, manifest::hash_blob(*bytes), local_attachments_digest(folder())});
  }

  const SyncContext& context_;
  const ConflictDecider& decider_;
  const bool last_attempt_;
  bool lost_race_ = false;
  bool held_back_ = false;  // nothing published, as the repair of a stale store could not be whole
  std::optional<PendingReclaim> pending_reclaim_;
  SyncReport report_;
  SyncManifest base_, local_, remote_, fetched_, new_base_;
  IndexedItems base_items_{base_.items}, local_items_{local_.items}, remote_items_{remote_.items},
      new_base_items_{new_base_.items};
  std::unordered_set<base::Uuid, UuidHash> withdraw_purge_;
  std::vector<SyncManifestItem> snapshot_;
  ManifestStamp planned_against_;
  bool stale_ = false;
  SyncPlan plan_;
  std::map<base::Uuid, bool> decisions_;  // true: take remote
  std::set<base::Uuid> locally_kept_, remote_not_kept_;
  std::unordered_set<base::Uuid, UuidHash> sent_;  // ids whose local state went to the store
  std::vector<Reclaim> reclaim_;
  std::vector<base::Uuid> published_purges_;
  std::uint32_t failed_uploads_ = 0;
  std::uint32_t attachments_sent_ = 0;
  // Remote entries written into the vault folder and not yet in a written
  // base: those an earlier round left (the first `adopted_`), then this one's.
  std::vector<SyncManifestItem> applied_;
  std::size_t adopted_ = 0;
  bool applied_listed_ = false;  // the file named entries when the round began
  std::optional<manifest::BlobHash> base_file_hash_;
  bool local_changed_ = false;
  bool remote_unchanged_ = false;
  // The store's token of the manifest it holds as this round ends, and
  // whether it identifies those bytes alone; the items that manifest names.
  std::optional<std::pair<std::string, bool>> store_token_;
  std::optional<std::vector<SyncManifestItem>> store_items_;
};

// The progress counters read zero whenever a round ends.
struct ProgressResetOnExit {
  ~ProgressResetOnExit() { progress_reset(); }
};

}  // namespace

namespace {

// What earlier attempts of one sync did to this computer stays in the
// report of the attempt that ends it; what they sent did not count, as no
// manifest took it.
void carry_earlier_attempt(SyncReport& last, SyncReport earlier) {
  last.started_at = earlier.started_at;
  if (!last.stale_remote) last.stale_remote = earlier.stale_remote;
  std::vector<std::string> warnings = std::move(earlier.warnings);
  for (auto& warning : last.warnings)
    if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) warnings.push_back(std::move(warning));
  last.warnings = std::move(warnings);
  for (const auto& id : earlier.changed_ids)
    if (std::find(last.changed_ids.begin(), last.changed_ids.end(), id) == last.changed_ids.end())
      last.changed_ids.push_back(id);
  for (const auto& candidate : earlier.merge_candidates)
    if (!merge_candidate_named(last, candidate.id)) last.merge_candidates.push_back(candidate);
  last.items_downloaded += earlier.items_downloaded;
  last.deletions_applied += earlier.deletions_applied;
  last.items_purged += earlier.items_purged;
  last.conflicts_resolved += earlier.conflicts_resolved;
  last.conflict_copies += earlier.conflict_copies;
  last.blobs_deleted += earlier.blobs_deleted;
}

// Spreads devices that keep meeting at the store.
void pause_before_replanning(const SyncContext& context, int attempt) {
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
    Round round(context, decider, last_attempt, earlier ? earlier->merge_candidates : std::vector<MergeCandidate>{});
    auto report = round.run();
    if (!report) return report;
    if (owed && !earlier) report->warnings.push_back("release earlier publish lock failed: " + owed->display());
    if (earlier) carry_earlier_attempt(*report, std::move(*earlier));
    if (!round.lost_race() || last_attempt) return report;
    earlier = std::move(*report);
    pause_before_replanning(context, attempt);
  }
}

SyncResult<SyncReport> sync_vault(SyncContext& context) {
  return run_sync(context, context.consult_decider ? ConflictDecider(defer_conflict_decision)
                                                   : ConflictDecider(default_conflict_decision));
}

}  // namespace sync_core::engine
