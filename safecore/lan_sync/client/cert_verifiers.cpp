/*
 * Puts a verifier's own answer in place of OpenSSL's chain check. install registers a callback
 * with the verifier as its argument; at a handshake the callback encodes the peer's leaf
 * certificate as DER and hands it to accepts, which compares either all its bytes or the text of
 * its digest.
 */
#include "safecore/lan_sync/client/cert_verifiers.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <array>
#include <string_view>

#include "base/encoding.hpp"

namespace safecore::lan_sync::client {

namespace {

// Lengths first, then every byte without stopping at the first difference.
bool equal_in_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

std::span<const std::uint8_t> fingerprint_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int verify_lan_server_certificate(X509_STORE_CTX* store, void* arg) {
  const auto& verifier = *static_cast<const ServerCertVerifier*>(arg);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself. No leaf or a size that is not
  // positive counts as a refusal.
  const int size = leaf == nullptr ? -1 : i2d_X509(leaf, &der);
  const bool accepted = size > 0 && verifier.accepts({der, static_cast<std::size_t>(size)});
  // Freed on both outcomes, once accepts is done with the bytes; null is allowed here.
  OPENSSL_free(der);
  if (!accepted) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return 1;
}

}  // namespace

void ServerCertVerifier::install(SSL_CTX* context) const {
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context, &verify_lan_server_certificate, const_cast<ServerCertVerifier*>(this));
}

bool PinnedCertVerifier::accepts(std::span<const std::uint8_t> leaf_der) const {
  return equal_in_constant_time(leaf_der, der_);
}

bool FingerprintVerifier::accepts(std::span<const std::uint8_t> leaf_der) const {
  const std::string digest = sha256_hex(leaf_der);
  // The comparison is of text, so a fingerprint with upper-case digits would never match.
  return equal_in_constant_time(fingerprint_bytes(digest), fingerprint_bytes(fingerprint_));
}

}  // namespace safecore::lan_sync::client
