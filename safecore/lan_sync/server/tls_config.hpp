// The TLS settings of the LAN server's context: TLS 1.2 and 1.3, the one
// certificate and its PKCS#8 key (checked to fit), no client certificate,
// no ALPN (the server speaks HTTP/1.1 only).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace safecore::lan_sync::server {

// The error is OpenSSL's text.
std::expected<void, std::string> configure_tls_server(SSL_CTX* context, std::span<const std::uint8_t> cert_der,
                                                      std::span<const std::uint8_t> key_der);

}  // namespace safecore::lan_sync::server
