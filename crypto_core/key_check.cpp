/*
 * Hashes a fixed label and then the key with SHA-256 and returns the first half of the digest as
 * hex text.
 */
#include "crypto_core/key_check.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <span>

#include "base/encoding.hpp"
#include "crypto_core/labels.hpp"

namespace crypto_core {

std::string shared_vault_key_check(const base::SecretKey32& key) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // The chain stops at the first step that fails, so a null context is never used, and the context
  // is freed on either outcome before the result is judged.
  const bool done =
      context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
      EVP_DigestUpdate(context, labels::shared_vault_key_check.data(), labels::shared_vault_key_check.size()) == 1 &&
      EVP_DigestUpdate(context, key.data(), key.size()) == 1 &&
      EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
  EVP_MD_CTX_free(context);
  // SHA-256 over a few bytes fails only when the library itself is broken.
  if (!done || length != 32) std::abort();
  return base::hex_encode(std::span<const std::uint8_t>(digest.data(), 16));
}

}  // namespace crypto_core
