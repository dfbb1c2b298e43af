// The cloud stores' and the OAuth sign-in's view of the one HTTPS client
// (platform/net): https only (http to this machine for stand-ins), TLS 1.2
// at least, HTTP/1.1, at most five redirects checked hop by hop, no
// Authorization sent to another host after a redirect, text replies capped,
// and an optional certificate pin that replaces the chain check.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/net/https_client.hpp"
#include "platform/net/url.hpp"

namespace safecore::net {

using platform::net::CertPin;
using platform::net::HttpError;
using platform::net::HttpErrorKind;
using platform::net::HttpHeader;
using platform::net::HttpReply;
using platform::net::HttpRequest;
using platform::net::HttpResult;
using platform::net::is_loopback_url;
using platform::net::is_secure_or_loopback_url;
using platform::net::text_reply_limit;
using platform::net::url_has_credentials;
using HttpAgent = platform::net::HttpsClient;

inline constexpr int max_redirects = 5;

// The stores sign exactly what they send: HTTP/1.1 without libcurl's own
// "Expect:" and default Content-Type.
struct AgentSettings : platform::net::HttpsOptions {
  AgentSettings() {
    plain_http1 = true;
    max_redirects = net::max_redirects;
  }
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

}  // namespace safecore::net
