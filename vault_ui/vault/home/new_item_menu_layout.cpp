#include "vault_ui/vault/home/new_item_menu_layout.hpp"

#include <array>
#include <utility>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/item_kind_table.hpp"

namespace vault_ui::vault::home {

namespace {

using app_core::models::ItemKind;
using Table = app_core::l10n::AppLocalizations;
using Description = std::string_view (Table::*)() const;

struct KindTile {
  ItemKind kind;
  Description description;
};

// The menu's order differs from the kinds' own order.
constexpr std::array<KindTile, app_core::models::item_kind_count> kind_tiles = {{
    {ItemKind::Login, &Table::new_item_desc_login},
    {ItemKind::Password, &Table::new_item_desc_password},
    {ItemKind::SecureNote, &Table::new_item_desc_secure_note},
    {ItemKind::CreditCard, &Table::new_item_desc_credit_card},
    {ItemKind::BankAccount, &Table::new_item_desc_bank_account},
    {ItemKind::Identity, &Table::new_item_desc_identity},
    {ItemKind::Membership, &Table::new_item_desc_membership},
    {ItemKind::RewardProgram, &Table::new_item_desc_reward_program},
    {ItemKind::Project, &Table::new_item_desc_project},
    {ItemKind::Server, &Table::new_item_desc_server},
    {ItemKind::SshKey, &Table::new_item_desc_ssh_key},
    {ItemKind::Database, &Table::new_item_desc_database},
    {ItemKind::Wifi, &Table::new_item_desc_wifi},
    {ItemKind::SoftwareLicense, &Table::new_item_desc_software_license},
    {ItemKind::Passport, &Table::new_item_desc_passport},
    {ItemKind::DriverLicense, &Table::new_item_desc_driver_license},
    {ItemKind::EmailAccount, &Table::new_item_desc_email_account},
    {ItemKind::ApiToken, &Table::new_item_desc_api_token},
    {ItemKind::CustomItem, &Table::new_item_desc_custom_item},
}};

}  // namespace

std::vector<NewItemMenuEntry> new_item_menu_entries(const Table& table) {
  std::vector<NewItemMenuEntry> entries;
  entries.reserve(menu_cells);
  for (const auto& tile : kind_tiles)
    entries.push_back({tile.kind, item_kind_category_key(tile.kind),
                       std::string(l10n::item_kind_label(table, tile.kind)), std::string((table.*tile.description)())});
  entries.push_back(
      {std::nullopt, {}, std::string(table.new_item_smart_paste()), std::string(table.new_item_smart_paste_desc())});
  return entries;
}

double menu_cell_height(double text_scale) noexcept { return 56 + (text_scale - 1) * 34; }

double menu_sheet_grid_height(double text_scale) noexcept {
  constexpr int rows = menu_cells / menu_columns;
  return rows * (menu_cell_height(text_scale) + menu_grid_gap) + menu_sheet_bottom_space;
}

bool menu_sheet_grid_scrolls(double available_height, double text_scale) noexcept {
  return available_height < menu_sheet_grid_height(text_scale);
}

}  // namespace vault_ui::vault::home
