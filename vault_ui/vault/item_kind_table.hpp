// Each item kind's icon and category-tile key, shared by the kind menus,
// the editor's head cell and the bulk kind change.
#pragma once

#include <string_view>

#include "app_core/models/item_kind.hpp"
#include "design_system/icons/zelvi_icons.hpp"

namespace vault_ui::vault {

design_system::ZelviIcons item_kind_icon(app_core::models::ItemKind kind) noexcept;
// The short key the category tile takes ("note", "card", "ssh_key").
std::string_view item_kind_category_key(app_core::models::ItemKind kind) noexcept;

}  // namespace vault_ui::vault
