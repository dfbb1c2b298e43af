#include "apps/orbalen/services/item_vaults.hpp"

namespace apps::orbalen::services {

void ItemVaults::note(const std::string& id, const std::optional<std::string>& vault) {
  if (vault) vaults_.insert_or_assign(id, *vault);
}

std::optional<std::string> ItemVaults::of(const std::string& id) const {
  const auto found = vaults_.find(id);
  if (found == vaults_.end()) return std::nullopt;
  return found->second;
}

}  // namespace apps::orbalen::services
