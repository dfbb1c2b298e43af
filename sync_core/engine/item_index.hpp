// Lookup by item id over a manifest's entry list, so that a round costs
// time in proportion to its items rather than to their square.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/uuid.hpp"
#include "sync_core/manifest/records.hpp"

namespace sync_core::engine {

using base::UuidHash;

// Watches one list, which should change only through it (or be followed by
// rebuild()). A list replaced behind its back (assigned a whole manifest)
// is found out by its storage or length and indexed again before use, so
// that an upsert never appends a second entry for an id the list holds.
// Where an id occurs twice the first entry is the one found.
class IndexedItems {
 public:
  explicit IndexedItems(std::vector<manifest::SyncManifestItem>& items) : items_(&items) { rebuild(); }
  IndexedItems(const IndexedItems&) = delete;
  IndexedItems& operator=(const IndexedItems&) = delete;

  void rebuild();
  manifest::SyncManifestItem* find(const base::Uuid& id);
  const manifest::SyncManifestItem* find(const base::Uuid& id) const;
  // Replaces the entry with the same id or appends the item.
  void upsert(const manifest::SyncManifestItem& item);
  // Replaces only by a newer entry (later time, then larger device); true when it changed the list.
  bool upsert_if_newer(const manifest::SyncManifestItem& item);

 private:
  // Whether the list is no longer the one last indexed.
  bool stale() const noexcept { return items_->data() != data_ || items_->size() != size_; }
  void refresh() {
    if (stale()) rebuild();
  }
  std::size_t slot_of(const base::Uuid& id) const;

  std::vector<manifest::SyncManifestItem>* items_;
  std::unordered_map<base::Uuid, std::size_t, UuidHash> at_;
  const manifest::SyncManifestItem* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace sync_core::engine
