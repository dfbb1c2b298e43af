// The core's item kinds, from the one kind table: a kind's position fixes
// its order everywhere (ItemKind, the body union, the member lists of
// errors); its name is the body's tag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/item_kinds.hpp"
#include "base/json/descriptors.hpp"

namespace vault_core {
inline namespace types {

enum class ItemKind : std::uint8_t { ORBALEN_ITEM_KINDS(ORBALEN_ITEM_KIND_ENUMERATOR) };

inline constexpr std::size_t item_kind_count = base::item_kinds::count;

inline constexpr std::array<std::string_view, item_kind_count> item_kind_names = base::item_kinds::names;

constexpr std::string_view item_kind_name(ItemKind kind) noexcept {
  return item_kind_names[static_cast<std::size_t>(kind)];
}

// The kind whose name is exactly the text (case-sensitive), if any.
constexpr std::optional<ItemKind> item_kind_from_name(std::string_view name) noexcept {
  const auto index = base::item_kinds::index_of_name(name);
  return index ? std::optional<ItemKind>(static_cast<ItemKind>(*index)) : std::nullopt;
}

}  // namespace types
}  // namespace vault_core

// Written as its name; read from the exact name or {"name": null}.
template <>
struct base::json::Enum<vault_core::ItemKind> {
  static constexpr std::string_view name = "ItemKind";
  static constexpr auto members = vault_core::item_kind_names;
  static constexpr bool accepts_empty_object = false;
};
