// The detail pane's more menu: which item actions it offers for an item and
// how each is labelled. Pure rules over the item and two facts the caller
// reads from the app state (the vault list, the security check).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::detail {

// The names of the item actions (menu values and run_item_action's argument).
namespace item_action {
inline constexpr std::string_view history = "history";
inline constexpr std::string_view duplicate = "duplicate";
inline constexpr std::string_view change_kind = "change_kind";
inline constexpr std::string_view share = "share";
inline constexpr std::string_view ai_toggle = "ai_toggle";
inline constexpr std::string_view move = "move";
inline constexpr std::string_view watchtower_ignore = "watchtower_ignore";
inline constexpr std::string_view archive = "archive";
inline constexpr std::string_view restore = "restore";
inline constexpr std::string_view permanent_delete = "permanent_delete";
inline constexpr std::string_view trash = "trash";
}  // namespace item_action

struct MoreMenuEntry {
  std::string value;
  std::string label;
  bool separator_above = false;
  friend bool operator==(const MoreMenuEntry&, const MoreMenuEntry&) = default;
};

struct MoreMenuFacts {
  // The vault list has loaded and holds more than one vault.
  bool several_vaults = false;
  // The security check has something to say about the item.
  bool has_watchtower_alert = false;
};

inline constexpr double more_menu_min_width = 200;

std::vector<MoreMenuEntry> item_more_menu_entries(const app_core::l10n::AppLocalizations& table,
                                                  const app_core::models::VaultItem& item, const MoreMenuFacts& facts);

// The facts as the app state holds them now; the vault list is not waited for.
MoreMenuFacts more_menu_facts(app_core::state::Scope& scope, const app_core::models::VaultItem& item);

// Trash, restore, archive, permanent delete and move take the item out of view.
bool action_clears_selection(std::string_view action) noexcept;

}  // namespace vault_ui::vault::detail
