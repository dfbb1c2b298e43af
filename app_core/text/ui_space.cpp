#include "app_core/text/ui_space.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace app_core::text {

namespace {

char32_t ui_space_decode(std::string_view sequence) noexcept {
  const auto byte = [&](std::size_t i) { return char32_t{static_cast<std::uint8_t>(sequence[i])}; };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

// The byte length of the white space starting `text`, 0 when none does.
std::size_t ui_space_at(std::string_view text) noexcept {
  const std::size_t length = base::utf8_sequence_length(text);
  return length != 0 && is_ui_space(ui_space_decode(text.substr(0, length))) ? length : 0;
}

// The length of the character (or stray byte) starting `text`.
std::size_t ui_char_at(std::string_view text) noexcept {
  const std::size_t length = base::utf8_sequence_length(text);
  return length == 0 ? 1 : length;
}

}  // namespace

bool is_ui_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool contains_ui_space(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size(); at += ui_char_at(text.substr(at)))
    if (ui_space_at(text.substr(at)) != 0) return true;
  return false;
}

std::string_view trim_ui_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  for (std::size_t length; begin < text.size() && (length = ui_space_at(text.substr(begin))) != 0;) begin += length;
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const std::size_t space = ui_space_at(text.substr(at));
    if (space != 0) {
      at += space;
      continue;
    }
    at += ui_char_at(text.substr(at));
    end = at;
  }
  return text.substr(begin, end - begin);
}

}  // namespace app_core::text
