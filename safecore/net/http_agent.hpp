// The one blocking HTTP client of the cloud stores and the OAuth sign-in, on
// libcurl: https only (http to this machine for stand-ins), TLS 1.2 at least,
// ALPN http/1.1, at most five redirects checked hop by hop, no Authorization
// sent to another host after a redirect, text replies capped, and an optional
// certificate pin that replaces the chain check.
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

namespace safecore::net {

inline constexpr std::size_t text_reply_limit = 10 * 1024 * 1024;
inline constexpr int max_redirects = 5;

// SHA-256 of the DER form of the server's end-entity certificate.
using CertPin = std::array<std::uint8_t, 32>;

struct AgentSettings {
  std::string user_agent;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};  // the whole request
  std::size_t idle_connections = 1;
  std::optional<CertPin> cert_pin;
  // A trust anchor file used instead of the system's (tests, private CAs).
  std::optional<std::string> ca_file;
  // A server check of the caller's own, given each new TLS context (an
  // SSL_CTX*) in place of the chain and name checks and the pin.
  std::function<void(void* ssl_context)> tls_context_hook;
};

struct HttpHeader {
  std::string name;
  base::SecretString value;  // may be a credential
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::span<const std::uint8_t> body{};
  // None reads the body whole (downloads); text replies keep the cap.
  std::optional<std::size_t> reply_limit = text_reply_limit;
  // Set: the body of a success reply (2xx) goes here piece by piece as it
  // arrives, not into HttpReply::body, and the reply limit does not apply;
  // the reader returns false to stop the transfer, which then fails as a
  // transport failure (the reader knows why). Other replies are kept as text.
  std::function<bool(std::string_view)> body_reader;
};

struct HttpReply {
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, last response only

  std::optional<std::string_view> header(std::string_view lower_name) const;
};

// A status of 400 or more (status and body kept), or a transport failure
// before a status arrived (status 0).
struct HttpError {
  long status = 0;
  std::string body;
  std::string text;

  bool is_transport() const noexcept { return status == 0; }
};

using HttpResult = std::expected<HttpReply, HttpError>;

class HttpAgent {
 public:
  explicit HttpAgent(AgentSettings settings);
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  // Safe from several threads at once; idle connections are reused.
  HttpResult send(const HttpRequest& request) const;

  const AgentSettings& settings() const noexcept { return settings_; }

  // The server's clock: the Date header of the latest response that carried
  // one, as Unix milliseconds (whole seconds); none before such a response.
  std::optional<std::int64_t> last_server_date_ms() const noexcept;

 private:
  void note_server_date(const std::vector<std::pair<std::string, std::string>>& headers) const noexcept;

  struct Handle;
  std::unique_ptr<Handle> take_handle() const;
  void give_back(std::unique_ptr<Handle> handle) const;

  AgentSettings settings_;
  mutable std::mutex idle_mutex_;
  mutable std::vector<std::unique_ptr<Handle>> idle_;
  static constexpr std::int64_t no_server_date = std::numeric_limits<std::int64_t>::min();
  mutable std::atomic<std::int64_t> server_date_ms_{no_server_date};
};

// A store's agent, built by its first request and then read without a lock.
class LazyAgent {
 public:
  template <class MakeSettings>
  const HttpAgent& get(MakeSettings&& make) const {
    std::call_once(once_, [&] {
      agent_ = std::make_unique<HttpAgent>(make());
      made_.store(agent_.get(), std::memory_order_release);
    });
    return *agent_;
  }
  // The server's clock as the agent last saw it; none before a first request.
  std::optional<std::int64_t> last_server_date_ms() const noexcept {
    const HttpAgent* agent = made_.load(std::memory_order_acquire);
    return agent != nullptr ? agent->last_server_date_ms() : std::nullopt;
  }

 private:
  mutable std::once_flag once_;
  mutable std::unique_ptr<HttpAgent> agent_;
  mutable std::atomic<const HttpAgent*> made_{nullptr};
};

// True for "localhost", "127.0.0.1" and "[::1]" hosts of an http(s) URL.
bool is_loopback_url(std::string_view url);
// https anywhere, http only to this machine.
bool is_secure_or_loopback_url(std::string_view url);
// Whether the URL carries a user name or a password (user:password@host).
bool url_has_credentials(std::string_view url);

}  // namespace safecore::net
