// The order of the item list by title: the "#" group after every letter,
// then the letter, then the title in UTF-16 code-unit order. The window and
// the core both order by it; the core tells a title's letter without the
// window's reading of Chinese titles, so not for every title.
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

// The letter of a character below U+0080: its capital, or '#'.
inline char ascii_title_letter(char c) noexcept {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return '#';
}

inline bool is_ascii_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ideographs whose letter is their pinyin reading's.
constexpr bool is_cjk_ideograph(char32_t c) noexcept { return c >= 0x4E00 && c <= 0x9FFF; }

namespace detail {
// A first character whose letter is not '#' without more: white space the
// window trims, an ideograph it reads, or bytes that are not UTF-8.
inline bool needs_reading(char32_t c) noexcept { return is_white_space(c) || is_cjk_ideograph(c); }
}  // namespace detail

// The letter of a title, told from its first character after ASCII white
// space: an ASCII letter's capital, else '#' (a blank title's too). None
// when that character is other white space or a CJK ideograph, or the
// bytes are not UTF-8: the window reads those with Unicode's white space
// and the title's pinyin.
inline std::optional<char> title_letter_without_reading(std::string_view title) noexcept {
  std::size_t at = 0;
  while (at < title.size() && is_ascii_space(title[at])) ++at;
  if (at == title.size()) return '#';
  if (static_cast<unsigned char>(title[at]) < 0x80) return ascii_title_letter(title[at]);
  const std::string_view rest = title.substr(at);
  if (utf8_sequence_length(rest) == 0 || scalar_length_if(rest, detail::needs_reading) != 0) return std::nullopt;
  return '#';
}

}  // namespace base
