#include "safecore/totp/base32.hpp"

#include <cstdint>

namespace safecore::totp {

namespace {
int base32_value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}
}  // namespace

std::expected<base::SecretBytes, std::string_view> decode_base32(std::string_view text) {
  base::SecretBytes out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int value = base32_value(c);
    if (value < 0) {
      buffer = 0;
      return std::unexpected(std::string_view("invalid character"));
    }
    buffer = ((buffer << 5) | static_cast<std::uint32_t>(value)) & 0x1FFF;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  base::secure_wipe(&buffer, sizeof buffer);
  return out;
}

std::expected<base::SecretBytes, std::string_view> decode_secret_text(std::string_view text) {
  base::SecretString normalised;
  normalised.reserve(text.size());
  for (char c : text) {
    if (c == ' ') continue;
    normalised.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return decode_base32(normalised.view());
}

}  // namespace safecore::totp
