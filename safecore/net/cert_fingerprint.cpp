/*
 * Reads a user's certificate fingerprint into pin bytes by collecting its hex digits and pairing
 * them.
 */
#include "safecore/net/cert_fingerprint.hpp"

#include "base/encoding.hpp"

namespace safecore::net {

namespace {

bool is_blank(std::string_view text) noexcept {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

std::expected<std::optional<CertPin>, std::string> parse_cert_fingerprint(std::string_view text) {
  // Must precede the count: blank text has zero digits and would otherwise be an error.
  if (is_blank(text)) return std::optional<CertPin>{};
  std::string digits;
  for (const char c : text)
    if (base::hex_digit_value(c) >= 0) digits.push_back(c);
  if (digits.size() != 2 * CertPin{}.size())
    return std::unexpected(std::string("certificate fingerprint must be 64 hex digits (SHA-256)"));
  CertPin pin{};
  // High digit first: "4F" becomes 4 * 16 + 15 = 79.
  for (std::size_t i = 0; i < pin.size(); ++i)
    pin[i] =
        static_cast<std::uint8_t>(base::hex_digit_value(digits[2 * i]) * 16 + base::hex_digit_value(digits[2 * i + 1]));
  return std::optional<CertPin>{pin};
}

}  // namespace safecore::net
