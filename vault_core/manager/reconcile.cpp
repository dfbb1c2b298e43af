// Bringing the manifest up to its genuine item files after a stop. An item
// change writes the item file (signature first) before the manifest, so a
// process stopped in between leaves a signed file that is ahead of its
// listing entry; this finishes that change. A signed file that is behind
// its entry is an older copy put back in place and is refused.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core::manager {

namespace {

enum class Standing { same, ahead, behind };

std::int64_t newest_stamp(const ItemRecord& record) {
  std::int64_t newest = record.updated_at;
  if (record.deleted_at) newest = std::max(newest, *record.deleted_at);
  if (record.archived_at) newest = std::max(newest, *record.archived_at);
  return newest;
}

bool same_clear_fields(const ItemRecord& record, const ItemMetadata& entry) {
  return record.version == entry.version && record.created_at == entry.created_at &&
         record.updated_at == entry.updated_at && record.archived_at == entry.archived_at &&
         record.deleted_at == entry.deleted_at;
}

// Trash and restore keep the version, so between two records of one version
// only time tells: a trash that the manifest has not seen happened after the
// manifest's last write. A live record of a trashed entry is the restore's
// own write (byte for byte the record from before the trash) and counts as ahead.
Standing standing_of(const ItemRecord& record, const ItemMetadata* entry, std::int64_t manifest_written) {
  if (entry == nullptr) return Standing::ahead;  // a create stopped before its manifest write
  if (same_clear_fields(record, *entry)) return Standing::same;
  if (record.version != entry->version) return record.version > entry->version ? Standing::ahead : Standing::behind;
  if (!record.deleted_at && entry->deleted_at) return Standing::ahead;
  return newest_stamp(record) >= manifest_written ? Standing::ahead : Standing::behind;
}

}  // namespace

namespace {

// The manifest's entries by id, for lookups that stay cheap at any size.
class EntryIndex {
 public:
  explicit EntryIndex(const ManifestPayload& manifest) {
    positions_.reserve(manifest.items.size());
    for (std::size_t at = 0; at < manifest.items.size(); ++at) positions_.emplace_back(manifest.items[at].id, at);
    std::sort(positions_.begin(), positions_.end());
  }
  // The first entry with the id, as ManifestPayload::find gives it.
  ItemMetadata* find(ManifestPayload& manifest, const base::Uuid& id) const {
    auto it = std::lower_bound(positions_.begin(), positions_.end(), std::pair(id, std::size_t{0}));
    if (it == positions_.end() || it->first != id) return nullptr;
    return &manifest.items[it->second];
  }

 private:
  std::vector<std::pair<base::Uuid, std::size_t>> positions_;
};

bool contains(const std::vector<base::Uuid>& sorted, const base::Uuid& id) {
  return std::binary_search(sorted.begin(), sorted.end(), id);
}

// A file read in full is recorded only when it agrees with its entry;
// anything else is read again next time.
struct Recording {
  Recording(UpkeepPlan& p, std::size_t f) : plan(p), file(f) {}
  UpkeepPlan& plan;
  std::size_t file;
  std::optional<ClearFields> agreed;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() {
    if (agreed)
      plan.read_as(file, *agreed);
    else
      plan.forget(file);
  }
};

bool same_clear_fields(const ClearFields& fields, const ItemMetadata& entry) {
  return fields.version == entry.version && fields.created_at == entry.created_at &&
         fields.updated_at == entry.updated_at && fields.archived_at == entry.archived_at &&
         fields.deleted_at == entry.deleted_at;
}

}  // namespace

VaultResult<ReconcileReport> VaultUpkeep::reconcile_manifest(const VaultKeys& keys) const {
  UpkeepRun run;
  auto report = reconcile_manifest(keys, run);
  run.finish(vault_, keys);
  return report;
}

