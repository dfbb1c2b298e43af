/*
 * Trimming is passed to the base helper, while the case-blind comparison works byte by byte
 * without allocating.
 */
#include "vault_core/types/text.hpp"

#include "base/utf8.hpp"

namespace vault_core {
inline namespace types {

std::string_view trim_white_space(std::string_view text) noexcept { return base::trim_white_space(text); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z: 'K' matches 'k', other bytes must be identical.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace types
}  // namespace vault_core
