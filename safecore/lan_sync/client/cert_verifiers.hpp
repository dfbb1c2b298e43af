// Server-certificate checks of the LAN client: a paired computer's
// self-signed certificate is trusted by itself alone, never through a
// certificate authority. The check replaces OpenSSL's chain verification
// (so intermediates, the server name and the validity period are not looked
// at); OpenSSL still verifies the handshake signature against the accepted
// certificate's key, for TLS 1.2 and 1.3 alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "safecore/lan_sync/identity.hpp"

typedef struct ssl_ctx_st SSL_CTX;

namespace safecore::lan_sync::client {

class ServerCertVerifier {
 public:
  virtual ~ServerCertVerifier() = default;

  // Whether the end-entity certificate (DER) is the one expected.
  virtual bool accepts(std::span<const std::uint8_t> leaf_der) const = 0;

  // Makes every handshake of `context` ask this verifier; a refused
  // certificate fails the handshake with a certificate error. Peer
  // verification is switched on. The verifier must outlive the context.
  void install(SSL_CTX* context) const;
};

// Accepts exactly this certificate, byte for byte.
class PinnedCertVerifier final : public ServerCertVerifier {
 public:
  explicit PinnedCertVerifier(std::vector<std::uint8_t> certificate_der) : der_(std::move(certificate_der)) {}
  bool accepts(std::span<const std::uint8_t> leaf_der) const override;

 private:
  std::vector<std::uint8_t> der_;
};

// Accepts the certificate whose SHA-256 of the DER, as 64 lower-case hex
// digits, is exactly this text (as an mDNS advertisement carries it).
class FingerprintVerifier final : public ServerCertVerifier {
 public:
  explicit FingerprintVerifier(std::string fingerprint) : fingerprint_(std::move(fingerprint)) {}
  bool accepts(std::span<const std::uint8_t> leaf_der) const override;

 private:
  std::string fingerprint_;
};

using lan_sync::sha256_hex;

}  // namespace safecore::lan_sync::client
