/*
 * Sends blocking HTTP requests over libcurl and walks redirects itself, so every new address
 * passes the scheme rule before it is contacted. The send loop hands one hop at a time to
 * send_hop, which takes an easy handle, sets it up, runs the transfer and offers the handle back
 * for reuse. During the transfer libcurl's callbacks write into a Transfer on send_hop's stack,
 * and its flags are read afterwards to name the cause of a failure. Threads share only the idle
 * handles, under a mutex, the last server date, an atomic, and the options, which stay as
 * constructed because libcurl is given pointers into them.
 */
#include "platform/net/https_client.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sodium.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "platform/net/url.hpp"

namespace platform::net {

// Named, not anonymous: the client's handle, which has external linkage, holds one.
namespace curl_handles {
// Cleaning up an easy handle also closes the connections it kept open, so dropping an Easy ends
// their reuse.
struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
}  // namespace curl_handles

using curl_handles::Easy;

namespace {

// curl_global_init is not thread-safe: every client goes through here first.
void init_curl_once() {
  // Clients constructed at the same moment wait here until the first one has finished the global
  // setup.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header lines may carry credentials: wiped before they are freed.
struct ListDeleter {
  void operator()(curl_slist* list) const noexcept {
    // curl_slist_append made its own copy of each line, so these copies have to be wiped as well
    // as the caller's strings. The wipe comes first because the nodes are gone after
    // curl_slist_free_all.
    for (curl_slist* node = list; node != nullptr; node = node->next)
      sodium_memzero(node->data, std::strlen(node->data));
    curl_slist_free_all(list);
  }
};
using List = std::unique_ptr<curl_slist, ListDeleter>;

struct MimeDeleter {
  void operator()(curl_mime* mime) const noexcept { curl_mime_free(mime); }
};

// Changes ASCII letters only, whatever the locale, so "Content-Type" becomes "content-type" and
// other bytes stay as they are. Header names are compared in this form.
std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return text;
}

// For failures that have no HTTP status, reply body or system error number to report.
HttpError failure(HttpErrorKind kind, std::string text) { return HttpError{kind, 0, {}, std::move(text), 0}; }

// The pin replaces the chain, name and validity checks; OpenSSL still checks
// the handshake signature against the pinned certificate's key.
int verify_pinned_certificate(X509_STORE_CTX* store, void* arg) {
  // The pointer is the one install_pin passed on. It leads into the client's options, so the pin
  // must stay in place while a handshake can run.
  const auto& pin = *static_cast<const CertPin*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  // The digest size is compared with the pin's 32 bytes before memcmp, which keeps the comparison
  // inside the part of the buffer that was filled. A missing certificate or a failed digest counts
  // as a mismatch.
  if (leaf == nullptr || X509_digest(leaf, EVP_sha256(), digest, &digest_size) != 1 || digest_size != pin.size() ||
      std::memcmp(digest, pin.data(), pin.size()) != 0) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    // Zero fails the handshake, as configure leaves peer verification on; the request is then
    // never sent.
    return 0;
  }
  return 1;
}

// libcurl calls this with the SSL_CTX it has prepared, before the handshake. The callback set here
// takes the place of OpenSSL's whole chain verification.
CURLcode install_pin(CURL*, void* ssl_ctx, void* pin) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_ctx), &verify_pinned_certificate, pin);
  return CURLE_OK;
}

// The hook has no result, so the transfer goes on after it returns. To reject a server it has to
// install a check in the context.
CURLcode call_context_hook(CURL*, void* ssl_ctx, void* hook) {
  (*static_cast<const std::function<void(void*)>*>(hook))(ssl_ctx);
  return CURLE_OK;
}