VaultResult<ReconcileReport> VaultUpkeep::reconcile_manifest(const VaultKeys& keys, UpkeepRun& run) const {
  auto manifest = vault_.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  const EntryIndex entries(*manifest);
  ReconcileReport report;
  std::vector<base::Uuid> seen;
  // An old copy of an item purged here is not a create that lost its entry.
  const purge_log::PurgeLog purged = purge_log::PurgeLog::deserialize(root_);
  auto was_purged = [&](const base::Uuid& id) {
    return std::any_of(purged.entries.begin(), purged.entries.end(), [&](const auto& e) { return e.id == id; });
  };
  bool changed = false;
  // Items whose live file is genuine and not trashed.
  std::vector<base::Uuid> genuine_live;

  // A file this check read before and unchanged since is the same record:
  // its recorded clear fields stand in for reading it again.
  auto made = run.plan(vault_, keys);
  if (!made) return std::unexpected(made.error());
  UpkeepPlan& plan = **made;
  const std::vector<StampKey>& files = plan.files();
  // Whatever stops the check part way (a failure, a stop asked for) leaves
  // no stamp and no manifest change behind: the next check does it whole.
  struct AbandonUnlessDone {
    UpkeepPlan& plan;
    bool done = false;
    ~AbandonUnlessDone() {
      if (!done) plan.abandon();
    }
  } abandon_unless_done{plan};

  auto vouched_for = [&](std::size_t i) {
    const auto& [id, in_trash] = files[i];
    const auto fields = plan.recorded_fields(i);
    if (!fields) return false;
    const ItemMetadata* entry = entries.find(*manifest, id);
    return entry != nullptr && same_clear_fields(*fields, *entry) && (in_trash || !fields->deleted_at);
  };
  // `ahead`: the file's record read already, if it was; `vouched`: whether
  // the stamp vouches for the file, as vouched_for gave it.
  auto visit = [&](std::size_t i, VaultResult<ItemRecord>* ahead, bool vouched) -> VaultResult<void> {
    const auto& [id, in_trash] = files[i];
    if (vouched) {
      seen.push_back(id);
      if (!in_trash) genuine_live.push_back(id);
      return {};
    }
    Recording recording{plan, i};
    auto record = ahead != nullptr ? std::move(*ahead)
                  : in_trash       ? vault_.read_trash_record(keys, id)
                                   : vault_.read_item_record(keys, id);
    if (!record) {
      if (record.error().kind() == VaultError::Kind::NotFound) return {};
      if (record.error().kind() == VaultError::Kind::Io) return std::unexpected(record.error());
      report.refused.push_back({id, std::move(record.error())});
      seen.push_back(id);  // its entry stays: the item is damaged, not gone
      return {};
    }
    seen.push_back(id);
    ItemMetadata* entry = entries.find(*manifest, id);
    if (entry == nullptr && was_purged(id)) {
      report.refused.push_back({id, VaultError::invalid_data("an item that was purged")
                                        .about(vault_file_subject(root_, "item " + id.to_string()))});
      return {};
    }
    switch (standing_of(*record, entry, manifest->updated_at)) {
      case Standing::same:
        if (in_trash || !record->deleted_at) recording.agreed = ClearFields::of(*record);
        if (!in_trash && !record->deleted_at) genuine_live.push_back(id);
        break;
      case Standing::behind:
        report.refused.push_back({id, VaultError::invalid_data("older than the vault's listing")
                                          .about(vault_file_subject(root_, "item " + id.to_string()))});
        return {};
      case Standing::ahead: {
        auto payload = decrypt_item_record(*record, keys);
        if (!payload) {
          report.refused.push_back({id, std::move(payload.error())});
          return {};
        }
        ItemMetadata fresh = ItemMetadata::from_record(*record, *payload);
        if (entry != nullptr) {
          if (entry->last_used_at && (!fresh.last_used_at || *entry->last_used_at > *fresh.last_used_at))
            fresh.last_used_at = entry->last_used_at;
          *entry = std::move(fresh);
        } else {
          manifest->items.push_back(std::move(fresh));
        }
        ++report.caught_up;
        changed = true;
        if (!in_trash && !record->deleted_at) genuine_live.push_back(id);
        break;
      }
    }
    // A trash stopped between its rewrite and its moves: finish the moves.
    if (!in_trash && record->deleted_at) {
      if (auto moved = move_file(item_path(root_, id), trash_item_path(root_, id)); !moved)
        return std::unexpected(moved.error());
      if (auto moved = move_file_if_present(item_sig_path(root_, id), trash_sig_path(root_, id)); !moved)
        return std::unexpected(moved.error());
    }
    return {};
  };

  // Reading the live files the stamp cannot vouch for is most of a first
  // check: a batch at a time is read ahead on several threads, then the
  // check takes each file in order.
  constexpr std::size_t read_ahead_batch = 1024;
  constexpr std::size_t reads_per_thread = 64;
  std::vector<std::optional<VaultResult<ItemRecord>>> ahead;
  std::vector<char> vouched;
  std::vector<std::size_t> unvouched;
  for (std::size_t from = 0; from < plan.live_files(); from += read_ahead_batch) {
    const std::size_t end = std::min(plan.live_files(), from + read_ahead_batch);
    ahead.assign(end - from, std::nullopt);
    // Each file's standing is looked up once, and threads read only the
    // files it leaves: after a quiet time there are none.
    vouched.assign(end - from, 0);
    unvouched.clear();
    for (std::size_t i = from; i < end; ++i) {
      vouched[i - from] = vouched_for(i) ? 1 : 0;
      if (!vouched[i - from]) unvouched.push_back(i);
    }
    spread_over_cores(unvouched.size(), reads_per_thread, [&](std::size_t k) {
      if (run.stop_requested()) return;
      const std::size_t i = unvouched[k];
      ahead[i - from].emplace(vault_.read_item_record(keys, files[i].first));
    });
    for (std::size_t i = from; i < end; ++i) {
      auto& read = ahead[i - from];
      if (auto done = visit(i, read ? &*read : nullptr, vouched[i - from] != 0); !done)
        return std::unexpected(done.error());
      if (!run.file_done()) return ReconcileReport{};
    }
  }
  std::sort(seen.begin(), seen.end());
  std::sort(genuine_live.begin(), genuine_live.end());
  const std::vector<base::Uuid> seen_live = seen;
  for (std::size_t i = plan.live_files(); i < files.size(); ++i) {
    if (run.stop_requested()) return ReconcileReport{};
    const base::Uuid& id = files[i].first;
    if (!contains(seen_live, id)) {
      if (auto done = visit(i, nullptr, vouched_for(i)); !done) return std::unexpected(done.error());
      continue;
    }
    // A trash copy beside the genuine live file of an item listed as live is
    // what a trash, restore or purge that failed and could not be taken back
    // whole left: it would come back at the next restore. The signature goes
    // first, so a stop between the two leaves only the copy, which the next
    // check removes likewise.
    const ItemMetadata* entry = entries.find(*manifest, id);
    if (!contains(genuine_live, id) || entry == nullptr || entry->is_trashed()) continue;
    plan.forget(i);
    if (auto gone = remove_file(trash_sig_path(root_, id)); !gone && gone.error().kind() != VaultError::Kind::NotFound)
      return std::unexpected(gone.error());
    if (auto gone = remove_file(trash_item_path(root_, id)); !gone && gone.error().kind() != VaultError::Kind::NotFound)
      return std::unexpected(gone.error());
    ++report.stray_trash_copies;
  }

  // An entry without any file is a purge stopped before its manifest write;
  // a plan of some items only knows of no file of any other.
  std::sort(seen.begin(), seen.end());
  const auto before = manifest->items.size();
  const auto& only = plan.only();
  std::erase_if(manifest->items, [&](const ItemMetadata& entry) {
    return !contains(seen, entry.id) && (!only || contains(*only, entry.id));
  });
  report.dropped = static_cast<std::uint32_t>(before - manifest->items.size());
  if (report.dropped > 0) changed = true;
  if (changed)
    if (auto saved = vault_.save_manifest(keys, std::move(*manifest)); !saved) return std::unexpected(saved.error());
  abandon_unless_done.done = true;
  return report;
}

VaultResult<std::uint32_t> VaultUpkeep::remove_lone_signatures(const VaultKeys& keys, UpkeepRun& run) const {
  auto made = run.plan(vault_, keys);
  if (!made) return std::unexpected(made.error());
  std::uint32_t removed = 0;
  for (const auto& [id, in_trash] : (*made)->lone_signatures()) {
    // Looked at again now: an item file on either side (a trash or restore
    // stopped between its moves) keeps the signature for the repair.
    if (path_exists(item_path(root_, id)) || path_exists(trash_item_path(root_, id))) continue;
    const Path signature = in_trash ? trash_sig_path(root_, id) : item_sig_path(root_, id);
    if (::unlink(signature.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace vault_core::manager
