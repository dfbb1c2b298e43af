#include "sync_core/engine/item_index.hpp"

namespace sync_core::engine {

using manifest::SyncManifestItem;

void IndexedItems::rebuild() {
  at_.clear();
  at_.reserve(items_->size());
  for (std::size_t i = 0; i < items_->size(); ++i) at_.try_emplace((*items_)[i].id, i);
}

SyncManifestItem* IndexedItems::find(const base::Uuid& id) {
  const auto found = at_.find(id);
  return found == at_.end() ? nullptr : &(*items_)[found->second];
}

const SyncManifestItem* IndexedItems::find(const base::Uuid& id) const {
  const auto found = at_.find(id);
  return found == at_.end() ? nullptr : &(*items_)[found->second];
}

void IndexedItems::upsert(const SyncManifestItem& item) {
  if (SyncManifestItem* existing = find(item.id)) {
    *existing = item;
    return;
  }
  at_.emplace(item.id, items_->size());
  items_->push_back(item);
}

bool IndexedItems::upsert_if_newer(const SyncManifestItem& item) {
  SyncManifestItem* existing = find(item.id);
  if (existing == nullptr) {
    upsert(item);
    return true;
  }
  const bool newer = item.updated_at > existing->updated_at ||
                     (item.updated_at == existing->updated_at && item.last_modifier > existing->last_modifier);
  if (newer) *existing = item;
  return newer;
}

}  // namespace sync_core::engine
