#include "crypto_core/xchacha.hpp"

#include <sodium.h>

#include "crypto_core/random.hpp"
#include "crypto_core/sodium_init.hpp"

namespace crypto_core {

static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == xchacha_nonce_size);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == xchacha_tag_size);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == base::SecretKey32::size_bytes);

std::optional<std::vector<std::uint8_t>> xchacha_seal(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                                      std::span<const std::uint8_t> plaintext,
                                                      std::span<const std::uint8_t> aad) {
  // libsodium accepts longer inputs than the 32-bit block counter can cover
  // safely; the bound is held here.
  if (plaintext.size() >= xchacha_plaintext_limit || !detail::sodium_ready()) return std::nullopt;
  std::vector<std::uint8_t> out(plaintext.size() + xchacha_tag_size);
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &written, plaintext.data(), plaintext.size(), aad.data(),
                                                 aad.size(), nullptr, nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<base::SecretBytes> xchacha_open(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                              std::span<const std::uint8_t> ciphertext,
                                              std::span<const std::uint8_t> aad) {
  if (ciphertext.size() < xchacha_tag_size || !detail::sodium_ready()) return std::nullopt;
  base::SecretBytes out(ciphertext.size() - xchacha_tag_size);
  unsigned long long written = 0;
  // libsodium verifies the tag in constant time before it decrypts.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &written, nullptr, ciphertext.data(), ciphertext.size(),
                                                 aad.data(), aad.size(), nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::expected<SealedBlob, CryptoError> seal_blob(const base::SecretKey32& key, std::span<const std::uint8_t> plaintext,
                                                 std::span<const std::uint8_t> aad) {
  auto nonce = random_array<xchacha_nonce_size>();
  if (!nonce) return std::unexpected(nonce.error());
  auto ciphertext = xchacha_seal(key, *nonce, plaintext, aad);
  if (!ciphertext) return std::unexpected(CryptoError(CryptoError::Kind::Encrypt));
  return SealedBlob{*nonce, std::move(*ciphertext)};
}

std::expected<base::SecretBytes, CryptoError> open_blob(const base::SecretKey32& key, const SealedBlob& sealed,
                                                        std::span<const std::uint8_t> aad) {
  auto plaintext = xchacha_open(key, sealed.nonce, sealed.ciphertext, aad);
  if (!plaintext) return std::unexpected(CryptoError(CryptoError::Kind::Decrypt));
  return std::move(*plaintext);
}

}  // namespace crypto_core
