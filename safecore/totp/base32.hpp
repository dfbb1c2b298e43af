// RFC 4648 Base32 as one-time secrets are written: no padding, and the bits
// of an incomplete last byte dropped, as authenticator apps read them.
#pragma once

#include <expected>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::totp {

// Decodes upper-case RFC 4648 Base32 without padding. The error is a fixed
// text that never quotes the input.
std::expected<base::SecretBytes, std::string_view> decode_base32(std::string_view text);

// A secret as people type it: blanks removed and letters upper-cased, then decoded.
std::expected<base::SecretBytes, std::string_view> decode_secret_text(std::string_view text);

}  // namespace safecore::totp
