/*
 * Trims by matching whole UTF-8 sequences, first at the front and then at the back. The result is
 * a view into the caller's bytes and must not outlive them.
 */
#include "cli/text/unicode_space.hpp"

#include <array>
#include <span>

namespace cli {

std::string_view trim_unicode_space(std::string_view text) {
  constexpr std::array<std::string_view, 20> spaces{
      "\t",           "\n",           "\v",           "\f",           "\r",           " ",
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
      "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
      "\xe2\x80\x89", "\xe2\x80\x8a"};
  constexpr std::array<std::string_view, 6> more_spaces{"\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                                                        "\xe2\x81\x9f", "\xe3\x80\x80", "\x1c"};
  // Removes one space at the chosen end and tells whether it did, so the loops below run until
  // nothing matches. No listed sequence is empty, so each success shortens the text and the loops
  // end, also on empty input.
  auto strip = [&](bool front) {
    for (auto list : {std::span<const std::string_view>(spaces), std::span<const std::string_view>(more_spaces)})
      for (auto space : list)
        if (front ? text.starts_with(space) : text.ends_with(space)) {
          front ? text.remove_prefix(space.size()) : text.remove_suffix(space.size());
          return true;
        }
    return false;
  };
  while (strip(true)) {
  }
  while (strip(false)) {
  }
  return text;
}

}  // namespace cli
