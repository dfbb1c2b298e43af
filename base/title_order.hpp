// The order of the item list by title: the "#" group after every letter,
// then the letter, then the title in UTF-16 code-unit order. The window and
// the core both order by it; the core can tell a title's letter only when
// the title starts with ASCII.
#pragma once

#include <optional>
#include <string_view>

#include "base/utf8.hpp"

namespace base {

// 'A' to 'Z', or '#' for any other first character.
struct TitleOrderKey {
  char letter = '#';
  Utf16OrderHead head{};  // the title's first bytes, in its order
  std::string_view title;
};

inline TitleOrderKey title_order_key(char letter, std::string_view title) noexcept {
  return {letter, utf16_order_head(title), title};
}

// Equal titles are left to the sort's stability.
inline bool title_order_less(const TitleOrderKey& a, const TitleOrderKey& b) noexcept {
  const bool a_hash = a.letter == '#', b_hash = b.letter == '#';
  if (a_hash != b_hash) return b_hash;
  if (a.letter != b.letter) return a.letter < b.letter;
  // Most pairs differ in their heads, held beside them, and read no title.
  if (a.head != b.head) return a.head < b.head;
  return utf16_order_less(a.title, b.title);
}

// The letter of a character below U+0080 (0 for a blank title).
inline char ascii_title_letter(char c) noexcept {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return '#';
}

inline bool is_ascii_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The letter of a title whose first character after ASCII white space is
// ASCII (or that is blank); none for any other title, whose letter needs
// Unicode's white space and the title's reading.
inline std::optional<char> ascii_title_letter(std::string_view title) noexcept {
  std::size_t at = 0;
  while (at < title.size() && is_ascii_space(title[at])) ++at;
  if (at == title.size()) return '#';
  if (static_cast<unsigned char>(title[at]) >= 0x80) return std::nullopt;
  return ascii_title_letter(title[at]);
}

}  // namespace base
