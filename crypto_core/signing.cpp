#include "crypto_core/signing.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <optional>

#include "crypto_core/aad.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/sodium_init.hpp"
#include "crypto_core/wrap.hpp"

namespace crypto_core {

namespace {

using PointBytes = std::array<std::uint8_t, 32>;

// The group order L, little-endian.
constexpr PointBytes group_order = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                    0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
constexpr PointBytes identity_point = {1};
// The encoding of the base point B.
constexpr PointBytes base_point = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                   0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                   0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};

const CryptoError verification_failed{CryptoError::Kind::SignatureVerification};

// S < L, compared from the most significant byte (S is public).
bool is_canonical_scalar(std::span<const std::uint8_t, 32> s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] < group_order[i]) return true;
    if (s[i] > group_order[i]) return false;
  }
  return false;  // equal to L
}

// libsodium's point addition refuses any input that does not decode to a
// curve point, which makes it the decoding test.
bool decodes_to_point(std::span<const std::uint8_t, 32> p) {
  PointBytes sum{};
  return crypto_core_ed25519_add(sum.data(), p.data(), base_point.data()) == 0;
}

// A point encoding is canonical when its y is below p = 2^255 - 19 (the sign
// bit aside); libsodium refuses other key encodings, so both paths do.
bool is_canonical_encoding(std::span<const std::uint8_t, 32> p) {
  if ((p[31] & 0x7f) != 0x7f) return true;
  for (std::size_t i = 30; i > 0; --i)
    if (p[i] != 0xff) return true;
  return p[0] < 0xed;
}

// The y coordinates of the eight points of order dividing 8, canonical:
// 0 (order 4), 1 (the identity), the two of order 8, and p - 1 (order 2).
// With the sign bit masked off, they are every canonical encoding of those
// points.
constexpr std::array<PointBytes, 5> small_order_y = {{
    {0x00},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

// A point's order divides 8 exactly when three doublings reach the identity.
bool has_small_order(std::span<const std::uint8_t, 32> p) {
  PointBytes acc{};
  std::copy(p.begin(), p.end(), acc.begin());
  for (int i = 0; i < 3; ++i) {
    PointBytes doubled{};
    if (crypto_core_ed25519_add(doubled.data(), acc.data(), acc.data()) != 0) return true;
    acc = doubled;
  }
  return acc == identity_point;
}

}  // namespace

SigningKey SigningKey::from_seed(const base::SecretKey32& seed) {
  (void)detail::sodium_ready();
  PointBytes public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> expanded{};
  crypto_sign_seed_keypair(public_key.data(), expanded.data(), seed.data());
  base::secure_wipe(expanded.data(), expanded.size());
  return SigningKey(seed.clone(), VerifyingKey(public_key, has_small_order(public_key)));
}

std::expected<SigningKey, CryptoError> generate_signing_seed() {
  auto seed = random_key32();
  if (!seed) return std::unexpected(seed.error());
  return SigningKey::from_seed(*seed);
}

SigningKey signing_key_from_seed(const base::SecretKey32& seed) { return SigningKey::from_seed(seed); }

std::vector<std::uint8_t> signing_seed_wrap_aad(const RawId& vault_id) {
  return AadBuilder().add(labels::signing_seed_wrap).add(vault_id).take();
}

std::expected<WrappedKey, CryptoError> wrap_signing_seed(const VaultKeys& keys, const base::SecretKey32& seed) {
  return wrap_key(keys.vmk, seed, signing_seed_wrap_aad(keys.vault_id));
}

std::expected<base::SecretKey32, CryptoError> unwrap_signing_seed(const VaultKeys& keys, const WrappedKey& wrapped) {
  return unwrap_key(keys.vmk, wrapped, signing_seed_wrap_aad(keys.vault_id));
}

namespace {

// Ed25519 hashes the message with SHA-512 (twice to sign, once to verify);
// OpenSSL's SHA-512 is the faster of the two libraries, which tells on a large
// file such as a manifest. The result is the same either way (pure Ed25519 is
// deterministic, and verifying keeps libsodium's strict rules in front); small
// messages stay with libsodium, whose set-up per call is cheaper.
constexpr std::size_t large_message_bytes = 64 * 1024;

std::optional<Ed25519Signature> sign_with_openssl(const SigningKey& key, std::span<const std::uint8_t> message) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed().data(), key.seed().size());
  if (pkey == nullptr) return std::nullopt;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  Ed25519Signature signature{};
  std::size_t length = signature.size();
  const bool made = context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
                    EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1 &&
                    length == signature.size();
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);  // clears its copy of the seed
  if (!made) return std::nullopt;
  return signature;
}

