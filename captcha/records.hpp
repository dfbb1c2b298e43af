// The captcha service's replies and the one error its client reports.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace captcha {

// One puzzle: a background with a gap, the loose piece, and how the piece
// moves and turns with the slider.
struct TandacheckChallenge {
  std::string token;
  std::vector<std::uint8_t> background;
  std::vector<std::uint8_t> piece;
  double width = 0;
  double height = 0;
  double strip_width = 0;
  double slider_width = 0;
  double ratio = 0;
  double k = 0;
  double origin_x = 0;
  double origin_y = 0;
  std::int64_t expires_in = 0;

  // Degrees the piece turns for a slider travel of `x` image pixels.
  double strip_angle(double x) const noexcept { return k * (ratio * x); }
};

struct DecodeFailure {
  std::string message;
};

std::expected<TandacheckChallenge, DecodeFailure> challenge_from_json(const base::json::Value& reply);

struct TandacheckCheckResult {
  bool success = false;
  std::string code;
  std::optional<std::string> validate;
  std::int64_t retry_after = 0;

  bool passed() const noexcept { return success && validate.has_value(); }
};

std::expected<TandacheckCheckResult, DecodeFailure> check_result_from_json(const base::json::Value& reply);

// What a passed puzzle hands its caller.
struct TandacheckResult {
  std::string validate;
  friend bool operator==(const TandacheckResult&, const TandacheckResult&) = default;
};

struct TandacheckException {
  std::string detail;
  std::optional<int> status;
  std::string kind;  // "network", "http", "server", "rate_limited", "cooldown", "quota_exceeded"
  std::int64_t retry_after = 0;

  // "TandacheckException(<status|null>/<kind>): <detail>"
  std::string text() const;
  std::string message() const { return text(); }
  friend bool operator==(const TandacheckException&, const TandacheckException&) = default;
};

// A failed call: the service or transport said no, or a reply did not
// decode (which the puzzle treats like a transport failure).
struct CaptchaError {
  std::optional<TandacheckException> exception;  // none: a decoding failure
  std::string message;
  static CaptchaError of(TandacheckException exception);
  static CaptchaError decoding(std::string message);
};

// The reply of a non-200 status turned into the error.
TandacheckException refusal(int status, std::string_view body, std::optional<std::string_view> retry_after_header);
// "retry-after" as whole seconds; absent, unreadable or below 1 gives 0.
std::int64_t retry_after_seconds(std::optional<std::string_view> header) noexcept;

}  // namespace captcha
