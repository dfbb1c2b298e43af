/*
 * Turns stored text into a usable secret by trimming it and choosing between two readers by its
 * prefix. Both routes refuse an empty key.
 */
#include "safecore/totp/otp_secret.hpp"

#include "safecore/text/unicode_trim.hpp"
#include "safecore/totp/base32.hpp"
#include "safecore/totp/otpauth_uri.hpp"

namespace safecore::totp {

std::expected<OtpSecret, std::string> parse_secret_text(std::string_view input) {
  const std::string_view trimmed = text::trim_unicode_white_space(input);
  if (trimmed.empty()) return std::unexpected(std::string("empty secret"));
  if (trimmed.starts_with(otpauth_prefix)) {
    auto secret = read_otpauth_uri(trimmed);
    if (!secret) return std::unexpected("invalid otpauth url: " + secret.error());
    return secret;
  }
  auto key = decode_secret_text(trimmed);
  if (!key) return std::unexpected("invalid base32 secret: " + std::string(key.error()));
  // One Base32 letter carries 5 bits, less than a byte, so text that is not empty can still yield
  // no key.
  if (key->empty()) return std::unexpected(std::string("empty secret"));
  // Only the key is set; the other parameters keep the struct's defaults.
  OtpSecret secret;
  secret.key = std::move(*key);
  return secret;
}

}  // namespace safecore::totp
