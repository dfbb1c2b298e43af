/*
 * Encrypts one 32-byte key under another and gets it back, with both steps bound to the same
 * associated data. wrap_key puts the nonce it drew into the WrappedKey beside the ciphertext, so
 * unwrap_key needs only the wrapping key, that record and an identical aad.
 */
#include "crypto_core/wrap.hpp"

#include "crypto_core/aes_gcm_siv.hpp"
#include "crypto_core/random.hpp"

namespace crypto_core {

namespace {
constexpr std::uint64_t max_wrapped_ciphertext = aes_gcm_siv::max_plaintext + 32;
}

std::expected<WrappedKey, CryptoError> wrap_key(const base::SecretKey32& wrapping_key,
                                                const base::SecretKey32& key_to_wrap,
                                                std::span<const std::uint8_t> aad) {
  auto nonce = random_array<aes_gcm_siv::nonce_size>();
  // A failed draw keeps its own error; the failures after it are reported as Encrypt.
  if (!nonce) return std::unexpected(nonce.error());
  if (aad.size() > aes_gcm_siv::max_aad) return std::unexpected(CryptoError(CryptoError::Kind::Encrypt));
  auto sealed = aes_gcm_siv::seal(wrapping_key.bytes(), *nonce, key_to_wrap.bytes(), aad);
  if (!sealed) return std::unexpected(CryptoError(CryptoError::Kind::Encrypt));
  return WrappedKey{*nonce, std::move(*sealed)};
}

std::expected<base::SecretKey32, CryptoError> unwrap_key(const base::SecretKey32& wrapping_key,
                                                         const WrappedKey& wrapped, std::span<const std::uint8_t> aad) {
  const CryptoError unwrap_failed(CryptoError::Kind::Decrypt);
  // A ciphertext shorter than a tag cannot be authentic. These refusals give the same error as a
  // failed open, so the caller cannot tell them apart.
  if (wrapped.ciphertext.size() < aes_gcm_siv::tag_size || wrapped.ciphertext.size() > max_wrapped_ciphertext ||
      aad.size() > aes_gcm_siv::max_aad) {
    return std::unexpected(unwrap_failed);
  }
  auto opened = aes_gcm_siv::open(wrapping_key.bytes(), wrapped.nonce, wrapped.ciphertext, aad);
  if (!opened) return std::unexpected(unwrap_failed);
  // The length test comes after authentication on purpose: only the holder
  // of the right key can learn that a wrap holds something else.
  if (opened->size() != base::SecretKey32::size_bytes) {
    return std::unexpected(CryptoError::invalid_argument("symmetric key must be 32 bytes"));
  }
  // The fixed-size span needs 32 bytes to be there, which the test above has settled.
  return base::SecretKey32(std::span<const std::uint8_t, 32>(opened->data(), 32));
}

}  // namespace crypto_core
