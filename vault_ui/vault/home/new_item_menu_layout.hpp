// The new-item menu's content and sizes apart from its view: the 19 kinds
// in the menu's own order with their tile texts, then the smart-paste
// tile; the cell height that follows the text size; and when the sheet
// form's grid has to scroll.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::home {

inline constexpr double menu_dialog_max_width = 380;
inline constexpr double menu_dialog_radius = 14;
inline constexpr double menu_dialog_screen_margin = 80;
inline constexpr double menu_grid_gap = 4;
inline constexpr double menu_sheet_bottom_space = 16;
inline constexpr int menu_columns = 2;
inline constexpr int menu_cells = 20;

struct NewItemMenuEntry {
  std::optional<app_core::models::ItemKind> kind{};  // none: the smart-paste tile
  std::string_view icon_key{};                       // the category tile's key; empty for smart paste
  std::string label{};
  std::string description{};
};

std::vector<NewItemMenuEntry> new_item_menu_entries(const app_core::l10n::AppLocalizations& table);

// 56 at the normal text size, 34 more per unit of text scale.
double menu_cell_height(double text_scale) noexcept;
// Ten rows of two cells with their gaps, and the space below the last row.
double menu_sheet_grid_height(double text_scale) noexcept;
bool menu_sheet_grid_scrolls(double available_height, double text_scale) noexcept;

}  // namespace vault_ui::vault::home
