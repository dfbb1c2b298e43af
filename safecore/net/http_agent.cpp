/*
 * Sends HTTP requests over pooled libcurl handles and follows redirects itself, so that each hop
 * can be checked before it is made. For every hop, send takes a handle, applies the shared
 * settings through configure, builds the headers, performs the transfer and gives the handle back.
 * Callbacks fill sinks on send's stack: headers into one, the body into a string or the request's
 * reader. Only after the handle is back does send judge the outcome: an error, another hop or a
 * reply. Settings are referenced by pointer during a transfer, so the agent must outlive its
 * calls.
 */
#include "safecore/net/http_agent.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "safecore/net/curl_handles.hpp"
#include "safecore/net/curl_transfer.hpp"
#include "watchtower_core/checks/curl_url.hpp"

namespace safecore::net {

namespace {

using watchtower_core::checks::CurlUrl;
using watchtower_core::checks::url_part;

using HeaderList = CurlHeaderList;

// Null for text without a scheme or with one libcurl does not support, as no lenient flags are
// passed.
CurlUrl parse_url(std::string_view text) {
  CurlUrl url(curl_url());
  const std::string owned(text);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

// Scheme, host and port: what decides whether credentials may follow a redirect.
std::optional<std::string> origin_of(std::string_view text) {
  const CurlUrl url = parse_url(text);
  if (!url) return std::nullopt;
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  char* port = nullptr;
  std::string port_text;
  if (curl_url_get(url.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    port_text = port;
    curl_free(port);
  }
  if (!scheme || !host) return std::nullopt;
  std::string host_lower = *host;
  std::ranges::transform(host_lower, host_lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return fmt::format("{}://{}:{}", *scheme, host_lower, port_text);
}

// The pin replaces the chain, name and validity checks; OpenSSL still checks
// the handshake signature against the pinned certificate's key.
int verify_pinned_certificate(X509_STORE_CTX* store, void* arg) {
  const auto& pin = *static_cast<const CertPin*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  // The SHA-256 digest covers the whole leaf certificate, so a renewed certificate fails the pin
  // even if it keeps its key.
  if (leaf == nullptr || X509_digest(leaf, EVP_sha256(), digest, &digest_size) != 1 || digest_size != pin.size() ||
      std::memcmp(digest, pin.data(), pin.size()) != 0) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return 1;
}

// libcurl calls this on the new context before the handshake. `pin` points into the agent's
// settings and is handed on to the verify callback unchanged.
CURLcode install_pin(CURL*, void* ssl_ctx, void* pin) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_ctx), &verify_pinned_certificate, pin);
  return CURLE_OK;
}

// `hook` is the address of the std::function in the settings. It returns nothing, so it cannot
// fail the transfer from here.
CURLcode call_context_hook(CURL*, void* ssl_ctx, void* hook) {
  (*static_cast<const std::function<void(void*)>*>(hook))(ssl_ctx);
  return CURLE_OK;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return text;
}

struct HeaderSink {
  std::vector<std::pair<std::string, std::string>> headers;
};

// Gets one header line per call and must return its full size, or libcurl aborts. "Date: Mon\r\n"
// is stored as ("date", "Mon"); HttpReply::header and note_server_date rely on the lower-case
// name.
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<HeaderSink*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    sink.headers.clear();  // a new response (after 100 Continue, say)
    return bytes;
  }
  const std::size_t colon = line.find(':');
  // The status line is handled above; the empty line that ends the headers has no colon and is
  // skipped here.
  if (colon == std::string_view::npos) return bytes;
  std::string_view value = line.substr(colon + 1);
  const std::size_t first = value.find_first_not_of(" \t");
  const std::size_t last = value.find_last_not_of(" \t\r\n");
  value = first == std::string_view::npos ? std::string_view{} : value.substr(first, last - first + 1);
  sink.headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
  return bytes;
}

// A reply's body for a request with a body reader: a success reply's
// pieces go to the reader, any other reply's into `text`.
struct ReaderSink {
  CURL* easy = nullptr;
  const std::function<bool(std::string_view)>* reader = nullptr;
  BodySink text;
  bool stopped = false;
};

// The status is known by now because headers arrive before the body. That keeps an error reply's
// text away from a reader that expects the requested content.
std::size_t read_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<ReaderSink*>(user);
  long status = 0;
  curl_easy_getinfo(sink.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return collect_body(data, size, count, &sink.text);
  if (!(*sink.reader)(std::string_view(data, size * count))) {
    // Returning 0 makes libcurl report a write error; the flag lets send tell the reader's refusal
    // from a failed connection.
    sink.stopped = true;
    return 0;
  }
  return size * count;
}

