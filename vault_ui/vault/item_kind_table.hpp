// The UI's row for each item kind, expanded from the one kind table: its
// icon, category-tile key, new-item description and title placeholder, shared by the kind menus, the sidebar, the list
// rows, the editor's head cell and the bulk kind change. The kind's name comes from the same table in l10n/labels.cpp,
// its editor cells in item_kind_fields.cpp.
#pragma once

#include <span>
#include <string_view>

#include "app_core/models/item_kind.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

// A text of the kind table: one of the message table's rows.
using ItemKindText = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;

struct ItemKindRow {
  app_core::models::ItemKind kind;
  design_system::ZelviIcons icon;
  std::string_view category_key;  // the short key the category tile takes ("note", "card", "ssh_key")
  ItemKindText new_item_description;
  ItemKindText title_placeholder;
};

// Every kind's row, in kind order.
std::span<const ItemKindRow> item_kind_rows() noexcept;
const ItemKindRow& item_kind_row(app_core::models::ItemKind kind) noexcept;

design_system::ZelviIcons item_kind_icon(app_core::models::ItemKind kind) noexcept;
std::string_view item_kind_category_key(app_core::models::ItemKind kind) noexcept;

// True when `kinds` holds every kind exactly once: the display orders (the
// sidebar's, the new-item menu's) are checked with it as they are compiled.
constexpr bool lists_every_kind_once(std::span<const app_core::models::ItemKind> kinds) noexcept {
  if (kinds.size() != app_core::models::item_kind_count) return false;
  for (const auto kind : app_core::models::all_item_kinds) {
    std::size_t seen = 0;
    for (const auto listed : kinds) seen += listed == kind ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}

}  // namespace vault_ui::vault