// What one hop's transfer saw, beside libcurl's own state.
struct Transfer {
  // Needed by on_body, which asks the handle for the response status.
  CURL* easy = nullptr;
  const HttpsOptions* options = nullptr;
  // Points at the request's body_reader, which may be an empty function, so on_body tests both the
  // pointer and the function.
  const std::function<bool(std::string_view)>* reader = nullptr;
  std::string body{};
  std::size_t limit = 0;
  std::vector<std::pair<std::string, std::string>> headers{};
  // The far-future default means no limit: on_progress then never finds the deadline passed.
  std::chrono::steady_clock::time_point start_deadline = std::chrono::steady_clock::time_point::max();
  bool started = false;
  // A callback can only tell libcurl to stop, not why. These flags keep the reason for kind_of,
  // which would otherwise see just a general abort or write error.
  bool too_large = false;
  bool timed_out = false;
  bool refused = false;
  bool stopped = false;
};

// A body that fills the limit exactly is accepted. With a limit of 10 and 8 bytes held, 2 more are
// kept, while 3 more set too_large and none of the 3 is stored.
std::size_t keep_text(Transfer& transfer, const char* data, std::size_t bytes, std::size_t limit) {
  if (transfer.body.size() + bytes > limit) {
    transfer.too_large = true;
    return 0;  // aborts the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

// Chooses where a piece of the body goes. Without a reader it is collected under the request's
// limit; with one, a 2xx body is passed on unstored, and any other status is collected under
// text_reply_limit, so an error page never reaches the reader.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.reader == nullptr || !*transfer.reader) return keep_text(transfer, data, bytes, transfer.limit);
  long status = 0;
  // The status is known by now because the headers come before the body.
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) return keep_text(transfer, data, bytes, text_reply_limit);
  if (!(*transfer.reader)(std::string_view(data, bytes))) {
    transfer.stopped = true;
    return 0;
  }
  return bytes;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// libcurl delivers one complete header line per call. The full byte count is returned for ignored
// lines too, since any other value would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // From the first header line on, on_progress no longer applies the response start limit to this
  // hop.
  transfer.started = true;
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();  // a new response (after 100 Continue, say)
    return bytes;
  }
  const std::size_t colon = line.find(':');
  // The blank line that ends the headers has no colon and is skipped. At most 200 fields are kept;
  // later ones are dropped without failing the transfer.
  if (colon == std::string_view::npos || transfer.headers.size() >= 200) return bytes;
  transfer.headers.emplace_back(lower(std::string(trimmed(line.substr(0, colon)))),
                                std::string(trimmed(line.substr(colon + 1))));
  return bytes;
}

// Aborts once the response start limit passed with no response begun.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this only because configure turns CURLOPT_NOPROGRESS off. While nothing moves
  // the calls come about once a second, so the abort can fall slightly after the deadline.
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.started || std::chrono::steady_clock::now() < transfer.start_deadline) return 0;
  transfer.timed_out = true;
  return 1;
}

// Without an address check everything is allowed. A refusal is noted in the transfer because the
// codes libcurl reports afterwards do not identify it.
bool allowed(Transfer& transfer, const char* ip) {
  if (!transfer.options->address_allowed || transfer.options->address_allowed(ip)) return true;
  transfer.refused = true;
  return false;
}

// Before each connection: a refused address is never connected to.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = nullptr;
  if (address->family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
  if (address->family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
  // An address that is neither IPv4 nor IPv6 leaves raw null and gets no socket. As the check was
  // not asked, refused stays false and the error kind follows from libcurl's code.
  if (raw == nullptr || inet_ntop(address->family, raw, text, sizeof text) == nullptr || !allowed(transfer, text))
    return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype, address->protocol);
}

