// The kind table walked through every conversion that names or numbers a
// kind: the core's name and the UI's text of each kind are the same and
// read back to it, the bridge's body union holds it at its position, every
// editor cell of it survives a save and a read through the bridge's body,
// and it has its row in the UI's tables (name, icon, tile and its tint,
// texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "base/item_kinds.hpp"
#include "design_system/icons/site_icon_rules.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "vault_core/types/item_kind.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/item_kind_table.hpp"

namespace item_kind_table_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
namespace services = apps::orbalen::services;
using base::SecretString;
using models::ItemKind;
using Texts = app_core::l10n::AppLocalizations;

// The camel form as the route names were once spelled out from the name:
// each "_x" becomes "X".
std::string camel_of(std::string_view name) {
  std::string out;
  bool upper = false;
  for (const char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

bridge::ItemDetail detail_of(const bridge::ItemInput& input, ItemKind kind) {
  bridge::ItemDetail detail;
  detail.summary.id = "item-1";
  detail.summary.kind = std::string(models::item_kind_core_text(kind));
  detail.summary.title = input.title;
  detail.summary.updated_at = 1'700'000'000'000;
  detail.summary.version = 1;
  detail.body = input.body;
  detail.custom_fields = input.custom_fields;
  return detail;
}

// A value each cell's storage key takes and gives back unchanged.
std::string sample_for(const vault_ui::vault::ItemFieldSpec& field, std::string_view key) {
  using vault_ui::vault::ItemFieldInput;
  if (field.input == ItemFieldInput::date) return "2031-04-05";
  if (key == "expiry_month") return "7";
  if (key == "expiry_year") return "2031";
  if (key.ends_with("port") || key == "points") return "4242";
  return "value of " + std::string(key);
}

TEST(ItemKindTable, EveryKindsNameReadsBackOnBothSidesOfTheBridge) {
  ASSERT_EQ(base::item_kinds::count, 19u);
  std::set<std::string_view> names;
  std::set<std::string_view> camel_names;
  for (std::size_t i = 0; i < base::item_kinds::count; ++i) {
    const auto kind = static_cast<ItemKind>(i);
    const auto core_kind = static_cast<vault_core::ItemKind>(i);
    const std::string_view name = base::item_kinds::names[i];
    SCOPED_TRACE(std::string(name));
    names.insert(name);
    camel_names.insert(base::item_kinds::camel_names[i]);
    EXPECT_EQ(models::all_item_kinds[i], kind);
    EXPECT_EQ(vault_core::item_kind_name(core_kind), name);
    EXPECT_EQ(vault_core::item_kind_from_name(name), core_kind);
    EXPECT_EQ(models::item_kind_core_text(kind), name);
    EXPECT_EQ(models::item_kind_from_core_text(name), kind);
    EXPECT_EQ(services::kind_from_string(name), kind);
    EXPECT_EQ(models::item_kind_camel_name(kind), camel_of(name));
    EXPECT_EQ(vault_ui::router::new_item_kind_of(vault_ui::router::item_kind_route_name(kind)), kind);
    EXPECT_EQ(vault_ui::router::AppRoutes::new_item_path(kind), "/item/new/" + camel_of(name));
  }
  EXPECT_EQ(names.size(), base::item_kinds::count);
  EXPECT_EQ(camel_names.size(), base::item_kinds::count);
}

TEST(ItemKindTable, EveryKindsBodyTakesItsPositionInTheBridgesUnion) {
  for (const ItemKind kind : models::all_item_kinds) {
    SCOPED_TRACE(std::string(models::item_kind_core_text(kind)));
    models::VaultItem item;
    item.kind = kind;
    item.title = "Title";
    const auto input = services::item_to_input(item);
    EXPECT_EQ(input.body.tag(), static_cast<std::int32_t>(kind));
    EXPECT_EQ(services::detail_to_item(detail_of(input, kind)).kind, kind);
  }
}

TEST(ItemKindTable, EveryEditorCellOfEveryKindSurvivesASaveAndARead) {
  const std::set<ItemKind> without_cells{ItemKind::Login, ItemKind::Password, ItemKind::SecureNote,
                                         ItemKind::CustomItem, ItemKind::Project};
  for (const ItemKind kind : models::all_item_kinds) {
    SCOPED_TRACE(std::string(models::item_kind_core_text(kind)));
    const auto fields = vault_ui::vault::item_field_specs(kind);
    EXPECT_EQ(fields.empty(), without_cells.contains(kind));
    models::VaultItem item;
    item.kind = kind;
    item.title = "Title";
    for (const auto& field : fields)
      for (const auto key : field.storage_keys()) item.extra.emplace_back(key, SecretString(sample_for(field, key)));
    const auto read = services::detail_to_item(detail_of(services::item_to_input(item), kind));
    EXPECT_EQ(read.kind, kind);
    for (const auto& field : fields)
      for (const auto key : field.storage_keys()) {
        const SecretString* value = models::find_extra(read.extra, key);
        ASSERT_NE(value, nullptr) << key << " is lost on the way through the bridge";
        EXPECT_EQ(value->view(), sample_for(field, key)) << key;
      }
    EXPECT_TRUE(read.custom_fields.empty()) << "a cell came back as a custom field";
  }
}

TEST(ItemKindTable, EveryKindHasItsRowInTheUisTables) {
  const auto rows = vault_ui::vault::item_kind_rows();
  ASSERT_EQ(rows.size(), models::item_kind_count);
  std::set<std::string_view> tiles;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto kind = static_cast<ItemKind>(i);
    SCOPED_TRACE(std::string(models::item_kind_core_text(kind)));
    EXPECT_EQ(rows[i].kind, kind);
    EXPECT_EQ(vault_ui::vault::item_kind_icon(kind), rows[i].icon);
    tiles.insert(rows[i].category_key);
    // The tile's tint is found by the kind's name as by its tile key, never
    // by falling back to another kind's.
    for (const std::string_view key : {models::item_kind_core_text(kind), rows[i].category_key}) {
      const auto tints = design_system::category_tints();
      const auto tint = std::ranges::find(tints, key, &design_system::CategoryTint::key);
      ASSERT_NE(tint, tints.end()) << key;
      EXPECT_EQ(tint->icon, rows[i].icon) << key;
    }
    for (const Texts* texts : {&Texts::en(), &Texts::zh()}) {
      EXPECT_FALSE(vault_ui::l10n::item_kind_label(*texts, kind).empty());
      EXPECT_FALSE((texts->*rows[i].new_item_description)().empty());
      EXPECT_FALSE((texts->*rows[i].title_placeholder)().empty());
    }
  }
  EXPECT_EQ(tiles.size(), models::item_kind_count) << "two kinds share a category tile";
  EXPECT_FALSE(vault_ui::vault::lists_every_kind_once(std::vector<ItemKind>(18, ItemKind::Login)));
  std::vector<ItemKind> twice(models::all_item_kinds.begin(), models::all_item_kinds.end());
  twice.back() = ItemKind::Login;
  EXPECT_FALSE(vault_ui::vault::lists_every_kind_once(twice));
  EXPECT_TRUE(vault_ui::vault::lists_every_kind_once(models::all_item_kinds));
}

}  // namespace item_kind_table_test
