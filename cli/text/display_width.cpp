/*
 * Counts columns by walking the text one UTF-8 sequence at a time and looking three-byte
 * characters up in a range table. write_padded fills up by that count, not by bytes.
 */
#include "cli/text/display_width.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "base/utf8.hpp"

namespace cli {

namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 7> wide_ranges{{
    {0x1100, 0x115F},
    {0x2E80, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
}};

bool is_wide(char32_t c) noexcept {
  for (auto [low, high] : wide_ranges)
    if (c >= low && c <= high) return true;
  return false;
}

// Strips the UTF-8 marker bits and joins the rest. The bytes E4 B8 AD give 0x4000 | 0xE00 | 0x2D =
// 0x4E2D, which is_wide finds in its second range.
char32_t decode(std::string_view sequence) noexcept {
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

std::size_t display_width(std::string_view text) noexcept {
  std::size_t width = 0;
  while (!text.empty()) {
    std::size_t length = base::utf8_sequence_length(text);
    // A zero length would remove nothing and loop forever, so a bad byte is stepped over alone.
    if (length == 0) length = 1;
    // Every range lies between 0x1100 and 0xFFE6, which UTF-8 writes in three bytes, so other
    // lengths need no decoding.
    width += (length == 3 && is_wide(decode(text.substr(0, length)))) ? 2 : 1;
    text.remove_prefix(length);
  }
  return width;
}

void write_padded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  std::size_t used = display_width(text);
  if (used < width) out.append(width - used, ' ');
}

}  // namespace cli
