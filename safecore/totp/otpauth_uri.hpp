// The reader of otpauth://totp/ key links.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "safecore/totp/otp_secret.hpp"

namespace safecore::totp {

inline constexpr std::string_view otpauth_prefix = "otpauth://";

// Reads a link of the form otpauth://totp/[issuer:]account?secret=...&... .
// The error names what is wrong without quoting the link.
std::expected<OtpSecret, std::string> read_otpauth_uri(std::string_view uri);

}  // namespace safecore::totp
