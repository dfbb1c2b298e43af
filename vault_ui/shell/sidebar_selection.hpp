// The sidebar's current selection, shared by the sidebar, the shortcuts,
// the security report's finding rows and the item editor. It outlives
// navigation and locks; only a vault switch and the views that write it
// change it.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/vault_filter.hpp"
#include "app_core/state/providers.hpp"

namespace vault_ui::shell {

enum class SidebarSection {
  all,
  favorites,
  recent,
  pwned,
  weak,
  reused,
  no_two_factor,
  expiring,
  passkey,
  ai_readable,
  archived,
  trash,
  category
};

struct SidebarSelection {
  SidebarSection section = SidebarSection::all;
  std::optional<app_core::models::ItemKind> kind{};  // with the category section
  friend bool operator==(const SidebarSelection&, const SidebarSelection&) = default;

  // The item list's filter for this selection, the deep-search matches and
  // the typed text (defined with the sidebar's model).
  app_core::services::VaultFilter to_filter(std::set<std::string> deep_match_ids, std::string query) const;
};

extern const app_core::state::StateProvider<SidebarSelection> sidebar_selection_provider;

}  // namespace vault_ui::shell
