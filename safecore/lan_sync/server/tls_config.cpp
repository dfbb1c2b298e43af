/*
 * Applies the settings to the caller's context one by one and stops at the first call OpenSSL
 * refuses; settings made before that stay on the context.
 */
#include "safecore/lan_sync/server/tls_config.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <array>
#include <memory>

namespace safecore::lan_sync::server {

namespace tls_config_detail {

// Reports the oldest queued error and drops the rest, so none of them is left for a later call on
// this thread.
std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

}  // namespace tls_config_detail

std::expected<void, std::string> configure_tls_server(SSL_CTX* context, std::span<const std::uint8_t> cert_der,
                                                      std::span<const std::uint8_t> key_der) {
  const auto refused = [] { return std::unexpected(tls_config_detail::openssl_error_text()); };
  // An error left in the thread's queue by earlier work would otherwise be reported as the cause
  // of a refusal here.
  ERR_clear_error();
  // A maximum of 0 means the highest version the library supports.
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 || SSL_CTX_set_max_proto_version(context, 0) != 1)
    return refused();
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
  if (SSL_CTX_use_certificate_ASN1(context, static_cast<int>(cert_der.size()), cert_der.data()) != 1) return refused();
  // d2i_AutoPrivateKey advances the pointer it is given, so it gets a copy.
  const unsigned char* cursor = key_der.data();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(key_der.size())), EVP_PKEY_free);
  if (!key) return refused();
  // The context takes its own reference to the key, so freeing ours on return is correct.
  if (SSL_CTX_use_PrivateKey(context, key.get()) != 1) return refused();
  if (SSL_CTX_check_private_key(context) != 1) return refused();
  return {};
}

}  // namespace safecore::lan_sync::server
