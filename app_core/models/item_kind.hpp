// The UI's item kinds, from the one kind table, in the order the core's
// records number them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/item_kinds.hpp"

namespace app_core::models {

enum class ItemKind : std::uint8_t { ORBALEN_ITEM_KINDS(ORBALEN_ITEM_KIND_ENUMERATOR) };

inline constexpr std::size_t item_kind_count = base::item_kinds::count;

#define ORBALEN_APP_ITEM_KIND(Pascal, snake, camel) ItemKind::Pascal,
// Every kind, in kind order.
inline constexpr std::array<ItemKind, item_kind_count> all_item_kinds = {ORBALEN_ITEM_KINDS(ORBALEN_APP_ITEM_KIND)};
#undef ORBALEN_APP_ITEM_KIND

inline constexpr std::array<std::string_view, item_kind_count> item_kind_core_texts = base::item_kinds::names;

constexpr std::string_view item_kind_core_text(ItemKind kind) noexcept {
  return item_kind_core_texts[static_cast<std::size_t>(kind)];
}

// Any text the core may send that names no kind reads as a custom item.
constexpr ItemKind item_kind_from_core_text(std::string_view text) noexcept {
  const auto index = base::item_kinds::index_of_name(text);
  return index ? static_cast<ItemKind>(*index) : ItemKind::CustomItem;
}

// The kind's name in route and section keys ("sshKey").
constexpr std::string_view item_kind_camel_name(ItemKind kind) noexcept {
  return base::item_kinds::camel_names[static_cast<std::size_t>(kind)];
}

}  // namespace app_core::models
