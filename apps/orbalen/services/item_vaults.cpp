#include "apps/orbalen/services/item_vaults.hpp"

#include <algorithm>

namespace apps::orbalen::services {

void ItemVaults::note(const std::string& id, const std::optional<std::string>& vault) {
  if (!vault) return;
  auto name = std::find(names_.begin(), names_.end(), *vault);
  if (name == names_.end()) name = names_.insert(names_.end(), *vault);
  vaults_.insert_or_assign(id, static_cast<std::uint32_t>(name - names_.begin()));
}

std::optional<std::string> ItemVaults::of(const std::string& id) const {
  const std::string* vault = find(id);
  return vault ? std::optional<std::string>(*vault) : std::nullopt;
}

const std::string* ItemVaults::find(const std::string& id) const {
  const auto found = vaults_.find(id);
  return found == vaults_.end() ? nullptr : &names_[found->second];
}

}  // namespace apps::orbalen::services
