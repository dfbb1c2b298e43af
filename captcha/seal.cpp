/*
 * Encrypts the check payload with AES-256-GCM and packs it as Base64 text, and can open the same
 * binary layout again. Sealing a payload draws a random nonce, hashes the key from token and
 * label, encrypts, then puts the nonce in front of the result. Both directions share one set-up
 * step that returns a context ready for the text. Opening takes the nonce as a separate argument,
 * so a caller holding the packed form must first undo the Base64 and split off the nonce.
 */
#include "captcha/seal.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <memory>

#include "base/encoding.hpp"
#include "base/random.hpp"

namespace captcha {

namespace seal {

// Frees the context on each return path, including the early ones after a failed OpenSSL call.
struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

constexpr std::size_t tag_size = 16;

int length_of(std::size_t size) { return static_cast<int>(size); }

// Returns a context that has the key, nonce and associated data but no text yet. The order
// matters: the cipher is chosen first, then the nonce length, and only then are key and nonce
// loaded, because OpenSSL reads as many nonce bytes as that length says. The associated data goes
// in with a null output, so it is authenticated but not encrypted, and it must precede the text.
std::expected<Cipher, SealError> start(bool encrypt, std::span<const std::uint8_t, 32> key,
                                       std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> associated) {
  Cipher context(EVP_CIPHER_CTX_new());
  if (!context) return std::unexpected(SealError{"cannot start AES-GCM"});
  const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  int written = 0;
  if (init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, length_of(nonce.size()), nullptr) != 1 ||
      init(context.get(), nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      (!associated.empty() &&
       update(context.get(), nullptr, &written, associated.data(), length_of(associated.size())) != 1))
    return std::unexpected(SealError{"AES-GCM set-up failed"});
  return context;
}

}  // namespace seal

std::expected<std::vector<std::uint8_t>, SealError> aes_256_gcm_seal(std::span<const std::uint8_t, 32> key,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::span<const std::uint8_t> associated,
                                                                     std::span<const std::uint8_t> plaintext) {
  auto context = seal::start(true, key, nonce, associated);
  if (!context) return std::unexpected(context.error());
  // GCM ciphertext is as long as its plaintext, so 100 bytes need 116 here: the text at 0 to 99
  // and the tag from 100. An empty plaintext skips the update and yields the tag alone.
  std::vector<std::uint8_t> out(plaintext.size() + seal::tag_size);
  int written = 0;
  int final_bytes = 0;
  if ((!plaintext.empty() && EVP_EncryptUpdate(context->get(), out.data(), &written, plaintext.data(),
                                               seal::length_of(plaintext.size())) != 1) ||
      EVP_EncryptFinal_ex(context->get(), out.data() + written, &final_bytes) != 1 ||
      EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_GET_TAG, seal::tag_size, out.data() + plaintext.size()) != 1)
    return std::unexpected(SealError{"AES-GCM encryption failed"});
  return out;
}

std::expected<std::vector<std::uint8_t>, SealError> aes_256_gcm_open(std::span<const std::uint8_t, 32> key,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::span<const std::uint8_t> associated,
                                                                     std::span<const std::uint8_t> sealed) {
  // Keeps the unsigned subtraction below from wrapping round. Exactly 16 bytes is allowed and
  // means an empty text.
  if (sealed.size() < seal::tag_size) return std::unexpected(SealError{"sealed text shorter than its tag"});
  auto context = seal::start(false, key, nonce, associated);
  if (!context) return std::unexpected(context.error());
  const std::size_t body = sealed.size() - seal::tag_size;
  std::vector<std::uint8_t> out(body);
  std::array<std::uint8_t, seal::tag_size> tag{};
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(body), sealed.end(), tag.begin());
  int written = 0;
  int final_bytes = 0;
  // The expected tag must be set before the final call, since that call compares it. Until then
  // the bytes in `out` are unverified, so a failure returns the error and drops them.
  if ((body > 0 &&
       EVP_DecryptUpdate(context->get(), out.data(), &written, sealed.data(), seal::length_of(body)) != 1) ||
      EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_SET_TAG, seal::tag_size, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context->get(), out.data() + written, &final_bytes) != 1)
    return std::unexpected(SealError{"AES-GCM tag mismatch"});
  return out;
}

std::array<std::uint8_t, 32> payload_key(std::string_view token, std::string_view sdk_label) {
  std::string input;
  // Reserving the full size keeps both appends in one buffer, so no earlier copy of the token is
  // left behind by a reallocation and the wipe below covers the whole input.
  input.reserve(token.size() + sdk_label.size());
  input.append(token).append(sdk_label);
  std::array<std::uint8_t, 32> key{};
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), key.data());
  sodium_memzero(input.data(), input.size());
  return key;
}

std::expected<std::string, SealError> seal_payload(std::string_view token, std::string_view sdk_label,
                                                   std::string_view payload_json) {
  std::array<std::uint8_t, 12> nonce{};
  // A nonce must not repeat under the same key in GCM, so a failing random source ends the call
  // instead of going on with the zeroed array.
  if (!base::fill_random(nonce)) return std::unexpected(SealError{"the random source failed"});
  const auto key = payload_key(token, sdk_label);
  const auto bytes = [](std::string_view text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  auto sealed = aes_256_gcm_seal(key, nonce, bytes(token), bytes(payload_json));
  if (!sealed) return std::unexpected(sealed.error());
  // The nonce travels in front because the reader needs it to decrypt. A 100-byte payload makes 12
  // + 100 + 16 = 128 bytes, which is 172 Base64 characters.
  std::vector<std::uint8_t> whole(nonce.begin(), nonce.end());
  whole.insert(whole.end(), sealed->begin(), sealed->end());
  return base::base64_encode(whole, base::Base64Form::standard_padded);
}

}  // namespace captcha
