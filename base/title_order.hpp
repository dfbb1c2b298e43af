// The order of the item list by title: the "#" group after every letter,
// then the letter, then the title in UTF-16 code-unit order. The window and
// the core both order by it, so that the core's first screen is the
// window's first rows.
#pragma once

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

// The letter of a character below U+0080: its capital, or '#'.
inline char ascii_title_letter(char c) noexcept {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return '#';
}

inline bool is_ascii_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ideographs whose letter is their pinyin reading's.
constexpr bool is_cjk_ideograph(char32_t c) noexcept { return c >= 0x4E00 && c <= 0x9FFF; }

// The first letter of an ideograph's pinyin reading, '#' for one without a
// Latin reading or any other character (a table read from ICU's pinyin
// when the project builds).
char ideograph_title_letter(char32_t c) noexcept;

namespace detail {
// title_letter from a first character beyond ASCII.
char title_letter_beyond_ascii(std::string_view title) noexcept;
}  // namespace detail

// The letter of a title, told from its first character after Unicode's
// white space: an ASCII letter's capital, an ideograph's pinyin letter,
// else '#' (a blank title's too, and bytes that are not UTF-8, which show
// as the replacement character).
inline char title_letter(std::string_view title) noexcept {
  std::size_t at = 0;
  while (at < title.size() && is_ascii_space(title[at])) ++at;
  if (at == title.size()) return '#';
  if (static_cast<unsigned char>(title[at]) < 0x80) return ascii_title_letter(title[at]);
  return detail::title_letter_beyond_ascii(title.substr(at));
}

}  // namespace base
