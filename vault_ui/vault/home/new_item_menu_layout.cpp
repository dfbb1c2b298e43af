/*
 * Builds the menu's entries from the kind table and the translations, and works out the grid's
 * height in unscaled units, so a caller has to take its display scale out before comparing.
 */
#include "vault_ui/vault/home/new_item_menu_layout.hpp"

#include <array>
#include <utility>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/item_kind_table.hpp"

namespace vault_ui::vault::home {

namespace {

using app_core::models::ItemKind;
using Table = app_core::l10n::AppLocalizations;

// The menu's order differs from the kinds' own order.
constexpr std::array<ItemKind, app_core::models::item_kind_count> menu_order = {
    ItemKind::Login,        ItemKind::Password,        ItemKind::SecureNote, ItemKind::CreditCard,
    ItemKind::BankAccount,  ItemKind::Identity,        ItemKind::Membership, ItemKind::RewardProgram,
    ItemKind::Project,      ItemKind::Server,          ItemKind::SshKey,     ItemKind::Database,
    ItemKind::Wifi,         ItemKind::SoftwareLicense, ItemKind::Passport,   ItemKind::DriverLicense,
    ItemKind::EmailAccount, ItemKind::ApiToken,        ItemKind::CustomItem,
};
// A kind left out or listed twice stops the build, which ties the menu to the list of kinds.
static_assert(lists_every_kind_once(menu_order));

}  // namespace

std::vector<NewItemMenuEntry> new_item_menu_entries(const Table& table) {
  std::vector<NewItemMenuEntry> entries;
  entries.reserve(menu_cells);
  for (const ItemKind kind : menu_order)
    entries.push_back({kind, item_kind_category_key(kind), std::string(l10n::item_kind_label(table, kind)),
                       std::string((table.*item_kind_row(kind).new_item_description)())});
  // Having no kind marks the smart-paste tile; it comes last and makes 19 + 1 = 20 entries, the
  // number in menu_cells.
  entries.push_back(
      {std::nullopt, {}, std::string(table.new_item_smart_paste()), std::string(table.new_item_smart_paste_desc())});
  return entries;
}

// At scale 1 a cell is 56 high; at 1.5 it is 56 + 0.5 * 34 = 73.
double menu_cell_height(double text_scale) noexcept { return 56 + (text_scale - 1) * 34; }

double menu_sheet_grid_height(double text_scale) noexcept {
  constexpr int rows = menu_cells / menu_columns;
  // At scale 1 this is 10 * (56 + 4) + 16 = 616; the gap is counted once per row, the last
  // included.
  return rows * (menu_cell_height(text_scale) + menu_grid_gap) + menu_sheet_bottom_space;
}

bool menu_sheet_grid_scrolls(double available_height, double text_scale) noexcept {
  return available_height < menu_sheet_grid_height(text_scale);
}

}  // namespace vault_ui::vault::home
