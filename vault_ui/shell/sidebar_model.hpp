// What the desktop sidebar shows, without a view: its groups and entries
// with their counts, visibility, highlight, alert tone and unseen dot, from
// the item service's counts and the few states the sidebar watches; and
// what a tap on an entry does.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"

namespace vault_ui::shell {

inline constexpr double sidebar_width = 188;
// The most the sidebar widens to for its longest label.
inline constexpr double sidebar_width_max = 236;
inline constexpr double sidebar_entry_height = 26;
inline constexpr double sidebar_icon_size = 15;
inline constexpr double sidebar_label_size = 13;
inline constexpr double sidebar_dot_size = 7;
inline constexpr double sidebar_lock_button_size = 30;

// The numbers the entries count, taken from the item service's list.
using SidebarCounts = app_core::services::ItemCounts;
SidebarCounts sidebar_counts(const app_core::services::VaultService& vault);

struct SidebarFacts {
  SidebarCounts counts{};
  int deleted_vaults = 0;  // 0 while the list loads or failed
  bool ai_entry_seen = true;
  int due_reminders = 0;
  std::string location = "/";  // the current page's matched location
  SidebarSelection selection{};
};

struct SidebarEntry {
  std::string key;  // the section's or route's name, for tests and object names
  design_system::ZelviIcons icon = design_system::ZelviIcons::all;
  std::string label;
  int count = 0;  // shown only above 0
  bool selected = false;
  bool alert = false;
  bool dot = false;
  // A tap chooses this selection, or else opens this route.
  std::optional<SidebarSelection> choose{};
  std::optional<std::string> route{};

  bool shows_count() const noexcept { return count > 0; }
  friend bool operator==(const SidebarEntry&, const SidebarEntry&) = default;
};

struct SidebarGroup {
  std::string heading;
  std::vector<SidebarEntry> entries;
  friend bool operator==(const SidebarGroup&, const SidebarGroup&) = default;
};

// The four groups in display order; hidden entries are left out.
std::vector<SidebarGroup> sidebar_groups(const SidebarFacts& facts, const app_core::l10n::AppLocalizations& table);

// The categories' fixed order, which is not the kinds' declaration order.
const std::vector<app_core::models::ItemKind>& sidebar_category_order();
design_system::ZelviIcons category_icon(app_core::models::ItemKind kind) noexcept;

// Reads the facts from the scope (service, deleted vaults, AI entry, due
// reminders, selection) for the page at `location`.
SidebarFacts read_sidebar_facts(app_core::state::Scope& scope, const std::string& location);

// A section's tap: home first (replacing the location), then the selection.
void choose_sidebar_selection(app_core::state::Scope& scope, const SidebarSelection& selection);

}  // namespace vault_ui::shell
