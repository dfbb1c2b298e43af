#include "app_core/services/feedback_service.hpp"

#include <memory>
#include <thread>

#include "app_core/net/https_client.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "platform/net/https_client.hpp"

namespace app_core::services {

namespace feedback {

constexpr std::size_t max_answer_bytes = 1024 * 1024;

struct Sent {
  long status = 0;
  std::string body;
};

std::vector<platform::net::FormPart> form_of(const FeedbackRequest& request) {
  std::vector<platform::net::FormPart> parts = {{.name = "email", .data = request.email},
                                                {.name = "category", .data = std::string(name_of(request.category))},
                                                {.name = "content", .data = request.content}};
  if (request.app_version) parts.push_back({.name = "app_version", .data = *request.app_version});
  parts.push_back({.name = "platform", .data = "linux"});
  parts.push_back({.name = "os_version", .data = request.os_version});
  parts.push_back({.name = "captcha", .data = request.captcha});
  for (const auto& image : request.images)
    parts.push_back({.name = "images",
                     .data = std::string(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size()),
                     .filename = image.name,
                     .content_type = "application/octet-stream"});
  return parts;
}

std::expected<Sent, FeedbackError> perform(const std::string& url, std::shared_ptr<const std::string> trust,
                                           const FeedbackRequest& request, std::chrono::milliseconds limit) {
  platform::net::HttpsOptions options;
  options.trust_pem = std::move(trust);
  options.connect_timeout = limit;
  options.response_start_limit = limit;
  options.timeout = {};
  options.max_redirects = 0;
  options.status_is_error = false;
  options.idle_connections = 0;
  platform::net::HttpRequest sent_request;
  sent_request.method = "POST";
  sent_request.url = url;
  sent_request.headers.push_back({"Accept-Language", base::SecretString(request.zh ? "zh" : "en")});
  sent_request.form = form_of(request);
  sent_request.reply_limit = max_answer_bytes;
  auto reply = platform::net::HttpsClient(std::move(options)).send(sent_request);
  if (!reply && reply.error().kind == platform::net::HttpErrorKind::timeout)
    return std::unexpected(FeedbackError{"TimeoutException: " + reply.error().text});
  if (!reply) return std::unexpected(FeedbackError{reply.error().text});
  return Sent{reply->status, base::lossy_utf8(reply->body)};
}

}  // namespace feedback

std::string_view name_of(FeedbackCategory category) noexcept {
  switch (category) {
    case FeedbackCategory::Suggestion: return "suggestion";
    case FeedbackCategory::Bug: return "bug";
    case FeedbackCategory::Sync: return "sync";
    case FeedbackCategory::Other: return "other";
  }
  return "other";
}

std::expected<std::string, FeedbackError> FeedbackService::read_answer(long status, std::string_view body) {
  auto parsed = base::json::parse_value(body);
  if (status < 200 || status > 299) {
    if (parsed) {
      const auto* detail = parsed->find("detail");
      const auto* message = detail != nullptr ? detail->find("message") : nullptr;
      if (message != nullptr && message->is_string())
        return std::unexpected(FeedbackError{std::string(message->if_string()->view())});
    }
    if (status == 429)
      return std::unexpected(FeedbackError{"ob:feedback_rate_limited", ErrorCause::FeedbackRateLimited});
    return std::unexpected(FeedbackError{"ob:feedback_failed", ErrorCause::FeedbackFailed});
  }
  if (!parsed) return std::unexpected(FeedbackError{"FormatException: " + parsed.error().message});
  if (!parsed->is_object()) return std::unexpected(FeedbackError{"FormatException: the answer is not an object"});
  const auto* id = parsed->find("id");
  if (id == nullptr || !id->is_string()) return std::unexpected(FeedbackError{"FormatException: no text \"id\""});
  return std::string(id->if_string()->view());
}

FeedbackTask FeedbackService::submit(FeedbackRequest request) const {
  async::Promise<std::string, FeedbackError> promise;
  const std::string url = options_.api_base + "/feedback";
  if (!net::is_allowed_url(url)) {
    promise.complete(std::unexpected(FeedbackError{"refused: not an https address"}));
    return promise.future();
  }
  net::HttpsClientOptions client;
  client.extra_ca_files = options_.extra_ca_files;
  auto trust = net::CurlHttpsClient(client).shared_trust();
  std::thread([url, trust = std::move(trust), request = std::move(request), limit = options_.response_start_limit,
               promise]() mutable {
    auto sent = feedback::perform(url, trust, request, limit);
    if (!sent) return promise.complete(std::unexpected(sent.error()));
    promise.complete(read_answer(sent->status, sent->body));
  }).detach();
  return promise.future();
}

}  // namespace app_core::services
