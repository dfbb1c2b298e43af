// The network side of the LAN server: TLS on every accepted connection,
// HTTP/1.1 with persistent connections, each request turned into a
// LanRequest and answered by the handlers given. No body is read before its
// request is authorised, connections are capped and every phase of a
// connection (handshake, head, body, idle) has a time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "safecore/lan_sync/server/messages.hpp"

namespace safecore::lan_sync::server {

struct ConnectionLimits {
  std::chrono::milliseconds handshake{10'000};
  std::chrono::milliseconds head{10'000};
  std::chrono::milliseconds body{120'000};
  std::chrono::milliseconds idle{30'000};
  std::size_t max_head_bytes = 417'792;
  std::size_t max_connections = 32;
  std::size_t max_body = 268'435'456;
  std::size_t max_pairing_body = 65'536;
};

struct RequestHandlers {
  // Whether a bearer token belongs to a paired device (asked before a body is read).
  std::function<bool(std::string_view token)> token_known;
  // The answer to one request; never throws.
  std::function<LanResponse(const LanRequest& request)> answer;
};

// The TLS identity in DER form, applied to the listener's own context.
struct TlsIdentity {
  std::span<const std::uint8_t> cert_der;
  std::span<const std::uint8_t> key_der;
};

class HttpsListener {
 public:
  struct Impl;

  // Binds 0.0.0.0 at `port` (0: a port the system chooses). The error is the
  // system's text.
  static std::expected<std::unique_ptr<HttpsListener>, std::string> bind(std::uint16_t port, TlsIdentity identity,
                                                                         RequestHandlers handlers,
                                                                         ConnectionLimits limits = {});
  // Stops accepting, drops every open connection and joins every thread.
  ~HttpsListener();
  HttpsListener(const HttpsListener&) = delete;
  HttpsListener& operator=(const HttpsListener&) = delete;

  std::uint16_t port() const noexcept;
  // Starts the thread "lan-sync-server" that accepts connections; its
  // workers are named "lan-sync-worker".
  std::expected<void, std::string> start();

 private:
  explicit HttpsListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace safecore::lan_sync::server
