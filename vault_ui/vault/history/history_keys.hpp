// The keys under which an item's comparable fields are told apart across
// versions. A custom field's key is its label; when several fields share a
// label, the second and later ones get "#2", "#3", ... so that each keeps a
// history of its own and a restore touches only that one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"

namespace vault_ui::vault::history {

inline constexpr std::string_view custom_key_prefix = "custom:";
inline constexpr std::string_view extra_key_prefix = "extra:";

// "custom:" + label for the first field with that label, "custom:" + label +
// "#n" for the n-th.
std::string custom_field_key(std::string_view label, std::size_t ordinal);

// The positions in `item.custom_fields` in display order (ascending order
// value, equal orders in stored order).
std::vector<std::size_t> custom_field_display_order(const app_core::models::VaultItem& item);

// One key per custom field, in display order, beside its stored position.
struct CustomFieldKey {
  std::size_t index = 0;
  std::string key;
};
std::vector<CustomFieldKey> custom_field_keys(const app_core::models::VaultItem& item);

}  // namespace vault_ui::vault::history
