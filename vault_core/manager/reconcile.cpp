// Bringing the manifest up to its genuine item files after a stop. An item
// change writes the item file (signature first) before the manifest, so a
// process stopped in between leaves a signed file that is ahead of its
// listing entry; this finishes that change. A signed file that is behind
// its entry is an older copy put back in place and is refused.
#include <algorithm>

#include "vault_core/manager/manager_internal.hpp"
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

VaultResult<ReconcileReport> VaultManager::reconcile_manifest(const VaultKeys& keys) const {
  auto manifest = load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  ReconcileReport report;
  std::vector<base::Uuid> seen;
  // An old copy of an item purged here is not a create that lost its entry.
  const purge_log::PurgeLog purged = purge_log::PurgeLog::deserialize(root_);
  auto was_purged = [&](const base::Uuid& id) {
    return std::any_of(purged.entries.begin(), purged.entries.end(), [&](const auto& e) { return e.id == id; });
  };
  bool changed = false;

  auto visit = [&](const base::Uuid& id, bool in_trash) -> VaultResult<void> {
    auto record = in_trash ? read_trash_record(keys, id) : read_item_record(keys, id);
    if (!record) {
      if (record.error().kind() == VaultError::Kind::NotFound) return {};
      if (record.error().kind() == VaultError::Kind::Io) return std::unexpected(record.error());
      report.refused.push_back({id, std::move(record.error())});
      seen.push_back(id);  // its entry stays: the item is damaged, not gone
      return {};
    }
    seen.push_back(id);
    ItemMetadata* entry = manifest->find(id);
    if (entry == nullptr && was_purged(id)) {
      report.refused.push_back({id, VaultError::invalid_data("an item that was purged")
                                        .about(vault_file_subject(root_, "item " + id.to_string()))});
      return {};
    }
    switch (standing_of(*record, entry, manifest->updated_at)) {
      case Standing::same: break;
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

  auto live = list_live_item_ids();
  if (!live) return std::unexpected(live.error());
  for (const auto& id : *live)
    if (auto done = visit(id, false); !done) return std::unexpected(done.error());
  auto trashed = list_trashed_item_ids();
  if (!trashed) return std::unexpected(trashed.error());
  for (const auto& id : *trashed)
    if (std::find(seen.begin(), seen.end(), id) == seen.end())
      if (auto done = visit(id, true); !done) return std::unexpected(done.error());

  // An entry without any file is a purge stopped before its manifest write.
  const auto before = manifest->items.size();
  std::erase_if(manifest->items,
                [&](const ItemMetadata& entry) { return std::find(seen.begin(), seen.end(), entry.id) == seen.end(); });
  report.dropped = static_cast<std::uint32_t>(before - manifest->items.size());
  if (report.dropped > 0) changed = true;
  if (changed)
    if (auto saved = save_manifest(keys, std::move(*manifest)); !saved) return std::unexpected(saved.error());
  return report;
}

}  // namespace vault_core::manager
