// Where each id sits in a held manifest, so a batch of N saves (or a
// backfill of N entries) finds its entries in constant time instead of
// walking the list each time (a large import was quadratic in its items). It follows the changes a
// save makes in place: an entry appended for the saved id, or the list
// left as it was; anything else, and it is built again at the next look.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

#include "base/uuid.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace vault_core::manager {

class BatchPositions {
 public:
  // The first entry with `id`, as ManifestPayload::find gives it.
  records::ItemMetadata* find(records::ManifestPayload& held, const base::Uuid& id) {
    if (!built_) build(held);
    auto at = positions_.find(id);
    if (at == positions_.end()) return nullptr;
    if (at->second < held.items.size() && held.items[at->second].id == id) return &held.items[at->second];
    // Moved by a change it did not see: look again from the list itself.
    build(held);
    at = positions_.find(id);
    return at == positions_.end() ? nullptr : &held.items[at->second];
  }

  // After a save of `touched` that found `size_before` entries.
  void follow(const records::ManifestPayload& held, const std::optional<base::Uuid>& touched, std::size_t size_before) {
    if (!built_) return;
    const std::size_t size = held.items.size();
    if (size == size_before && ends_as_seen(held)) return;
    if (touched && size == size_before + 1 && held.items.back().id == *touched) {
      positions_.emplace(*touched, size - 1);
      last_ = *touched;
      return;
    }
    forget();
  }

  void forget() noexcept {
    positions_.clear();
    built_ = false;
  }

 private:
  void build(const records::ManifestPayload& held) {
    positions_.clear();
    positions_.reserve(held.items.size());
    for (std::size_t i = 0; i < held.items.size(); ++i) positions_.emplace(held.items[i].id, i);
    last_ = held.items.empty() ? std::nullopt : std::optional<base::Uuid>(held.items.back().id);
    built_ = true;
  }

  // One taken away and another put at the end leaves the size alone.
  bool ends_as_seen(const records::ManifestPayload& held) const noexcept {
    return held.items.empty() ? !last_ : last_ && held.items.back().id == *last_;
  }

  std::unordered_map<base::Uuid, std::size_t, base::UuidHash> positions_;
  std::optional<base::Uuid> last_;
  bool built_ = false;
};

}  // namespace vault_core::manager
