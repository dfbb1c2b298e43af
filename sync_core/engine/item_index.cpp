/*
 * Maps each id to its position in a list owned elsewhere, so that a lookup normally needs no scan.
 * The recorded storage pointer and length reveal a list changed from outside: the non-const calls
 * then rebuild the map, while the const lookup scans the list. A pointer returned by a lookup is
 * valid only until the list reallocates.
 */
#include "sync_core/engine/item_index.hpp"

namespace sync_core::engine {

using manifest::SyncManifestItem;

namespace {

constexpr std::size_t no_slot = static_cast<std::size_t>(-1);

}  // namespace

void IndexedItems::rebuild() {
  at_.clear();
  at_.reserve(items_->size());
  // try_emplace leaves an id already present alone, so the first of two duplicates keeps its
  // position.
  for (std::size_t i = 0; i < items_->size(); ++i) at_.try_emplace((*items_)[i].id, i);
  data_ = items_->data();
  size_ = items_->size();
}

// A list replaced by one of the same length in the same storage still shows
// in an entry that no longer has its id; a list found stale is searched whole.
std::size_t IndexedItems::slot_of(const base::Uuid& id) const {
  if (!stale()) {
    const auto found = at_.find(id);
    if (found == at_.end()) return no_slot;
    if ((*items_)[found->second].id == id) return found->second;
  }
  for (std::size_t i = 0; i < items_->size(); ++i)
    if ((*items_)[i].id == id) return i;
  return no_slot;
}

SyncManifestItem* IndexedItems::find(const base::Uuid& id) {
  refresh();
  if (const auto found = at_.find(id); found != at_.end() && (*items_)[found->second].id != id) rebuild();
  const std::size_t slot = slot_of(id);
  return slot == no_slot ? nullptr : &(*items_)[slot];
}

const SyncManifestItem* IndexedItems::find(const base::Uuid& id) const {
  const std::size_t slot = slot_of(id);
  return slot == no_slot ? nullptr : &(*items_)[slot];
}

void IndexedItems::upsert(const SyncManifestItem& item) {
  if (SyncManifestItem* existing = find(item.id)) {
    *existing = item;
    return;
  }
  at_.emplace(item.id, items_->size());
  items_->push_back(item);
  // push_back may move the storage; without renewing both values the next lookup would rebuild the
  // whole map.
  data_ = items_->data();
  size_ = items_->size();
}

bool IndexedItems::upsert_if_newer(const SyncManifestItem& item) {
  SyncManifestItem* existing = find(item.id);
  if (existing == nullptr) {
    upsert(item);
    return true;
  }
  // Equal in both time and device counts as not newer, so offering the same entry twice returns
  // false the second time.
  const bool newer = item.updated_at > existing->updated_at ||
                     (item.updated_at == existing->updated_at && item.last_modifier > existing->last_modifier);
  if (newer) *existing = item;
  return newer;
}

}  // namespace sync_core::engine
