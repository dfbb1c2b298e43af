#include "safecore/api/totp/totp.hpp"

#include <algorithm>

#include "base/time.hpp"
#include "generated/safecore/api/totp/functions.hpp"
#include "safecore/totp/codes.hpp"
#include "safecore/totp/replay_memory.hpp"

namespace safecore::api::totp {

namespace {

namespace otp = ::safecore::totp;

constexpr std::uint32_t default_window = 1;

// A given time before 1970, like a clock that reads earlier, counts as 0.
std::uint64_t seconds_or_now(std::optional<std::int64_t> unix_seconds) {
  const std::int64_t seconds = unix_seconds ? *unix_seconds : base::now_ms() / 1000;
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Codes accepted by this process; never written anywhere.
otp::ReplayMemory& process_replay_memory() {
  static otp::ReplayMemory memory;
  return memory;
}

bool is_decimal_code(std::string_view code) {
  return !code.empty() && std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::expected<otp::OtpSecret, FfiError> parse_totp_input(std::string_view text) {
  auto secret = otp::parse_secret_text(text);
  if (!secret) return std::unexpected(FfiError::InvalidInput{std::move(secret.error())});
  return std::move(*secret);
}

std::expected<TotpCode, FfiError> generate_totp(::base::SecretString totp_secret,
                                                std::optional<std::int64_t> unix_seconds) {
  auto secret = parse_totp_input(totp_secret.view());
  if (!secret) return std::unexpected(std::move(secret.error()));
  auto code = otp::code_at_time(*secret, seconds_or_now(unix_seconds));
  if (!code) return std::unexpected(FfiError::Internal{std::string(code.error())});
  TotpCode out;
  out.code = std::move(code->code);
  out.remaining_seconds = code->remaining_seconds;
  out.period = secret->period;
  out.digits = secret->digits;
  return out;
}

std::expected<bool, FfiError> verify_totp(::base::SecretString totp_secret, std::string code,
                                          std::optional<std::int64_t> unix_seconds,
                                          std::optional<std::uint32_t> window) {
  if (!is_decimal_code(code)) return false;
  auto secret = parse_totp_input(totp_secret.view());
  if (!secret) return std::unexpected(std::move(secret.error()));
  auto step = otp::matching_step(*secret, code, seconds_or_now(unix_seconds), window.value_or(default_window));
  if (!step) return std::unexpected(FfiError::Internal{std::string(step.error())});
  if (!*step) return false;
  return process_replay_memory().accept_once(otp::replay_key_id(secret->key), **step);
}

std::expected<bool, FfiError> verify_totp(::base::SecretString totp_secret, std::string code) {
  return verify_totp(std::move(totp_secret), std::move(code), std::nullopt, std::nullopt);
}

}  // namespace safecore::api::totp
