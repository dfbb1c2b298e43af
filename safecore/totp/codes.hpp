// HOTP values (RFC 4226) and time-based codes (RFC 6238) of a one-time secret.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/totp/otp_secret.hpp"

namespace safecore::totp {

// The code of one counter value: HMAC of the 8-byte big-endian counter,
// dynamic truncation, the last `digits` decimal digits, zero-padded. The
// error is a fixed text.
std::expected<base::SecretString, std::string_view> code_at_counter(const OtpSecret& secret, std::uint64_t counter);

struct CodeAtTime {
  base::SecretString code;
  std::uint32_t remaining_seconds = 0;  // 1 to period
};

// The code of the time step holding the Unix time (seconds).
std::expected<CodeAtTime, std::string_view> code_at_time(const OtpSecret& secret, std::uint64_t unix_seconds);

// Verification looks at most this many steps either side of the current one.
inline constexpr std::uint32_t max_window = 10;

// The first step from N - window to N + window (N the step of the time;
// negative steps skipped, the window capped at max_window) whose code equals
// the given one, compared in constant time; none when no step matches.
std::expected<std::optional<std::uint64_t>, std::string_view> matching_step(const OtpSecret& secret,
                                                                            std::string_view code,
                                                                            std::uint64_t unix_seconds,
                                                                            std::uint32_t window);

}  // namespace safecore::totp
