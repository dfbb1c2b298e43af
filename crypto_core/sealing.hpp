// Sealing to an X25519 public key. An envelope is the byte 0x01 followed by
// exactly what libsodium's sealed box (crypto_box_seal) produces, so any
// implementation of that construction opens it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"

namespace crypto_core {

using X25519PublicKey = std::array<std::uint8_t, 32>;

struct X25519KeyPair {
  base::SecretKey32 secret;  // kept as drawn; clamping happens inside each multiplication
  X25519PublicKey public_key{};
};

inline constexpr std::uint8_t envelope_format = 0x01;
// Format byte, ephemeral public key, Poly1305 tag.
inline constexpr std::size_t envelope_overhead = 1 + 32 + 16;

struct NewSharedVaultKey {
  base::SecretKey32 key;
  std::vector<std::vector<std::uint8_t>> sealed;  // one envelope per member, in the order given
};

X25519KeyPair x25519_keypair_from_secret(const base::SecretKey32& secret);

// Encrypt for a small-order recipient key, Rng when the ephemeral key cannot be drawn.
std::expected<std::vector<std::uint8_t>, CryptoError> seal_to_public_key(std::span<const std::uint8_t> plaintext,
                                                                         const X25519PublicKey& recipient);

// Decrypt for every failure.
std::expected<base::SecretBytes, CryptoError> open_sealed(std::span<const std::uint8_t> envelope,
                                                          const base::SecretKey32& recipient_secret);

std::expected<std::vector<std::uint8_t>, CryptoError> seal_key_to_member(const base::SecretKey32& key,
                                                                         const X25519PublicKey& member);

std::expected<base::SecretKey32, CryptoError> open_key_from_member(std::span<const std::uint8_t> envelope,
                                                                   const base::SecretKey32& member_secret);

std::expected<NewSharedVaultKey, CryptoError> new_shared_vault_key_for_member(
    std::span<const X25519PublicKey> member_public_keys);

std::expected<base::SecretKey32, CryptoError> open_shared_vault_key(std::span<const std::uint8_t> envelope,
                                                                    const base::SecretKey32& member_secret);

namespace detail {
// Sealing with a given ephemeral secret; only seal_to_public_key (with a fresh
// draw) and tests call it.
std::expected<std::vector<std::uint8_t>, CryptoError> seal_with_ephemeral(std::span<const std::uint8_t> plaintext,
                                                                          const X25519PublicKey& recipient,
                                                                          const base::SecretKey32& ephemeral_secret);
}  // namespace detail

}  // namespace crypto_core
