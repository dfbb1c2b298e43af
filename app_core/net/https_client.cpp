/*
 * Sends HTTPS requests on background threads and delivers each result through a promise. The
 * constructor gathers the trusted certificates into one bundle and builds the platform client
 * around it. send checks the address, then starts a detached worker that runs perform, which
 * translates the request and reply between this layer's types and the platform's. Certificates
 * added for the whole process reach only clients constructed afterwards.
 */
#include "app_core/net/https_client.hpp"

#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/net/https_client.hpp"
#include "platform/net/url.hpp"

namespace app_core::net {

namespace {

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Owned jointly by the client object and every running worker, so the last of them to finish frees
// it.
struct CurlHttpsClient::Shared {
  HttpsClientOptions options;
  std::shared_ptr<const std::string> trust;  // PEM: the system's roots, then the added ones
  std::unique_ptr<platform::net::HttpsClient> client;
};

// The comparison is case-sensitive, and the first matching field is returned.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

bool is_allowed_url(const std::string& url) { return platform::net::is_secure_or_loopback_url(url); }

namespace {

std::expected<HttpResponse, platform::net::HttpError> perform(const CurlHttpsClient::Shared& shared,
                                                              const HttpRequest& request);

}  // namespace

namespace {

// Guards process_trust, which may be appended to while a client is being constructed on another
// thread.
std::mutex process_trust_mutex;
std::string process_trust;  // PEM, added by the start-up

}  // namespace

void add_process_trusted_pem(std::string pem) {
  std::lock_guard lock(process_trust_mutex);
  // The newline keeps a PEM BEGIN line from joining the end of the text before it.
  process_trust += "\n" + pem;
}

CurlHttpsClient::CurlHttpsClient(HttpsClientOptions options) {
  auto shared = std::make_shared<Shared>();
  // Without the system roots, only the process-wide and extra certificates are in the bundle.
  std::string trust = options.system_roots ? platform::net::system_roots_pem() : std::string();
  {
    // The lock covers just the copy; the certificate files are read after it is released.
    std::lock_guard lock(process_trust_mutex);
    trust += process_trust;
  }
// GCC 12 false positive: it assumes an impossible string length when a literal is prepended.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  for (const auto& file : options.extra_ca_files) trust += "\n" + read_file(file);
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // From here on the bundle is immutable, so the platform client and callers of shared_trust can
  // use one copy.
  shared->trust = std::make_shared<const std::string>(std::move(trust));
  platform::net::HttpsOptions client;
  client.trust_pem = shared->trust;
  // One option sets two limits: the time to connect and the time until the response starts.
  client.response_start_limit = options.response_start_limit;
  client.connect_timeout = options.response_start_limit;
  client.timeout = options.total_limit;
  // The bearer token goes to the named host only: no redirect is followed.
  client.max_redirects = 0;
  client.status_is_error = false;
  client.idle_connections = 0;
  shared->client = std::make_unique<platform::net::HttpsClient>(std::move(client));
  // Moved only now because the lines above still read the options.
  shared->options = std::move(options);
  shared_ = std::move(shared);
}

// Does not wait for running requests; their workers hold their own reference to the shared state.
CurlHttpsClient::~CurlHttpsClient() = default;

// The reference is valid only while the shared state lives; shared_trust gives a handle that can
// outlast the client.
const std::string& CurlHttpsClient::trust_bundle() const noexcept { return *shared_->trust; }

std::shared_ptr<const std::string> CurlHttpsClient::shared_trust() const noexcept { return shared_->trust; }

HttpTask CurlHttpsClient::send(HttpRequest request) {
  async::Promise<HttpResponse, platform::net::HttpError> promise;
  // A refused address starts no thread: the returned future is already completed with the error.
  // Loopback addresses also pass this check.
  if (!is_allowed_url(request.url)) {
    platform::net::HttpError refused;
    refused.kind = platform::net::HttpErrorKind::refused;
    refused.text = "not an https address";
    promise.complete(std::unexpected(std::move(refused)));
    return promise.future();
  }
  // The worker keeps what it needs alive; the GUI thread hears through the promise.
  std::thread([shared = shared_, request = std::move(request), promise]() mutable {
    promise.complete(perform(*shared, request));
  }).detach();
  return promise.future();
}

namespace {

std::expected<HttpResponse, platform::net::HttpError> perform(const CurlHttpsClient::Shared& shared,
                                                              const HttpRequest& request) {
  platform::net::HttpRequest sent;
  sent.method = request.method;
  sent.url = request.url;
  for (const auto& [name, value] : request.headers) sent.headers.push_back({name, value});
  // The span only views the body. The request belongs to the worker's closure, so it stays alive
  // until the send below returns.
  if (request.body)
    sent.body = std::span(reinterpret_cast<const std::uint8_t*>(request.body->data()), request.body->size());
  // A POST with no body still posts (an empty one).
  if (request.method == "POST" && !request.body) sent.body = {};
  sent.reply_limit = shared.options.max_body_bytes;
  auto reply = shared.client->send(sent);
  // Replaces the text with one that names the limit and leaves the kind as it is; a limit of 1000
  // reads "response body above 1000 bytes".
  if (!reply && reply.error().kind == platform::net::HttpErrorKind::too_large)
    reply.error().text = "response body above " + std::to_string(shared.options.max_body_bytes) + " bytes";
  if (!reply) return std::unexpected(std::move(reply.error()));
  HttpResponse response;
  response.status = reply->status;
  response.body = std::move(reply->body);
  response.headers = std::move(reply->headers);
  return response;
}

}  // namespace

}  // namespace app_core::net
