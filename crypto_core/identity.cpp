/*
 * Creates, seals, opens and fingerprints sharing identities. Two 32-byte secrets are the whole of
 * an identity: generating draws them at random, opening reads them back from a sealed blob, and
 * both then rebuild the public halves through the same helper. Sealing and opening must agree on
 * the byte layout and on the associated data.
 */
#include "crypto_core/identity.hpp"

#include "crypto_core/aad.hpp"
#include "crypto_core/blake3.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {

namespace {

constexpr std::size_t identity_secret_size = 64;

// Takes the secret that the key pair function hands back, not the argument, so the stored secret
// and public key come from the same call.
IdentityKeys identity_from_secrets(const base::SecretKey32& x25519_secret, const base::SecretKey32& seed) {
  auto pair = x25519_keypair_from_secret(x25519_secret);
  return IdentityKeys{std::move(pair.secret), pair.public_key, signing_key_from_seed(seed)};
}

}  // namespace

// Binds the sealed secret to its purpose and to one account, so it does not open under another
// account id.
std::vector<std::uint8_t> identity_secret_aad(const RawId& account_id) {
  return AadBuilder().add(labels::identity_secret).add(account_id).take();
}

std::expected<IdentityKeys, CryptoError> generate_identity() {
  auto x25519_secret = random_key32();
  if (!x25519_secret) return std::unexpected(x25519_secret.error());
  auto seed = random_key32();
  if (!seed) return std::unexpected(seed.error());
  return identity_from_secrets(*x25519_secret, *seed);
}

std::expected<WrappedIdentity, CryptoError> seal_identity_secret(const IdentityKeys& identity, const VaultKeys& keys) {
  base::SecretBytes secret;
  // Reserving the full size first keeps the two inserts from reallocating and leaving key bytes in
  // a discarded buffer.
  secret.reserve(identity_secret_size);
  // The X25519 secret fills bytes 0 to 31 and the signing seed bytes 32 to 63;
  // open_identity_secret splits at the same offset.
  secret.insert(secret.end(), identity.x25519_secret.bytes().begin(), identity.x25519_secret.bytes().end());
  secret.insert(secret.end(), identity.signing_key.seed().bytes().begin(), identity.signing_key.seed().bytes().end());
  auto sealed = seal_blob(keys.kek, secret, identity_secret_aad(keys.account_id));
  if (!sealed) return std::unexpected(sealed.error());
  return WrappedIdentity{WrappedIdentity::current_version, std::move(*sealed)};
}

std::expected<IdentityKeys, CryptoError> open_identity_secret(const WrappedIdentity& wrapped, const VaultKeys& keys) {
  // Only version 2 was ever written: anything else, lower included, is unknown.
  if (wrapped.schema_version != WrappedIdentity::current_version) {
    return std::unexpected(CryptoError::unsupported_format_version(wrapped.schema_version));
  }
  auto secret = open_blob(keys.kek, wrapped.envelope, identity_secret_aad(keys.account_id));
  if (!secret) return std::unexpected(secret.error());
  // Must come before the two fixed-size spans below, which read 64 bytes without checking the
  // length themselves.
  if (secret->size() != identity_secret_size) {
    return std::unexpected(CryptoError::invalid_argument("identity plaintext length must be 64 bytes"));
  }
  const base::SecretKey32 x25519_secret(std::span<const std::uint8_t, 32>(secret->data(), 32));
  const base::SecretKey32 seed(std::span<const std::uint8_t, 32>(secret->data() + 32, 32));
  return identity_from_secrets(x25519_secret, seed);
}

std::string identity_fingerprint(const X25519PublicKey& x25519_public,
                                 const std::array<std::uint8_t, 32>& ed25519_public) {
  blake3::Hasher hasher;
  hasher.update(x25519_public);
  hasher.update(ed25519_public);
  std::array<std::uint8_t, 32> digest{};
  hasher.finalize(digest);

  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  // 16 bytes give 32 digits, and the 7 spaces between 8 groups make 39.
  text.reserve(39);
  // Only the first half of the digest is shown. A space goes before bytes 2, 4 and so on up to 14,
  // so each group holds two bytes: 0xA7 0x0C becomes "A70C".
  for (std::size_t i = 0; i < 16; ++i) {
    if (i > 0 && i % 2 == 0) text.push_back(' ');
    text.push_back(digits[digest[i] >> 4]);
    text.push_back(digits[digest[i] & 15]);
  }
  return text;
}

}  // namespace crypto_core
