// Ed25519 (RFC 8032): vault signing keys from a 32-byte seed, signatures, and
// strict verification.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"

namespace crypto_core {

using Ed25519Signature = std::array<std::uint8_t, 64>;

// A compressed Edwards point that is known to decode.
class VerifyingKey {
 public:
  const std::array<std::uint8_t, 32>& bytes() const noexcept { return bytes_; }
  friend bool operator==(const VerifyingKey&, const VerifyingKey&) = default;

 private:
  friend class SigningKey;
  friend std::expected<VerifyingKey, CryptoError> parse_verifying_key(std::span<const std::uint8_t, 32> bytes);
  VerifyingKey(const std::array<std::uint8_t, 32>& bytes, bool small_order)
      : bytes_(bytes), small_order_(small_order) {}
  friend std::expected<void, CryptoError> verify_signature(const VerifyingKey& key,
                                                           std::span<const std::uint8_t> message,
                                                           const Ed25519Signature& signature);
  std::array<std::uint8_t, 32> bytes_;
  bool small_order_;  // found once when the key is made: every check refuses such a key
};

// The seed is the only secret; it is wiped when the key is dropped.
class SigningKey {
 public:
  static SigningKey from_seed(const base::SecretKey32& seed);

  const base::SecretKey32& seed() const noexcept { return seed_; }
  const VerifyingKey& verifying_key() const noexcept { return verifying_key_; }
  SigningKey clone() const { return from_seed(seed_); }

 private:
  SigningKey(base::SecretKey32 seed, const VerifyingKey& verifying_key)
      : seed_(std::move(seed)), verifying_key_(verifying_key) {}
  base::SecretKey32 seed_;
  VerifyingKey verifying_key_;
};

std::expected<SigningKey, CryptoError> generate_signing_seed();
SigningKey signing_key_from_seed(const base::SecretKey32& seed);

// The seed wrapped under the vault's VMK, bound to the vault id.
std::expected<WrappedKey, CryptoError> wrap_signing_seed(const VaultKeys& keys, const base::SecretKey32& seed);
std::expected<base::SecretKey32, CryptoError> unwrap_signing_seed(const VaultKeys& keys, const WrappedKey& wrapped);

// Pure Ed25519: deterministic, no prehash, no context.
Ed25519Signature sign(const SigningKey& key, std::span<const std::uint8_t> message);

// Pure Ed25519 over a message too large to hold whole, made twice chunk by
// chunk, since the signature reads it twice: the first making gives the
// nonce, the second the challenge. The signature is sign()'s, byte for byte.
// `make` hands each chunk to `take` and gives false when it could not make
// the message; both makings must give the same bytes (a making of another
// length is refused). The secret scalar and prefix are wiped on every path.
enum class MessagePass { nonce, challenge };
using ChunkTaker = std::function<void(std::span<const std::uint8_t>)>;
using ReplayedMessage = std::function<bool(MessagePass pass, const ChunkTaker& take)>;
std::expected<Ed25519Signature, CryptoError> sign_replayed(const SigningKey& key, const ReplayedMessage& make);

// Ed25519 signatures made in one pass over a message given in pieces, for
// messages of megabytes. sign() hashes the message twice, the first time to
// make its nonce; here the nonce is SHA-512 over the key's secret half,
// fresh random bytes and `binding` (bytes the message is made from, such
// as its sealed key and nonce, mixed in as a hedge), so the message is
// hashed once, and can be hashed while it is still being made. The
// signatures verify under any Ed25519 verifier; they differ from call to
// call. The key's expanded secrets are wiped with the signer.
class OnePassSigner {
 public:
  static std::expected<OnePassSigner, CryptoError> begin(const SigningKey& key, std::span<const std::uint8_t> binding);
  ~OnePassSigner();
  OnePassSigner(OnePassSigner&&) noexcept;
  OnePassSigner(const OnePassSigner&) = delete;
  OnePassSigner& operator=(const OnePassSigner&) = delete;
  OnePassSigner& operator=(OnePassSigner&&) = delete;

  // The next bytes of the message; false when the hash cannot take them.
  bool update(std::span<const std::uint8_t> piece);
  // The signature of all the pieces; the signer is spent after it.
  std::expected<Ed25519Signature, CryptoError> finish();

 private:
  struct State;
  explicit OnePassSigner(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Any encoding of a curve point; points of small order parse (and never verify).
std::expected<VerifyingKey, CryptoError> parse_verifying_key(std::span<const std::uint8_t, 32> bytes);

// Strict: canonical S, R a curve point, neither R nor the key of small order,
// and [S]B - [k]A = R without the cofactor.
// Whether the bytes, sign bit aside, are the canonical encoding of one of
// the eight points of order dividing 8.
bool encodes_small_order_point(std::span<const std::uint8_t, 32> bytes);

std::expected<void, CryptoError> verify_signature(const VerifyingKey& key, std::span<const std::uint8_t> message,
                                                  const Ed25519Signature& signature);

std::vector<std::uint8_t> signing_seed_wrap_aad(const RawId& vault_id);

}  // namespace crypto_core
