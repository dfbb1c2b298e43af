// One-time codes in api::totp, beside the bridge functions declared in the
// generated safecore/api/totp/functions.hpp:
//   generate_totp(secret, time)  the code at a Unix time in seconds (now when absent)
//   verify_totp(secret, code)    whether the code is valid now, once
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/totp/otp_secret.hpp"

namespace safecore::api::totp {

// A stored secret text (otpauth link or bare Base32), or InvalidInput.
std::expected<::safecore::totp::OtpSecret, FfiError> parse_totp_input(std::string_view text);

// Whether the code matches a step within `window` steps (1 when absent, at
// most 10) of the step of the Unix time in seconds (now when absent), and was
// not accepted before for the same secret and step. An empty code or one with
// a non-digit is false without reading the secret.
std::expected<bool, FfiError> verify_totp(::base::SecretString totp_secret, std::string code,
                                          std::optional<std::int64_t> unix_seconds,
                                          std::optional<std::uint32_t> window);

}  // namespace safecore::api::totp
