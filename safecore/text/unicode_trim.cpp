#include "safecore/text/unicode_trim.hpp"

#include <cstddef>
#include <optional>

namespace safecore::text {

namespace {

struct Scalar {
  char32_t value;
  std::size_t size;
};

// The scalar that starts the text, or nothing for an invalid sequence.
std::optional<Scalar> decode_first(std::string_view bytes) noexcept {
  if (bytes.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return Scalar{lead, 1};
  std::size_t size = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    size = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < size) return std::nullopt;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Scalar{value, size};
}

// The scalar that ends the bytes, or nothing for an invalid sequence.
std::optional<Scalar> decode_last(std::string_view bytes) noexcept {
  for (std::size_t size = 1; size <= 4 && size <= bytes.size(); ++size) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - size]);
    if ((byte & 0xC0) == 0x80) continue;
    auto scalar = decode_first(bytes.substr(bytes.size() - size));
    if (scalar && scalar->size == size) return scalar;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool is_unicode_white_space(char32_t c) noexcept {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode_white_space(std::string_view input) noexcept {
  while (auto first = decode_first(input)) {
    if (!is_unicode_white_space(first->value)) break;
    input.remove_prefix(first->size);
  }
  while (auto last = decode_last(input)) {
    if (!is_unicode_white_space(last->value)) break;
    input.remove_suffix(last->size);
  }
  return input;
}

}  // namespace safecore::text
