// Sharing identities: an X25519 key pair (others seal to it) and an Ed25519
// signing key (what the user publishes is signed with it). Stored only as
// the 64-byte identity secret sealed under a vault's KEK.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/sealing.hpp"
#include "crypto_core/signing.hpp"

namespace crypto_core {

struct IdentityKeys {
  base::SecretKey32 x25519_secret;
  X25519PublicKey x25519_public{};
  SigningKey signing_key;
};

std::expected<IdentityKeys, CryptoError> generate_identity();

std::expected<WrappedIdentity, CryptoError> seal_identity_secret(const IdentityKeys& identity, const VaultKeys& keys);

std::expected<IdentityKeys, CryptoError> open_identity_secret(const WrappedIdentity& wrapped, const VaultKeys& keys);

// Eight groups of four upper-case hex digits from BLAKE3 of both public keys
// (X25519 first): 39 characters.
std::string identity_fingerprint(const X25519PublicKey& x25519_public,
                                 const std::array<std::uint8_t, 32>& ed25519_public);

std::vector<std::uint8_t> identity_secret_aad(const RawId& account_id);

}  // namespace crypto_core