// Other 3xx codes, such as 304, go back to the caller as replies.
bool is_redirect(long status) noexcept {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a redirect may change from one hop to the next, kept apart from the const request. The body
// is a view of the request's bytes, not a copy.
struct Hop {
  std::string method;
  std::string url;
  std::span<const std::uint8_t> body;
  bool with_authorization = true;
};

struct HopOutcome {
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> location;
};

}  // namespace

struct HttpAgent::Handle {
  CurlEasy easy;
};

// `lower_name` must already be lower case. The first match wins, and the view is valid only as
// long as this reply.
std::optional<std::string_view> HttpReply::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return std::nullopt;
}

bool is_loopback_url(std::string_view text) {
  const CurlUrl url = parse_url(text);
  if (!url) return false;
  const auto host = url_part(url.get(), CURLUPART_HOST);
  return host && is_loopback_host(*host);
}

bool is_secure_or_loopback_url(std::string_view text) {
  const CurlUrl url = parse_url(text);
  return url && secure_or_loopback(url.get());
}

bool url_has_credentials(std::string_view text) {
  const CurlUrl url = parse_url(text);
  return url &&
         (url_part(url.get(), CURLUPART_USER).has_value() || url_part(url.get(), CURLUPART_PASSWORD).has_value());
}

HttpAgent::HttpAgent(AgentSettings settings) : settings_(std::move(settings)) { init_curl_once(); }

// Defined here because destroying the idle handles needs the complete Handle type.
HttpAgent::~HttpAgent() = default;

// Prefers the handle returned last. curl_easy_reset clears its options but keeps its open
// connections, which is what makes the pool worthwhile. Null only when libcurl cannot make a new
// handle.
std::unique_ptr<HttpAgent::Handle> HttpAgent::take_handle() const {
  {
    const std::lock_guard lock(idle_mutex_);
    if (!idle_.empty()) {
      auto handle = std::move(idle_.back());
      idle_.pop_back();
      curl_easy_reset(handle->easy.get());
      return handle;
    }
  }
  auto handle = std::make_unique<Handle>();
  handle->easy.reset(curl_easy_init());
  if (handle->easy == nullptr) return nullptr;
  return handle;
}

void HttpAgent::give_back(std::unique_ptr<Handle> handle) const {
  const std::lock_guard lock(idle_mutex_);
  // A handle beyond the cap is destroyed, closing its connections; a cap of zero keeps none.
  if (idle_.size() < settings_.idle_connections) idle_.push_back(std::move(handle));
}

namespace {

// Sets what every hop shares; false when a setting (the pin above all) cannot be made.
bool configure(CURL* easy, const AgentSettings& settings) {
  bool ok = true;
  // Remembers a failure among the settings, so a later success cannot hide it.
  const auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.user_agent.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count())));
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 30000L));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  // The hook takes precedence over the pin, and the pin over the ordinary checks; `ca_file` counts
  // only in the last case. The hook and pin branches turn off libcurl's host name match, which a
  // pin makes needless by naming the exact certificate.
  if (settings.tls_context_hook) {
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &call_context_hook));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA,
                         const_cast<std::function<void(void*)>*>(&settings.tls_context_hook)));
  } else if (settings.cert_pin) {
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &install_pin));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<CertPin*>(&*settings.cert_pin)));
  } else {
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    if (settings.ca_file) set(curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file->c_str()));
  }
  return ok;
}

HeaderList header_list(const HttpRequest& request, const Hop& hop) {
  curl_slist* list = nullptr;
  const auto add = [&](std::string_view line) {
    base::SecretString owned(line);
    // curl_slist_append copies the line, so `owned` may end here; the list's copy is wiped by
    // CurlHeaderListDeleter.
    curl_slist* grown = curl_slist_append(list, owned.c_str());
    if (grown != nullptr) list = grown;
  };
  // libcurl's own defaults that no store wants.
  add("Expect:");
  bool has_content_type = false;
  for (const auto& header : request.headers) {
    // The name is compared in lower case, so "Authorization" is held back as well once a redirect
    // has left the first origin.
    if (!hop.with_authorization && lower(header.name) == "authorization") continue;
    if (lower(header.name) == "content-type") has_content_type = true;
    base::SecretString line(header.name);
    line.append(": ").append(header.value.view());
    add(line.view());
  }
  // A name with nothing after its colon stops libcurl from adding its own form type to a posted
  // body.
  if (!has_content_type) add("Content-Type:");
  return HeaderList(list);
}

}  // namespace

std::optional<std::int64_t> HttpAgent::last_server_date_ms() const noexcept {
  // Relaxed order is enough: the date stands alone and no other data depends on it.
  const std::int64_t date = server_date_ms_.load(std::memory_order_relaxed);
  if (date == no_server_date) return std::nullopt;
  return date;
}