// Once a connection stands (a reused one too), before the request goes out.
int on_prerequest(void* user, char* primary_ip, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  // configure installs this even when no address check is set; allowed then lets each connection
  // through.
  return allowed(transfer, primary_ip) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// The flags are tested before the code. A body over the limit, for example, ends with libcurl's
// general write error, which the switch alone would report as transport.
HttpErrorKind kind_of(CURLcode code, const Transfer& transfer) {
  if (transfer.refused) return HttpErrorKind::refused;
  if (transfer.too_large) return HttpErrorKind::too_large;
  if (transfer.timed_out) return HttpErrorKind::timeout;
  if (transfer.stopped) return HttpErrorKind::cancelled;
  switch (code) {
    // libcurl gives this code for a scheme outside CURLOPT_PROTOCOLS_STR, so it counts as a
    // refusal like a failed address check.
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpErrorKind::refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpErrorKind::resolve;
    case CURLE_COULDNT_CONNECT: return HttpErrorKind::connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::timeout;
    case CURLE_PEER_FAILED_VERIFICATION: return HttpErrorKind::certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return HttpErrorKind::tls;
    case CURLE_TOO_MANY_REDIRECTS: return HttpErrorKind::too_many_redirects;
    default: return HttpErrorKind::transport;
  }
}

// Prefers this client's own words where libcurl's would only describe an aborted callback or
// write. detail must not be null; when it is empty, the code's standard text is used.
std::string text_of(HttpErrorKind kind, CURLcode code, const char* detail) {
  switch (kind) {
    case HttpErrorKind::refused:
      if (code != CURLE_UNSUPPORTED_PROTOCOL) return "refused: the address is not allowed";
      break;
    case HttpErrorKind::too_large: return "reply too large";
    case HttpErrorKind::cancelled: return "reply refused by its reader";
    default: break;
  }
  // Only on_progress aborts with this code under the timeout kind. libcurl's own timeouts arrive
  // as CURLE_OPERATION_TIMEDOUT and keep its message.
  if (kind == HttpErrorKind::timeout && code == CURLE_ABORTED_BY_CALLBACK) return "no response within the limit";
  return detail[0] != '\0' ? detail : curl_easy_strerror(code);
}

// Other 3xx codes are ordinary replies; 304, for instance, says the caller's copy is still current
// and names no new address.
bool is_redirect(long status) noexcept {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool scheme_allowed(const HttpsOptions& options, std::string_view url) {
  if (options.schemes == Schemes::https_only) return lower(std::string(url.substr(0, 8))) == "https://";
  return is_secure_or_loopback_url(url);
}

// Sets what every hop shares; false when a setting (the pin above all) cannot be made.
bool configure(CURL* easy, const HttpsOptions& options, Transfer& transfer) {
  bool ok = true;
  // The option is set before this lambda runs, so later settings are still attempted after a
  // failure, and one failure is enough to keep ok false.
  const auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  if (!options.user_agent.empty()) set(curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str()));
  if (options.timeout.count() > 0)
    set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count())));
  if (options.connect_timeout.count() > 0)
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, options.schemes == Schemes::https_only ? "https" : "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)));
  set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
  if (options.plain_http1) {
    set(curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L));
    set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  }
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  // A hook or a pin puts its own check in place of the chain's, which no
  // authority takes part in: the system's authorities, read and parsed for
  // each new connection, are not loaded for it.
  if (options.tls_context_hook || options.cert_pin) {
    set(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
    set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  }
  // The hook is tested first, so it wins when a pin is set too. Host name checking is turned off
  // in both branches, but VERIFYPEER stays on so that a rejection by the replacement check ends
  // the handshake.
  if (options.tls_context_hook) {
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &call_context_hook));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA,
                         const_cast<std::function<void(void*)>*>(&options.tls_context_hook)));
  } else if (options.cert_pin) {
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &install_pin));
    set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<CertPin*>(&*options.cert_pin)));
  } else {
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    // CURL_BLOB_NOCOPY makes libcurl read the PEM text in place. The local curl_blob may go, but
    // the bytes must last through the transfer, which the shared pointer in the options ensures.
    if (options.trust_pem) {
      curl_blob trust{const_cast<char*>(options.trust_pem->data()), options.trust_pem->size(), CURL_BLOB_NOCOPY};
      set(curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &trust));
    } else if (options.ca_file) {
      set(curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file->c_str()));
      set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
    }
  }
  // Without a check libcurl opens its own sockets and on_open_socket is not involved.
  if (options.address_allowed) {
    set(curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket));
    set(curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer));
  }
  set(curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &on_prerequest));
  set(curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));
  return ok;
}

