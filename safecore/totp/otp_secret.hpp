// A one-time secret: the key and the parameters its codes are made with.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::totp {

enum class HashAlgorithm { sha1, sha256, sha512 };

inline constexpr std::uint32_t default_digits = 6;
inline constexpr std::uint32_t default_period = 30;
// Digit counts the truncated 31-bit value can fill, and periods up to a day.
inline constexpr std::uint32_t min_digits = 6;
inline constexpr std::uint32_t max_digits = 10;
inline constexpr std::uint32_t max_period = 86'400;

struct OtpSecret {
  base::SecretBytes key;
  HashAlgorithm algorithm = HashAlgorithm::sha1;
  std::uint32_t digits = default_digits;
  std::uint32_t period = default_period;
};

// Reads a secret as stored with a login: an otpauth://totp/ link, or a bare
// Base32 secret (blanks ignored, either case) taking SHA-1, 6 digits and 30
// seconds. The error is the whole message for the user ("empty secret",
// "invalid base32 secret: ...", "invalid otpauth url: ..."); it never quotes
// the input.
std::expected<OtpSecret, std::string> parse_secret_text(std::string_view text);

}  // namespace safecore::totp
