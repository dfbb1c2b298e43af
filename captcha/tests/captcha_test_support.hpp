// What the captcha tests share: puzzle replies with real WebP pictures, a
// scripted service for the puzzle's rules, and a client for a stand-in.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/async/future.hpp"
#include "captcha/client.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace captcha_test_support {

// A 320×160 background with a gap and a 60×160 piece, as data URIs of
// WebP images (made with Qt's image plugin, which the view decodes with).
std::string background_uri();
std::string piece_uri();

// A "/api/v1/captcha/get" reply for `token`.
std::string challenge_json(const std::string& token, double k = 0, int expires_in = 120);
captcha::TandacheckChallenge challenge(const std::string& token, double k = 0, int expires_in = 120);

// A service whose answers the test hands out one at a time.
class ScriptedService final : public captcha::CaptchaService {
 public:
  captcha::ChallengeTask fetch_challenge(std::optional<double> dpr) override;
  captcha::CheckTask check(captcha::CheckRequest request) override;
  void close() override { closed = true; }

  // Completes the oldest waiting call.
  void answer_fetch(std::expected<captcha::TandacheckChallenge, captcha::CaptchaError> result);
  void answer_check(std::expected<captcha::TandacheckCheckResult, captcha::CaptchaError> result);

  std::deque<app_core::async::Promise<captcha::TandacheckChallenge, captcha::CaptchaError>> fetches;
  std::deque<app_core::async::Promise<captcha::TandacheckCheckResult, captcha::CaptchaError>> checks;
  std::vector<captcha::CheckRequest> check_requests;
  int fetch_count = 0;
  bool closed = false;
};

captcha::TandacheckCheckResult check_reply(bool success, std::string code = {},
                                           std::optional<std::string> validate = std::nullopt,
                                           std::int64_t retry_after = 0);
captcha::CaptchaError exception(std::string kind, std::optional<int> status = std::nullopt,
                                std::int64_t retry_after = 0);

// Settings for the stand-in: its address, and its CA trusted by this client alone.
captcha::TandacheckSettings settings_for(const test_support::HttpsStandIn& stand_in);

}  // namespace captcha_test_support
