// AES-256-GCM-SIV (RFC 8452): nonce-misuse-resistant AEAD used to wrap keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/secret.hpp"

namespace crypto_core::aes_gcm_siv {

inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;
// RFC 8452 limits: plaintext and associated data up to 2^36 bytes.
inline constexpr std::uint64_t max_plaintext = std::uint64_t{1} << 36;
inline constexpr std::uint64_t max_aad = std::uint64_t{1} << 36;

// cipher_failure: the AES block function could not be set up (OpenSSL ran out of memory).
enum class AeadError { input_too_long, authentication_failed, cipher_failure };

// The size checks seal() and open() make before touching any data; exposed so
// callers and tests can check sizes that are too large to allocate.
std::expected<void, AeadError> check_seal_sizes(std::uint64_t plaintext_size, std::uint64_t aad_size) noexcept;
// A ciphertext shorter than the tag is authentication_failed, as any other forgery.
std::expected<void, AeadError> check_open_sizes(std::uint64_t ciphertext_and_tag_size, std::uint64_t aad_size) noexcept;

// Returns the ciphertext followed by the 16-byte tag.
std::expected<std::vector<std::uint8_t>, AeadError> seal(std::span<const std::uint8_t, key_size> key,
                                                         std::span<const std::uint8_t, nonce_size> nonce,
                                                         std::span<const std::uint8_t> plaintext,
                                                         std::span<const std::uint8_t> aad);

// Verifies the tag in constant time before returning the plaintext.
std::expected<base::SecretBytes, AeadError> open(std::span<const std::uint8_t, key_size> key,
                                                 std::span<const std::uint8_t, nonce_size> nonce,
                                                 std::span<const std::uint8_t> ciphertext_and_tag,
                                                 std::span<const std::uint8_t> aad);

}  // namespace crypto_core::aes_gcm_siv
