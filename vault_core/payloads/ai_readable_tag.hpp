// The tag that marked an item as open to AI clients before the item had its
// own flag; a maintenance migration turns the tag into the flag.
#pragma once

#include <optional>
#include <string_view>

#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace payloads {

inline constexpr std::string_view ai_readable_tag = "ai-readable";

inline bool has_ai_readable_tag(std::string_view tag) noexcept {
  return equals_ignoring_ascii_case(tag, ai_readable_tag);
}

// Moves `it` through listing entries (anything with `id`, `tags` and an
// optional `deleted_at`) and returns the id of the first one outside the trash
// that carries the tag, leaving `it` just after it. The entry's own flag is
// not consulted.
template <class Iterator, class Sentinel>
auto find_ai_readable_tagged(Iterator& it, Sentinel end) -> std::optional<decltype(it->id)> {
  while (it != end) {
    const auto& entry = *it;
    ++it;
    if (entry.deleted_at) continue;
    for (const auto& tag : entry.tags)
      if (has_ai_readable_tag(tag)) return entry.id;
  }
  return std::nullopt;
}

}  // namespace payloads
}  // namespace vault_core