// The cofactorless equation [S]B = R + [k]A compared on R's encoding, as
// libsodium does; only the hash differs.
bool verify_with_openssl(const VerifyingKey& key, std::span<const std::uint8_t> message,
                         const Ed25519Signature& signature) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes().data(), key.bytes().size());
  if (pkey == nullptr) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool valid = context != nullptr && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
                     EVP_DigestVerify(context, signature.data(), signature.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return valid;
}

}  // namespace

Ed25519Signature sign(const SigningKey& key, std::span<const std::uint8_t> message) {
  if (message.size() >= large_message_bytes)
    if (auto signature = sign_with_openssl(key, message)) return *signature;
  (void)detail::sodium_ready();
  // libsodium signs with seed || public key; that buffer lives only for the call.
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> expanded{};
  std::copy(key.seed().bytes().begin(), key.seed().bytes().end(), expanded.begin());
  std::copy(key.verifying_key().bytes().begin(), key.verifying_key().bytes().end(), expanded.begin() + 32);
  Ed25519Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), expanded.data());
  base::secure_wipe(expanded.data(), expanded.size());
  return signature;
}

std::expected<VerifyingKey, CryptoError> parse_verifying_key(std::span<const std::uint8_t, 32> bytes) {
  (void)detail::sodium_ready();
  if (!decodes_to_point(bytes)) return std::unexpected(CryptoError::invalid_argument("invalid ed25519 verifying key"));
  PointBytes copy{};
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  return VerifyingKey(copy, has_small_order(copy));
}

// A comparison in place of three point doublings. It is enough where the
// verifier compares R's bytes with the canonical encoding it computes (as
// libsodium does): a non-canonical or non-decoding R never matches there.
bool encodes_small_order_point(std::span<const std::uint8_t, 32> bytes) {
  PointBytes y{};
  std::copy(bytes.begin(), bytes.end(), y.begin());
  y[31] &= 0x7f;
  return std::find(small_order_y.begin(), small_order_y.end(), y) != small_order_y.end();
}

std::expected<void, CryptoError> verify_signature(const VerifyingKey& key, std::span<const std::uint8_t> message,
                                                  const Ed25519Signature& signature) {
  if (!detail::sodium_ready()) return std::unexpected(verification_failed);
  const std::span<const std::uint8_t, 32> r(signature.data(), 32);
  const std::span<const std::uint8_t, 32> s(signature.data() + 32, 32);
  if (!is_canonical_scalar(s)) return std::unexpected(verification_failed);
  if (key.small_order_) return std::unexpected(verification_failed);
  // No honest signer produces a non-canonical key; a non-canonical R never
  // equals the encoding the equation computes.
  if (!is_canonical_encoding(key.bytes())) return std::unexpected(verification_failed);
  if (message.size() >= large_message_bytes) {
    // An R that does not decode counts as of small order (its first doubling fails).
    if (has_small_order(r) || !verify_with_openssl(key, message, signature))
      return std::unexpected(verification_failed);
    return {};
  }
  // libsodium matches R's bytes against the canonical encoding it computes,
  // so R refused by the doublings above is refused here by the list alone.
  if (encodes_small_order_point(r)) return std::unexpected(verification_failed);
  if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.bytes().data()) != 0) {
    return std::unexpected(verification_failed);
  }
  return {};
}

}  // namespace crypto_core
