// The vault each item the core gave came from (listed, created, fetched,
// moved), whichever vault's list is shown now: an item's calls name it.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace apps::orbalen::services {

class ItemVaults {
 public:
  // An absent vault leaves what is known of the item as it is.
  void note(const std::string& id, const std::optional<std::string>& vault);
  std::optional<std::string> of(const std::string& id) const;
  void clear() noexcept { vaults_.clear(); }

 private:
  std::unordered_map<std::string, std::string> vaults_{};
};

}  // namespace apps::orbalen::services