void HttpAgent::note_server_date(const std::vector<std::pair<std::string, std::string>>& headers) const noexcept {
  for (const auto& [name, value] : headers) {
    if (name != "date") continue;
    const time_t seconds = curl_getdate(value.c_str(), nullptr);
    // An unreadable date leaves the previous one in place.
    if (seconds == -1) return;
    server_date_ms_.store(static_cast<std::int64_t>(seconds) * 1000, std::memory_order_relaxed);
    return;
  }
}

// One turn of the loop is one hop. Errors with status 0 come from this side or the transport; an
// HTTP error carries its status and the reply's body.
HttpResult HttpAgent::send(const HttpRequest& request) const {
  Hop hop{request.method, request.url, request.body, true};
  const auto first_origin = origin_of(request.url);
  for (int redirects = 0;; ++redirects) {
    // Runs for redirect targets too, so an https server cannot send the request on to plain http
    // on another machine.
    if (!is_secure_or_loopback_url(hop.url))
      return std::unexpected(HttpError{0, {}, "refused: https required (http only to this machine)"});
    auto handle = take_handle();
    if (!handle) return std::unexpected(HttpError{0, {}, "cannot start an HTTP transfer"});
    CURL* easy = handle->easy.get();
    // Returning here destroys the handle, so one that is only partly configured never enters the
    // pool.
    if (!configure(easy, settings_)) return std::unexpected(HttpError{0, {}, "TLS settings cannot be made"});
    // libcurl keeps only a pointer to this list, so it must live until the transfer is over.
    const HeaderList headers = header_list(request, hop);
    BodySink sink{
        .body = {}, .limit = request.reply_limit.value_or(std::numeric_limits<std::size_t>::max()), .too_large = false};
    ReaderSink reader_sink{.easy = easy, .reader = &request.body_reader, .text = {}, .stopped = false};
    reader_sink.text.limit = text_reply_limit;
    HeaderSink header_sink;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    if (request.body_reader) {
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &read_body);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reader_sink);
    } else {
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect_body);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collect_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &header_sink);
    if (hop.method == "HEAD") {
      // Without this, libcurl would wait for a body that a HEAD reply announces but never sends.
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hop.method == "GET" && hop.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
      // The bytes are not copied, and the explicit size lets them contain zeros. An empty body
      // passes "" because a null pointer would make libcurl ask its read callback for data.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                       hop.body.empty() ? static_cast<const void*>("") : static_cast<const void*>(hop.body.data()));
      // Changes only the verb: a PUT or DELETE travels as a post under another name.
      if (hop.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    // libcurl has already made the target absolute, but the string belongs to the handle, so it is
    // copied before give_back.
    std::optional<std::string> next = location != nullptr ? std::optional<std::string>(location) : std::nullopt;
    // Detach the stack buffers before the handle waits for its next use.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    give_back(std::move(handle));

    if (request.body_reader) {
      sink.body = std::move(reader_sink.text.body);
      sink.too_large = reader_sink.text.too_large;
      // A refusal also shows up as a failed `code`, so this and the size check come before the
      // general error to report the real cause.
      if (reader_sink.stopped) return std::unexpected(HttpError{0, {}, "reply refused by its reader"});
    }
    if (code == CURLE_OK) note_server_date(header_sink.headers);
    if (sink.too_large) return std::unexpected(HttpError{0, {}, "reply too large"});
    if (code != CURLE_OK)
      return std::unexpected(HttpError{0, {}, error_text[0] != '\0' ? error_text : curl_easy_strerror(code)});
    if (is_redirect(status) && next) {
      // With a limit of n, n redirects are followed and the next one fails.
      if (redirects == max_redirects) return std::unexpected(HttpError{0, {}, "too many redirects"});
      // Compared with the first request's origin, not the last hop's. The flag is never set again,
      // so returning to the first origin does not bring the header back.
      if (origin_of(*next) != first_origin) hop.with_authorization = false;
      // A 303 turns every method into a GET without a body, 301 and 302 only a POST; 307 and 308
      // repeat the request unchanged.
      if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
        hop.method = "GET";
        hop.body = {};
      }
      hop.url = std::move(*next);
      continue;
    }
    if (status >= 400) return std::unexpected(HttpError{status, std::move(sink.body), fmt::format("HTTP {}", status)});
    // Also reached by a redirect status without a target, which the caller sees as an ordinary
    // reply.
    return HttpReply{status, std::move(sink.body), std::move(header_sink.headers)};
  }
}

}  // namespace safecore::net
