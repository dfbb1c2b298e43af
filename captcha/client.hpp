// The captcha service's two calls. `CaptchaService` is what the puzzle
// drives (tests give it a scripted one); `TandacheckClient` speaks HTTPS
// to the service through the UI's client, off the GUI thread, completing
// on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/async/future.hpp"
#include "app_core/net/https_client.hpp"
#include "captcha/payload.hpp"
#include "captcha/records.hpp"
#include "captcha/settings.hpp"

namespace captcha {

using ChallengeTask = app_core::async::Future<TandacheckChallenge, CaptchaError>;
using CheckTask = app_core::async::Future<TandacheckCheckResult, CaptchaError>;

struct CheckRequest {
  std::string token;
  double distance = 0;  // image pixels
  std::vector<TrailSample> trail;
  std::int64_t duration_ms = 0;
  TandacheckEnvironment env;
};

class CaptchaService {
 public:
  virtual ~CaptchaService() = default;
  // `dpr`: the main view's pixel ratio, none without a view.
  virtual ChallengeTask fetch_challenge(std::optional<double> dpr) = 0;
  virtual CheckTask check(CheckRequest request) = 0;
  // Releases what the service holds; the puzzle calls it when it goes away.
  virtual void close() {}
};

// The reply to one POST: the decoded object, or the error the Part's
// status rules give.
std::expected<base::json::Value, CaptchaError> read_reply(const app_core::net::HttpResponse& response);

class TandacheckClient final : public CaptchaService {
 public:
  explicit TandacheckClient(TandacheckSettings settings);
  // For tests: the HTTP client to send through.
  TandacheckClient(TandacheckSettings settings, std::shared_ptr<app_core::net::HttpsClient> http);

  ChallengeTask fetch_challenge(std::optional<double> dpr) override;
  CheckTask check(CheckRequest request) override;
  // The sealed payload (Base64) for a puzzle's token.
  std::expected<std::string, CaptchaError> encrypt_payload(const std::string& token,
                                                           const std::string& payload_json) const;
  // Releases the HTTP client; later calls fail as network errors.
  void close() override;

  // The base address without its trailing "/" and the path.
  std::string url_for(std::string_view path) const;

 private:
  app_core::async::Future<base::json::Value, CaptchaError> post(std::string_view path, std::string body);

  TandacheckSettings settings_;
  std::shared_ptr<app_core::net::HttpsClient> http_;
};

}  // namespace captcha
