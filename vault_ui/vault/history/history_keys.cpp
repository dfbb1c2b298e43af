/*
 * Numbers an item's custom fields by label so that versions can be compared field by field,
 * walking them in display order with one counter per label.
 */
#include "vault_ui/vault/history/history_keys.hpp"

#include <algorithm>
#include <map>
#include <numeric>

namespace vault_ui::vault::history {

std::string custom_field_key(std::string_view label, std::size_t ordinal) {
  std::string key(custom_key_prefix);
  key.append(label);
  if (ordinal > 1) key.append("#").append(std::to_string(ordinal));
  return key;
}

std::vector<std::size_t> custom_field_display_order(const app_core::models::VaultItem& item) {
  std::vector<std::size_t> order(item.custom_fields.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return item.custom_fields[a].order < item.custom_fields[b].order;
  });
  return order;
}

std::vector<CustomFieldKey> custom_field_keys(const app_core::models::VaultItem& item) {
  std::vector<CustomFieldKey> keys;
  // The views point into the item's own labels, which outlive this map.
  std::map<std::string_view, std::size_t> seen;
  for (const auto index : custom_field_display_order(item)) {
    const auto& label = item.custom_fields[index].label;
    // The counter rises before the key is built: labels PIN, Note, PIN give custom:PIN,
    // custom:Note, custom:PIN#2.
    keys.push_back({index, custom_field_key(label, ++seen[label])});
  }
  return keys;
}

}  // namespace vault_ui::vault::history
