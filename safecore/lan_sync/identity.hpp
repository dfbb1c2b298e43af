// The LAN server's lasting identity: a self-signed P-256 certificate and its
// key in two PEM files of the state directory, their DER forms, the TLS
// server context built from them and the two text forms of the certificate
// that peers receive (Base64 of the DER and its SHA-256 fingerprint).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/ffi_error.hpp"

typedef struct ssl_ctx_st SSL_CTX;

namespace safecore::lan_sync {

inline constexpr std::string_view cert_file_name = "lan-server.cert.pem";
inline constexpr std::string_view key_file_name = "lan-server.key.pem";
inline constexpr std::string_view lan_subject_name = "orbalen-lan";

struct IdentityPem {
  std::string cert_pem;
  base::SecretString key_pem;
};

// Reads both PEM files when both are readable UTF-8 text (nothing checked);
// otherwise makes a new identity and writes it (the folder 0700, the key
// file 0600, each file replaced atomically).
std::expected<IdentityPem, FfiError> load_or_create_identity(const std::filesystem::path& state_dir);

// The Base64 body of a one-block PEM text (LF or CRLF), strictly decoded.
std::optional<base::SecretBytes> parse_pem(std::string_view pem);

struct SslContextFree {
  void operator()(SSL_CTX* context) const noexcept;
};
using SslContext = std::unique_ptr<SSL_CTX, SslContextFree>;

// TLS 1.2 and 1.3 with the library's default suites and groups, one
// certificate, no client certificate and no ALPN. Errors are Internal
// "lan-sync tls: ...".
std::expected<SslContext, FfiError> tls_server_context(std::span<const std::uint8_t> cert_der,
                                                       std::span<const std::uint8_t> key_der);

// 64 lower-case hexadecimal digits of the SHA-256 of `bytes`.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace safecore::lan_sync
