// The one HTTPS client of every component, on libcurl: the stores and the
// OAuth sign-in, the relay, the breach range service, the UI's services and
// the captcha, the site icons and the change-password probe all send
// through here, so trust, pinning, limits, redirects and proxies are decided
// in one place. Blocking: a caller that must not wait runs it on a worker.
//
// Always: certificates verified (a pin or a caller's check replaces the
// chain check, never nothing), TLS 1.2 at least, no netrc, proxies as the
// environment names them (libcurl's https_proxy, all_proxy, no_proxy).
// Redirects are followed hop by hop by this client, each hop held to the
// scheme rule, with no Authorization sent to another origin.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret.hpp"

namespace platform::net {

inline constexpr std::size_t text_reply_limit = 10 * 1024 * 1024;

// SHA-256 of the DER form of the server's end-entity certificate.
using CertPin = std::array<std::uint8_t, 32>;

// Which addresses a request (and each redirect hop) may name.
enum class Schemes : std::uint8_t {
  https_or_loopback_http,  // http only to localhost, 127.0.0.1 or [::1] (stand-ins)
  https_only,
};

// What each user sets (whole request / connect / response start, redirects,
// trust, reply cap):
//   cloud stores, OAuth  30-60 s / 30 s / -,   5 hops,  CA file or pin or a
//                        caller's check, 10 MiB text (HTTP/1.1, plain)
//   relay                15 s or 40 s / - / -, none,  CA file, 1 MiB
//   breach ranges        15 s / 5 s / -,       none,  CA file, 1 MiB
//   UI services, captcha total or none / 15 s / 15 s, none, PEM bundle, 1 MiB
//   feedback             none / 60 s / 60 s,   none,  PEM bundle, 1 MiB
//   site icons           6 s / 3 s / 3 s,      10 hops https only, PEM bundle,
//                        2 MiB, public addresses only
//   change-password      none / 4 s / 4 s,     3 hops https only, PEM bundle,
//                        HEAD, internal addresses only for an internal host
struct HttpsOptions {
  std::string user_agent;  // empty: none sent
  Schemes schemes = Schemes::https_or_loopback_http;
  // The whole request, connecting to the body's end; zero: none.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // To a standing connection; zero: libcurl's own.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // To the first byte of each response (after connecting); zero: none.
  std::chrono::milliseconds response_start_limit{0};
  // Redirect hops followed; zero: a redirect is the answer (a reply with
  // its status and redirect_url).
  int max_redirects = 5;
  // A status of 400 or more fails with HttpErrorKind::status (status and
  // body kept); false: it is an ordinary reply.
  bool status_is_error = true;
  // HTTP/1.1 only, with libcurl's "Expect:" and default Content-Type left
  // out (the stores sign exactly what they send).
  bool plain_http1 = false;
  std::size_t idle_connections = 1;

  // Trust: a pin replaces the chain, name and validity checks; a caller's
  // check (given each new SSL_CTX*) replaces them and the pin; otherwise
  // the chain is checked against `trust_pem` when set, else `ca_file` when
  // set, else the system's roots.
  std::optional<CertPin> cert_pin;
  std::function<void(void* ssl_context)> tls_context_hook;
  std::shared_ptr<const std::string> trust_pem;
  std::optional<std::string> ca_file;

  // Asked for every address before a connection to it and again once it
  // stands (each redirect hop too); false refuses it (HttpErrorKind::refused).
  std::function<bool(std::string_view ip)> address_allowed;
  // "host:port:connect-to-host:connect-to-port" and "host:port:address"
  // lines (libcurl's CONNECT_TO and RESOLVE), for tests' names.
  std::vector<std::string> connect_to;
  std::vector<std::string> resolve;
};

struct HttpHeader {
  std::string name;
  base::SecretString value;  // may be a credential; empty drops a field libcurl adds
};

// One part of a multipart/form-data body.
struct FormPart {
  std::string name{};
  std::string data{};
  std::optional<std::string> filename{};
  std::optional<std::string> content_type{};
};

struct HttpRequest {
  std::string method = "GET";  // "HEAD" asks for no body
  std::string url{};
  std::vector<HttpHeader> headers{};
  std::span<const std::uint8_t> body{};
  // Set: the body is multipart/form-data of these parts (method POST).
  std::vector<FormPart> form{};
  // None reads the body whole (downloads); past the limit: too_large.
  std::optional<std::size_t> reply_limit = text_reply_limit;
  // Set: the body of a success reply (2xx) goes here piece by piece, not
  // into HttpReply::body, and the reply limit does not apply; false stops
  // the transfer (HttpErrorKind::cancelled). Other replies are kept as text.
  std::function<bool(std::string_view)> body_reader{};
};

struct HttpReply {
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, last response only
  std::string final_url;
  std::string redirect_url;  // where a redirect that was not followed points, resolved

  std::optional<std::string_view> header(std::string_view lower_name) const;
};

enum class HttpErrorKind : std::uint8_t {
  refused,             // the address's scheme, or an address check, refused it
  setup,               // a transfer or a TLS setting could not be made
  resolve,             // the host's name did not resolve
  connect,             // no connection (refused, unreachable)
  certificate,         // the server's certificate (chain, name or pin) was rejected
  tls,                 // the TLS handshake failed otherwise
  timeout,             // a limit ran out
  too_large,           // the body passed the reply limit
  cancelled,           // the body reader stopped the transfer
  too_many_redirects,  // more hops than max_redirects
  status,              // a status of 400 or more (status_is_error)
  transport,           // any other transfer failure
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::transport;
  long status = 0;   // kind status only
  std::string body;  // kind status only
  std::string text;  // for a log line: libcurl's words, or the status
  long os_errno = 0;

  bool is_transport() const noexcept { return kind != HttpErrorKind::status; }
};

using HttpResult = std::expected<HttpReply, HttpError>;

class HttpsClient {
 public:
  explicit HttpsClient(HttpsOptions options);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Safe from several threads at once; idle connections are reused.
  HttpResult send(const HttpRequest& request) const;

  const HttpsOptions& settings() const noexcept { return options_; }

  // The server's clock: the Date header of the latest response that carried
  // one, as Unix milliseconds (whole seconds); none before such a response.
  std::optional<std::int64_t> last_server_date_ms() const noexcept;

 private:
  struct Handle;
  struct Hop;
  std::unique_ptr<Handle> take_handle() const;
  void give_back(std::unique_ptr<Handle> handle) const;
  HttpResult send_hop(const HttpRequest& request, const Hop& hop, std::optional<std::string>& next) const;
  void note_server_date(const std::vector<std::pair<std::string, std::string>>& headers) const noexcept;

  HttpsOptions options_;
  mutable std::mutex idle_mutex_;
  mutable std::vector<std::unique_ptr<Handle>> idle_;
  static constexpr std::int64_t no_server_date = std::numeric_limits<std::int64_t>::min();
  mutable std::atomic<std::int64_t> server_date_ms_{no_server_date};
};

// The system's trusted roots as PEM (libcurl's bundle, else Debian's).
std::string system_roots_pem();

}  // namespace platform::net
