// The vault each item the core gave came from (listed, created, fetched,
// moved), whichever vault's list is shown now: an item's calls name it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace apps::orbalen::services {

class ItemVaults {
 public:
  // An absent vault leaves what is known of the item as it is.
  void note(const std::string& id, const std::optional<std::string>& vault);
  std::optional<std::string> of(const std::string& id) const;
  // The same without a copy: valid until the next note or clear.
  const std::string* find(const std::string& id) const;
  // Room for `items` in all, as a whole list is about to be noted.
  void reserve(std::size_t items) { vaults_.reserve(items); }
  void clear() noexcept {
    vaults_.clear();
    names_.clear();
  }

 private:
  // A few vaults for thousands of items: each item keeps its vault's place
  // among the names, not a copy of the name.
  std::vector<std::string> names_{};
  std::unordered_map<std::string, std::uint32_t> vaults_{};
};

}  // namespace apps::orbalen::services
