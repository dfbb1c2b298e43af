#include "cli/mcp/text.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace cli::mcp {

namespace {

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode(std::string_view sequence) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 | (char32_t{byte(2)} & 0x3F) << 6 |
             (byte(3) & 0x3F);
  }
}

// The length of the scalar at `at`; 1 for a byte that begins none, so that
// a malformed text still moves on.
std::size_t sequence_at(std::string_view text, std::size_t at) noexcept {
  const std::size_t length = base::utf8_sequence_length(text.substr(at));
  return length == 0 ? 1 : length;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = sequence_at(text, begin);
    if (!is_white_space(decode(text.substr(begin, length)))) break;
    begin += length;
  }
  // From the front again, remembering where the last non-space scalar ends:
  // UTF-8 cannot be walked backwards safely without validating it.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const std::size_t length = sequence_at(text, at);
    at += length;
    if (!is_white_space(decode(text.substr(at - length, length)))) end = at;
  }
  return text.substr(begin, end - begin);
}

std::string_view first_scalars(std::string_view text, std::size_t count) noexcept {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) at += sequence_at(text, at);
  return text.substr(0, at);
}

}  // namespace cli::mcp
