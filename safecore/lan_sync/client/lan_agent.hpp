// The HTTPS agents of the LAN client: one that trusts exactly the
// certificate pinned at pairing, one that trusts the certificate whose
// fingerprint an announcement carried. Neither looks at names, issuers or
// dates; both verify the handshake with the accepted certificate's key.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "safecore/net/http_agent.hpp"

namespace safecore::lan_sync::client {

inline constexpr int lan_timeout_seconds = 15;
inline constexpr std::size_t lan_idle_connections = 8;

// Trusts only this certificate (DER); every request within `timeout_seconds`.
std::unique_ptr<net::HttpAgent> tls_client_config(std::span<const std::uint8_t> certificate_der, int timeout_seconds);

// Trusts the certificate whose SHA-256 is these 64 lower-case hex digits.
std::unique_ptr<net::HttpAgent> fingerprint_agent(std::string fingerprint);

// "https://<host>:<port>", the host as given.
std::string lan_base_url(std::string_view host, std::uint16_t port);

}  // namespace safecore::lan_sync::client
