// Wrapping one 32-byte key under another with AES-256-GCM-SIV.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/records.hpp"

namespace crypto_core {

// Draws its own 12-byte nonce. Rng or Encrypt.
std::expected<WrappedKey, CryptoError> wrap_key(const base::SecretKey32& wrapping_key,
                                                const base::SecretKey32& key_to_wrap,
                                                std::span<const std::uint8_t> aad);

// Decrypt for every failed authentication; "symmetric key must be 32 bytes"
// when an authentic wrap holds a value of another length.
std::expected<base::SecretKey32, CryptoError> unwrap_key(const base::SecretKey32& wrapping_key,
                                                         const WrappedKey& wrapped, std::span<const std::uint8_t> aad);

}  // namespace crypto_core