// No lines give a null list, which send_hop uses to leave the option unset. curl_slist_append
// returns null on failure, so the head is replaced only by a real result; otherwise the nodes
// already added would be lost.
List string_list(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const auto& line : lines)
    if (curl_slist* grown = curl_slist_append(list, line.c_str()); grown != nullptr) list = grown;
  return List(list);
}

List header_list(const HttpRequest& request, const HttpsOptions& options, bool with_authorization) {
  curl_slist* list = nullptr;
  const auto add = [&](std::string_view line) {
    // curl_slist_append needs a terminated string, which a string_view does not promise.
    base::SecretString owned(line);
    if (curl_slist* grown = curl_slist_append(list, owned.c_str()); grown != nullptr) list = grown;
  };
  // To libcurl a name with nothing after the colon means "do not send this field". A request
  // header with an empty value works the same way.
  if (options.plain_http1) add("Expect:");  // libcurl's own defaults that no store wants
  bool has_content_type = false;
  for (const auto& header : request.headers) {
    // Names are compared in lower case, so "AUTHORIZATION" is held back as well.
    if (!with_authorization && lower(header.name) == "authorization") continue;
    if (lower(header.name) == "content-type") has_content_type = true;
    base::SecretString line(header.name);
    line.append(": ").append(header.value.view());
    add(line.view());
  }
  // Suppresses the form content type libcurl adds to a POST body, but only when the caller named
  // none, as this line would otherwise compete with the caller's.
  if (options.plain_http1 && !has_content_type) add("Content-Type:");
  return List(list);
}

// The form belongs to this easy handle and must outlive the transfer. Data is passed with its
// length, so parts may hold zero bytes.
std::unique_ptr<curl_mime, MimeDeleter> form_of(CURL* easy, const std::vector<FormPart>& parts) {
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(easy));
  for (const auto& form_part : parts) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, form_part.name.c_str());
    if (form_part.filename) curl_mime_filename(part, form_part.filename->c_str());
    if (form_part.content_type) curl_mime_type(part, form_part.content_type->c_str());
    curl_mime_data(part, form_part.data.data(), form_part.data.size());
  }
  return mime;
}

// A file that is missing or cannot be opened reads as an empty string, which system_roots_pem
// takes as a reason to try its next source.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Defined here so that the header needs no libcurl types. Open connections belong to the easy
// handle, so keeping a Handle is what keeps a connection for reuse.
struct HttpsClient::Handle {
  Easy easy;
};

// The parts of a request that redirects may change; the caller's HttpRequest stays untouched. The
// body is only a view, so the caller's bytes must remain valid until send returns.
struct HttpsClient::Hop {
  std::string method;
  std::string url;
  std::span<const std::uint8_t> body;
  bool with_body_parts = true;
  bool with_authorization = true;
};

// Stored names are in lower case, so the argument must be too. The first of several equal fields
// wins, and the view points into this reply, so it must not outlive it.
std::optional<std::string_view> HttpReply::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return std::nullopt;
}

std::string system_roots_pem() {
  init_curl_once();
  Easy probe(curl_easy_init());
  char* path = nullptr;
  // The path belongs to the probe handle: it is not freed here and is read while the probe still
  // exists. A null path or an empty file leads to the fallback below, whose result may be empty
  // too.
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) {
    auto pem = read_file(path);
    if (!pem.empty()) return pem;
  }
  return read_file("/etc/ssl/certs/ca-certificates.crt");
}

HttpsClient::HttpsClient(HttpsOptions options) : options_(std::move(options)) { init_curl_once(); }

