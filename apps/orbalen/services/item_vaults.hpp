// The vault each item the core gave came from (listed, created, fetched,
// moved), whichever vault's list is shown now: an item's calls name it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/uuid.hpp"

namespace apps::orbalen::services {

class ItemVaults {
 public:
  // An absent vault leaves what is known of the item as it is.
  void note(const std::string& id, const std::optional<std::string>& vault);
  std::optional<std::string> of(const std::string& id) const;
  // The same without a copy: valid until the next note or clear.
  const std::string* find(const std::string& id) const;
  // Room for `items` in all, as a whole list is about to be noted.
  void reserve(std::size_t items) { by_uuid_.reserve(items); }
  std::size_t size() const noexcept { return by_uuid_.size() + by_text_.size(); }
  // What `listed` (a whole list noted elsewhere, after all noted here)
  // says, and what it does not name as it was known here.
  void take_over(ItemVaults listed);
  void clear() noexcept {
    by_uuid_.clear();
    by_text_.clear();
    names_.clear();
  }

 private:
  std::uint32_t place_of(const std::string& vault);

  // A few vaults for thousands of items: each item keeps its vault's place
  // among the names, not a copy of the name.
  std::vector<std::string> names_{};
  // The core's ids are UUIDs in their one text form, kept as their 16 bytes:
  // a whole list noted copies no id text. Any other id is kept as it is.
  std::unordered_map<base::Uuid, std::uint32_t, base::UuidHash> by_uuid_{};
  std::unordered_map<std::string, std::uint32_t> by_text_{};
};

}  // namespace apps::orbalen::services
