#include "app_core/services/feedback_service.hpp"

#include <curl/curl.h>

#include <memory>
#include <thread>

#include "app_core/net/curl_transfer.hpp"
#include "app_core/net/https_client.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"

namespace app_core::services {

namespace feedback {

constexpr std::size_t max_answer_bytes = 1024 * 1024;

void add_field(curl_mime* mime, const char* name, std::string_view value) {
  curl_mimepart* part = curl_mime_addpart(mime);
  curl_mime_name(part, name);
  curl_mime_data(part, value.data(), value.size());
}

struct Sent {
  long status = 0;
  std::string body;
};

std::expected<Sent, FeedbackError> perform(const std::string& url, const std::string& trust,
                                           const FeedbackRequest& request, std::chrono::milliseconds limit) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return std::unexpected(FeedbackError{"cannot start a request"});
  CURL* handle = easy.get();
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(handle), &curl_mime_free);
  add_field(mime.get(), "email", request.email);
  add_field(mime.get(), "category", name_of(request.category));
  add_field(mime.get(), "content", request.content);
  if (request.app_version) add_field(mime.get(), "app_version", *request.app_version);
  add_field(mime.get(), "platform", "linux");
  add_field(mime.get(), "os_version", request.os_version);
  add_field(mime.get(), "captcha", request.captcha);
  for (const auto& image : request.images) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, "images");
    curl_mime_filename(part, image.name.c_str());
    curl_mime_type(part, "application/octet-stream");
    curl_mime_data(part, reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, request.zh ? "Accept-Language: zh" : "Accept-Language: en"), &curl_slist_free_all);
  net::CurlTransfer transfer;
  transfer.limit = max_answer_bytes;
  transfer.start_deadline = std::chrono::steady_clock::now() + limit;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_blob roots{const_cast<char*>(trust.data()), trust.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  net::attach_transfer(handle, transfer);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
  const CURLcode code = curl_easy_perform(handle);
  if (transfer.timed_out) return std::unexpected(FeedbackError{"TimeoutException: no response within the limit"});
  if (code != CURLE_OK)
    return std::unexpected(FeedbackError{error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code)});
  Sent sent;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &sent.status);
  sent.body = base::lossy_utf8(transfer.body);
  return sent;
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
  std::string trust = net::CurlHttpsClient(client).trust_bundle();
  std::thread([url, trust = std::move(trust), request = std::move(request), limit = options_.response_start_limit,
               promise]() mutable {
    auto sent = feedback::perform(url, trust, request, limit);
    if (!sent) return promise.complete(std::unexpected(sent.error()));
    promise.complete(read_answer(sent->status, sent->body));
  }).detach();
  return promise.future();
}

}  // namespace app_core::services