// Placed here because destroying the idle handles needs the complete Handle type, which the header
// only declares.
HttpsClient::~HttpsClient() = default;

std::unique_ptr<HttpsClient::Handle> HttpsClient::take_handle() const {
  {
    const std::lock_guard lock(idle_mutex_);
    if (!idle_.empty()) {
      // The handle returned last goes out first, as its connection has had the least time to be
      // closed by the server.
      auto handle = std::move(idle_.back());
      idle_.pop_back();
      // The reset clears the options and callback pointers of the previous request but keeps open
      // connections and cached name lookups.
      curl_easy_reset(handle->easy.get());
      return handle;
    }
  }
  auto handle = std::make_unique<Handle>();
  handle->easy.reset(curl_easy_init());
  if (handle->easy == nullptr) return nullptr;
  return handle;
}

void HttpsClient::give_back(std::unique_ptr<Handle> handle) const {
  const std::lock_guard lock(idle_mutex_);
  // When the list is full the handle is destroyed and its connections close. With idle_connections
  // at 1, three simultaneous sends use three handles and one is kept; at 0 nothing is reused.
  if (idle_.size() < options_.idle_connections) idle_.push_back(std::move(handle));
}

std::optional<std::int64_t> HttpsClient::last_server_date_ms() const noexcept {
  const std::int64_t date = server_date_ms_.load(std::memory_order_relaxed);
  // The marker is the lowest 64-bit value because zero is a real time, the start of 1970.
  if (date == no_server_date) return std::nullopt;
  return date;
}

void HttpsClient::note_server_date(const std::vector<std::pair<std::string, std::string>>& headers) const noexcept {
  for (const auto& [name, value] : headers) {
    if (name != "date") continue;
    // "Thu, 01 Jan 1970 00:01:00 GMT" gives 60 seconds, stored as 60000. Text that cannot be
    // parsed gives -1 and leaves the earlier date in place.
    const time_t seconds = curl_getdate(value.c_str(), nullptr);
    if (seconds == -1) return;
    server_date_ms_.store(static_cast<std::int64_t>(seconds) * 1000, std::memory_order_relaxed);
    return;
  }
}

// Runs one request without following its redirect. When the response points elsewhere, next
// receives the target already resolved to a full address, and send decides what to do with it.
HttpResult HttpsClient::send_hop(const HttpRequest& request, const Hop& hop, std::optional<std::string>& next) const {
  auto handle = take_handle();
  if (!handle) return std::unexpected(failure(HttpErrorKind::setup, "cannot start an HTTP transfer"));
  CURL* easy = handle->easy.get();
  Transfer transfer{.easy = easy, .options = &options_, .reader = &request.body_reader};
  // No limit becomes the largest size, which the comparison in keep_text cannot exceed.
  transfer.limit = request.reply_limit.value_or(std::numeric_limits<std::size_t>::max());
  if (options_.response_start_limit.count() > 0)
    transfer.start_deadline = std::chrono::steady_clock::now() + options_.response_start_limit;
  // On failure the handle is destroyed instead of returned, and nothing has been sent.
  if (!configure(easy, options_, transfer))
    return std::unexpected(failure(HttpErrorKind::setup, "TLS settings cannot be made"));
  const List headers = header_list(request, options_, hop.with_authorization);
  const List connect_to = string_list(options_.connect_to);
  const List resolve = string_list(options_.resolve);
  std::unique_ptr<curl_mime, MimeDeleter> form;
  // libcurl writes here during the transfer. Starting with zeros lets text_of tell that no message
  // was written.
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  if (connect_to) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to.get());
  if (resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve.get());
  // The order decides the method: HEAD ignores any body, a form goes out as a POST whatever the
  // method says, and a GET that carries a body falls through to the last branch, where its name is
  // restored.
  if (hop.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (!request.form.empty() && hop.with_body_parts) {
    form = form_of(easy, request.form);
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, form.get());
  } else if (hop.method == "GET" && hop.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    // The size is given explicitly because the body may contain zero bytes. libcurl does not copy
    // the data, so it has to stay valid until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    // An empty span may have a null pointer, and with null libcurl would ask a read callback for
    // the body; the empty literal keeps it a body of zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                     hop.body.empty() ? static_cast<const void*>("") : static_cast<const void*>(hop.body.data()));
    if (hop.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  const CURLcode code = curl_easy_perform(easy);
  HttpReply reply;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  long os_errno = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
  // This string and the effective address below belong to the handle, so both are copied before
  // give_back lets another thread reuse or destroy it.
  char* location = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
    next = std::string(location);
  char* effective = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr)
    reply.final_url = effective;
  // Detach what lives on this stack before the handle waits for its next use.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy, CURLOPT_CONNECT_TO, nullptr);
  curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(easy, CURLOPT_MIMEPOST, nullptr);
  give_back(std::move(handle));

  // Any completed response counts, a 500 as well as a 200; a transfer that broke off does not
  // change the date.
  if (code == CURLE_OK) note_server_date(transfer.headers);
  // A refusal fails the hop even if libcurl reports success. Any partial body is dropped with the
  // transfer.
  if (code != CURLE_OK || transfer.refused) {
    const HttpErrorKind kind = kind_of(code, transfer);
    return std::unexpected(HttpError{kind, 0, {}, text_of(kind, code, error_text), os_errno});
  }
  reply.body = std::move(transfer.body);
  reply.headers = std::move(transfer.headers);
  return reply;
}

