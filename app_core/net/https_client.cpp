#include "app_core/net/https_client.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "app_core/net/curl_transfer.hpp"

namespace app_core::net {

namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// Header lines may carry a bearer token: wiped before they are freed.
struct HeaderListDeleter {
  void operator()(curl_slist* list) const noexcept {
    for (curl_slist* node = list; node != nullptr; node = node->next)
      sodium_memzero(node->data, std::strlen(node->data));
    curl_slist_free_all(list);
  }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The error with its kind and cause, its text with the usual marker.
HttpError failure_of(CURLcode code, long os_errno, const char* detail) {
  using services::ErrorCause;
  using services::ErrorKind;
  const std::string what = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      return {"CERTIFICATE_VERIFY_FAILED: " + what, ErrorKind::Network, ErrorCause::CertificateRejected};
    case CURLE_SSL_CONNECT_ERROR:
      return {"HandshakeException: " + what, ErrorKind::Network, ErrorCause::CertificateRejected};
    case CURLE_COULDNT_RESOLVE_HOST:
      return {"Failed host lookup: " + what, ErrorKind::Network, ErrorCause::HostUnreachable};
    case CURLE_OPERATION_TIMEDOUT: return {"TimeoutException: " + what, ErrorKind::Timeout};
    case CURLE_COULDNT_CONNECT:
      if (os_errno == ENETUNREACH)
        return {"Network is unreachable: " + what, ErrorKind::Network, ErrorCause::HostUnreachable};
      return {"SocketException: Connection refused: " + what, ErrorKind::Network, ErrorCause::HostUnreachable};
    default: return {what};
  }
}

}  // namespace

struct CurlHttpsClient::Shared {
  HttpsClientOptions options;
  std::string trust;  // PEM: the system's roots, then the added ones
};

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

bool is_allowed_url(const std::string& url) {
  init_curl_once();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  const auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  if (scheme == "https") return true;
  const auto host = url_part(parsed.get(), CURLUPART_HOST);
  return scheme == "http" && host && (*host == "localhost" || *host == "127.0.0.1" || *host == "[::1]");
}

namespace {

std::string system_roots() {
  Easy probe(curl_easy_init());
  char* path = nullptr;
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) {
    auto pem = read_file(path);
    if (!pem.empty()) return pem;
  }
  return read_file("/etc/ssl/certs/ca-certificates.crt");
}

std::expected<HttpResponse, HttpError> perform(const CurlHttpsClient::Shared& shared, const HttpRequest& request);

}  // namespace

namespace {

std::mutex process_trust_mutex;
std::string process_trust;  // PEM, added by the start-up

}  // namespace

void add_process_trusted_pem(std::string pem) {
  std::lock_guard lock(process_trust_mutex);
  process_trust += "\n" + pem;
}

CurlHttpsClient::CurlHttpsClient(HttpsClientOptions options) {
  init_curl_once();
  auto shared = std::make_shared<Shared>();
  if (options.system_roots) shared->trust = system_roots();
  {
    std::lock_guard lock(process_trust_mutex);
    shared->trust += process_trust;
  }
// GCC 12 false positive: it assumes an impossible string length when a literal is prepended.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  for (const auto& file : options.extra_ca_files) shared->trust += "\n" + read_file(file);
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  shared->options = std::move(options);
  shared_ = std::move(shared);
}

CurlHttpsClient::~CurlHttpsClient() = default;

const std::string& CurlHttpsClient::trust_bundle() const noexcept { return shared_->trust; }

HttpTask CurlHttpsClient::send(HttpRequest request) {
  async::Promise<HttpResponse, HttpError> promise;
  if (!is_allowed_url(request.url)) {
    promise.complete(std::unexpected(HttpError{"refused: not an https address"}));
    return promise.future();
  }
  // The worker keeps what it needs alive; the GUI thread hears through the promise.
  std::thread([shared = shared_, request = std::move(request), promise]() mutable {
    promise.complete(perform(*shared, request));
  }).detach();
  return promise.future();
}

namespace {

std::expected<HttpResponse, HttpError> perform(const CurlHttpsClient::Shared& shared, const HttpRequest& request) {
  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpError{"cannot start a request"});
  CURL* handle = easy.get();
  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    base::SecretString line(name);
    line.append(": ").append(value.view());
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  CurlTransfer transfer;
  transfer.limit = shared.options.max_body_bytes;
  transfer.start_deadline = std::chrono::steady_clock::now() + shared.options.response_start_limit;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_blob trust{const_cast<char*>(shared.trust.data()), shared.trust.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  // The bearer token goes to the named host only: no redirect is followed.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &trust);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  attach_transfer(handle, transfer);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(shared.options.response_start_limit.count()));
  if (shared.options.total_limit.count() > 0)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(shared.options.total_limit.count()));
  // libcurl reads the body during the transfer: it lives until then.
  const std::string body = request.body.value_or(std::string());
  if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  const CURLcode code = curl_easy_perform(handle);
  if (transfer.too_large)
    return std::unexpected(HttpError{"response body above " + std::to_string(transfer.limit) + " bytes"});
  if (transfer.timed_out)
    return std::unexpected(HttpError{"TimeoutException: no response within the limit", services::ErrorKind::Timeout});
  if (code != CURLE_OK) {
    long os_errno = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno);
    return std::unexpected(failure_of(code, os_errno, error_buffer));
  }
  HttpResponse response;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  response.headers = std::move(transfer.headers);
  return response;
}

}  // namespace

}  // namespace app_core::net
