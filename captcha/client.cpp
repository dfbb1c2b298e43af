#include "captcha/client.hpp"

#include <cstdlib>

#include "app_core/net/http_failure.hpp"
#include "base/utf8.hpp"
#include "captcha/seal.hpp"

namespace captcha {

TandacheckSettings settings_from_environment() {
  TandacheckSettings settings;
  if (const char* base = std::getenv("ORBALEN_CAPTCHA_BASE_URL"); base != nullptr && *base != '\0')
    settings.base_url = base;
  return settings;
}

namespace client {

std::shared_ptr<app_core::net::HttpsClient> make_http(const TandacheckSettings& settings) {
  app_core::net::HttpsClientOptions options;
  options.extra_ca_files = settings.extra_ca_files;
  options.response_start_limit = settings.request_limit;
  options.total_limit = settings.request_limit;
  return std::make_shared<app_core::net::CurlHttpsClient>(std::move(options));
}

}  // namespace client

TandacheckClient::TandacheckClient(TandacheckSettings settings)
    : settings_(std::move(settings)), http_(client::make_http(settings_)) {}

TandacheckClient::TandacheckClient(TandacheckSettings settings, std::shared_ptr<app_core::net::HttpsClient> http)
    : settings_(std::move(settings)), http_(std::move(http)) {}

void TandacheckClient::close() { http_.reset(); }

std::string TandacheckClient::url_for(std::string_view path) const {
  std::string_view base = settings_.base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base).append(path);
}

std::expected<base::json::Value, CaptchaError> read_reply(const app_core::net::HttpResponse& response) {
  const std::string body = base::lossy_utf8(response.body);
  if (response.status != 200) {
    const auto retry = response.header("retry-after");
    return std::unexpected(CaptchaError::of(refusal(static_cast<int>(response.status), body,
                                                    retry ? std::optional<std::string_view>(*retry) : std::nullopt)));
  }
  auto parsed = base::json::parse_value(body);
  if (!parsed) return std::unexpected(CaptchaError::decoding(parsed.error().message));
  if (!parsed->is_object()) return std::unexpected(CaptchaError::decoding("the reply is not an object"));
  return std::move(*parsed);
}

app_core::async::Future<base::json::Value, CaptchaError> TandacheckClient::post(std::string_view path,
                                                                                std::string body) {
  using Reply = app_core::async::Future<base::json::Value, CaptchaError>;
  if (!http_) return Reply::failed(CaptchaError::of({"the client is closed", std::nullopt, "network", 0}));
  app_core::net::HttpRequest request;
  request.method = "POST";
  request.url = url_for(path);
  request.headers.emplace_back("content-type", base::SecretString("application/json"));
  // libcurl's own defaults stay out: the content type is the one field we add.
  request.headers.emplace_back("Accept", base::SecretString(""));
  request.headers.emplace_back("Expect", base::SecretString(""));
  request.body = std::move(body);
  app_core::async::Promise<base::json::Value, CaptchaError> reply;
  http_->send(std::move(request)).then(nullptr, [reply](app_core::net::HttpTask::Result sent) mutable {
    if (!sent)
      return reply.complete(std::unexpected(
          CaptchaError::of({app_core::net::service_error_of(sent.error()).message, std::nullopt, "network", 0})));
    reply.complete(read_reply(*sent));
  });
  return reply.future();
}

ChallengeTask TandacheckClient::fetch_challenge(std::optional<double> dpr) {
  return post("/api/v1/captcha/get", fetch_body_json(settings_.site_id, out_spec(dpr)))
      .then(
          nullptr,
          [](std::expected<base::json::Value, CaptchaError> reply) -> std::expected<TandacheckChallenge, CaptchaError> {
            if (!reply) return std::unexpected(std::move(reply.error()));
            auto challenge = challenge_from_json(*reply);
            if (!challenge) return std::unexpected(CaptchaError::decoding(challenge.error().message));
            return std::move(*challenge);
          });
}

std::expected<std::string, CaptchaError> TandacheckClient::encrypt_payload(const std::string& token,
                                                                           const std::string& payload_json) const {
  auto sealed = seal_payload(token, settings_.sdk_label, payload_json);
  if (!sealed) return std::unexpected(CaptchaError::of({sealed.error().message, std::nullopt, "network", 0}));
  return std::move(*sealed);
}

CheckTask TandacheckClient::check(CheckRequest request) {
  if (request.env.end.empty()) request.env.end = settings_.client_kind;
  const std::string payload = check_payload_json(request.distance, request.trail, request.duration_ms, request.env);
  auto sealed = encrypt_payload(request.token, payload);
  if (!sealed) return CheckTask::failed(std::move(sealed.error()));
  return post("/api/v1/captcha/check", check_body_json(request.token, *sealed))
      .then(nullptr,
            [](std::expected<base::json::Value, CaptchaError> reply)
                -> std::expected<TandacheckCheckResult, CaptchaError> {
              if (!reply) return std::unexpected(std::move(reply.error()));
              auto result = check_result_from_json(*reply);
              if (!result) return std::unexpected(CaptchaError::decoding(result.error().message));
              return std::move(*result);
            });
}

}  // namespace captcha