// Repeats hops until a reply is not a redirect to follow, a limit is reached or a hop fails. The
// scheme is checked at the top of the loop, so redirect targets are tested as strictly as the
// first address.
HttpResult HttpsClient::send(const HttpRequest& request) const {
  Hop hop{request.method, request.url, request.body, true, true};
  const auto first_origin = origin_of(request.url);
  for (int redirects = 0;; ++redirects) {
    if (!scheme_allowed(options_, hop.url))
      return std::unexpected(
          failure(HttpErrorKind::refused, options_.schemes == Schemes::https_only
                                              ? "refused: https required"
                                              : "refused: https required (http only to this machine)"));
    std::optional<std::string> next;
    auto reply = send_hop(request, hop, next);
    if (!reply) return reply;
    if (is_redirect(reply->status) && next && options_.max_redirects > 0) {
      // With max_redirects at 5, five redirects are followed; if the sixth request is answered
      // with another one, the call fails.
      if (redirects == options_.max_redirects)
        return std::unexpected(failure(HttpErrorKind::too_many_redirects, "too many redirects"));
      // The comparison is with the first origin, and the flag is never set back: after going from
      // A to B and back to A, the credential is still withheld.
      if (origin_of(*next) != first_origin) hop.with_authorization = false;
      // A POST answered with 301, 302 or 303 goes on as a GET without its body. A PUT changes only
      // on 303, and 307 and 308 repeat method and body unchanged.
      const bool to_get = (reply->status == 303 && hop.method != "HEAD") ||
                          ((reply->status == 301 || reply->status == 302) && hop.method == "POST");
      if (to_get) {
        hop.method = "GET";
        hop.body = {};
        hop.with_body_parts = false;
      }
      hop.url = std::move(*next);
      continue;
    }
    // Reached with a redirect only when following is off, so the caller gets the target along with
    // the 3xx reply.
    if (is_redirect(reply->status) && next) reply->redirect_url = std::move(*next);
    // The reply's body moves into the error, so a caller can still read the server's explanation;
    // headers and final address are not carried over.
    if (options_.status_is_error && reply->status >= 400) {
      const long status = reply->status;
      return std::unexpected(
          HttpError{HttpErrorKind::status, status, std::move(reply->body), fmt::format("HTTP {}", status), 0});
    }
    return reply;
  }
}

}  // namespace platform::net
