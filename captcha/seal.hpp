// Sealing the check payload as the captcha service reads it: AES-256-GCM
// under SHA-256(token ‖ SDK label), the token as associated data. Anyone
// with this client can derive the key: the payload holds no user secret and
// TLS protects it in transit. Not a scheme to reuse for anything else.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace captcha {

struct SealError {
  std::string message;
};

// AES-256-GCM with a 12-byte nonce: ciphertext followed by the 16-byte tag.
std::expected<std::vector<std::uint8_t>, SealError> aes_256_gcm_seal(std::span<const std::uint8_t, 32> key,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::span<const std::uint8_t> associated,
                                                                     std::span<const std::uint8_t> plaintext);
// The reverse (for tests and vectors); fails on a wrong tag.
std::expected<std::vector<std::uint8_t>, SealError> aes_256_gcm_open(std::span<const std::uint8_t, 32> key,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::span<const std::uint8_t> associated,
                                                                     std::span<const std::uint8_t> sealed);

std::array<std::uint8_t, 32> payload_key(std::string_view token, std::string_view sdk_label);

// Base64 (standard, padded) of nonce ‖ ciphertext ‖ tag, with a fresh
// random nonce.
std::expected<std::string, SealError> seal_payload(std::string_view token, std::string_view sdk_label,
                                                   std::string_view payload_json);

}  // namespace captcha
