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

struct OnePassSigner::State {
  std::array<std::uint8_t, 32> secret_scalar{};  // a, reduced mod L
  std::array<std::uint8_t, 32> nonce_scalar{};   // r
  std::array<std::uint8_t, 32> nonce_point{};    // R = [r]B
  EVP_MD_CTX* hash = nullptr;                    // SHA-512 of R || A || message

  ~State() {
    base::secure_wipe(secret_scalar.data(), secret_scalar.size());
    base::secure_wipe(nonce_scalar.data(), nonce_scalar.size());
    EVP_MD_CTX_free(hash);
  }
};

namespace {

constexpr std::string_view one_pass_nonce_label = "orbalen-one-pass-ed25519-nonce-1";

// Reduces 64 little-endian bytes mod L into `out`.
void reduce_wide(std::array<std::uint8_t, 32>& out, std::array<std::uint8_t, 64>& wide) {
  crypto_core_ed25519_scalar_reduce(out.data(), wide.data());
  base::secure_wipe(wide.data(), wide.size());
}

// RFC 8032 5.1.5: the seed's SHA-512, its first half clamped into the
// secret scalar, its second half the secret prefix.
void expand_seed(const SigningKey& key, std::array<std::uint8_t, 64>& expanded) {
  crypto_hash_sha512(expanded.data(), key.seed().data(), key.seed().size());
  expanded[0] &= 248;
  expanded[31] &= 127;
  expanded[31] |= 64;
}

// r from the secret prefix, fresh random bytes and the binding.
void draw_nonce_scalar(std::span<const std::uint8_t, 32> prefix, std::span<const std::uint8_t> fresh,
                       std::span<const std::uint8_t> binding, std::array<std::uint8_t, 32>& out) {
  crypto_hash_sha512_state hash;
  crypto_hash_sha512_init(&hash);
  crypto_hash_sha512_update(&hash, reinterpret_cast<const unsigned char*>(one_pass_nonce_label.data()),
                            one_pass_nonce_label.size());
  crypto_hash_sha512_update(&hash, prefix.data(), prefix.size());
  crypto_hash_sha512_update(&hash, fresh.data(), fresh.size());
  crypto_hash_sha512_update(&hash, binding.data(), binding.size());
  std::array<std::uint8_t, 64> wide{};
  crypto_hash_sha512_final(&hash, wide.data());
  base::secure_wipe(&hash, sizeof hash);
  reduce_wide(out, wide);
}

}  // namespace

OnePassSigner::OnePassSigner(std::unique_ptr<State> state) : state_(std::move(state)) {}
OnePassSigner::~OnePassSigner() = default;
OnePassSigner::OnePassSigner(OnePassSigner&&) noexcept = default;

std::expected<OnePassSigner, CryptoError> OnePassSigner::begin(const SigningKey& key,
                                                               std::span<const std::uint8_t> binding) {
  if (!detail::sodium_ready()) return std::unexpected(CryptoError(CryptoError::Kind::Rng));
  auto fresh = random_array<32>();
  if (!fresh) return std::unexpected(fresh.error());
  auto state = std::make_unique<State>();

  std::array<std::uint8_t, 64> expanded{};
  expand_seed(key, expanded);
  std::array<std::uint8_t, 64> wide{};
  std::copy_n(expanded.begin(), 32, wide.begin());
  reduce_wide(state->secret_scalar, wide);
  draw_nonce_scalar(std::span<const std::uint8_t, 32>(expanded.data() + 32, 32), *fresh, binding, state->nonce_scalar);
  base::secure_wipe(expanded.data(), expanded.size());
  base::secure_wipe(fresh->data(), fresh->size());
  // Fails only for r = 0, which a hash output hits with probability 2^-252.
  if (crypto_scalarmult_ed25519_base_noclamp(state->nonce_point.data(), state->nonce_scalar.data()) != 0)
    return std::unexpected(CryptoError(CryptoError::Kind::Rng));

  state->hash = EVP_MD_CTX_new();
  const auto& public_key = key.verifying_key().bytes();
  if (state->hash == nullptr || EVP_DigestInit_ex(state->hash, EVP_sha512(), nullptr) != 1 ||
      EVP_DigestUpdate(state->hash, state->nonce_point.data(), state->nonce_point.size()) != 1 ||
      EVP_DigestUpdate(state->hash, public_key.data(), public_key.size()) != 1)
    return std::unexpected(CryptoError::invalid_argument("SHA-512 unavailable"));
  return OnePassSigner(std::move(state));
}

bool OnePassSigner::update(std::span<const std::uint8_t> piece) {
  return state_ && EVP_DigestUpdate(state_->hash, piece.data(), piece.size()) == 1;
}

std::expected<Ed25519Signature, CryptoError> OnePassSigner::finish() {
  if (!state_) return std::unexpected(CryptoError::invalid_argument("signer already finished"));
  std::array<std::uint8_t, 64> wide{};
  unsigned int length = 0;
  const bool hashed = EVP_DigestFinal_ex(state_->hash, wide.data(), &length) == 1 && length == wide.size();
  if (!hashed) {
    state_.reset();
    return std::unexpected(CryptoError::invalid_argument("SHA-512 failed"));
  }
  std::array<std::uint8_t, 32> challenge{};  // k
  reduce_wide(challenge, wide);
  std::array<std::uint8_t, 32> product{};  // k * a
  crypto_core_ed25519_scalar_mul(product.data(), challenge.data(), state_->secret_scalar.data());
  Ed25519Signature signature{};
  std::copy(state_->nonce_point.begin(), state_->nonce_point.end(), signature.begin());
  crypto_core_ed25519_scalar_add(signature.data() + 32, state_->nonce_scalar.data(), product.data());
  base::secure_wipe(product.data(), product.size());
  state_.reset();
  return signature;
}

namespace {

// SHA-512 over chunks through OpenSSL, the faster on large messages; its
// state is cleared when the context is freed.
class Sha512Chunks {
 public:
  Sha512Chunks() : context_(EVP_MD_CTX_new()) {
    ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha512(), nullptr) == 1;
  }
  ~Sha512Chunks() { EVP_MD_CTX_free(context_); }
  Sha512Chunks(const Sha512Chunks&) = delete;
  Sha512Chunks& operator=(const Sha512Chunks&) = delete;

  void update(std::span<const std::uint8_t> piece) {
    ok_ = ok_ && EVP_DigestUpdate(context_, piece.data(), piece.size()) == 1;
  }
  // The digest reduced mod L; false when the hash failed on the way.
  bool finish_reduced(std::span<std::uint8_t, 32> out) {
    std::array<std::uint8_t, 64> wide{};
    unsigned int length = 0;
    ok_ = ok_ && EVP_DigestFinal_ex(context_, wide.data(), &length) == 1 && length == wide.size();
    if (ok_) crypto_core_ed25519_scalar_reduce(out.data(), wide.data());
    base::secure_wipe(wide.data(), wide.size());
    return ok_;
  }

 private:
  EVP_MD_CTX* context_;
  bool ok_ = false;
};

// One making of the message into `hash`: its length, or none when it could not be made.
std::optional<std::uint64_t> hash_making(const ReplayedMessage& make, MessagePass pass, Sha512Chunks& hash) {
  std::uint64_t length = 0;
  const ChunkTaker take = [&](std::span<const std::uint8_t> piece) {
    hash.update(piece);
    length += piece.size();
  };
  if (!make(pass, take)) return std::nullopt;
  return length;
}

// The secret scalar a (reduced mod L) and the prefix of RFC 8032 5.1.5.
void split_seed(const SigningKey& key, base::SecretKey32& scalar, base::SecretKey32& prefix) {
  std::array<std::uint8_t, 64> expanded{};
  expand_seed(key, expanded);
  std::array<std::uint8_t, 64> wide{};
  std::copy_n(expanded.begin(), 32, wide.begin());
  crypto_core_ed25519_scalar_reduce(scalar.data(), wide.data());
  std::copy_n(expanded.begin() + 32, 32, prefix.data());
  base::secure_wipe(wide.data(), wide.size());
  base::secure_wipe(expanded.data(), expanded.size());
}

}  // namespace

std::expected<Ed25519Signature, CryptoError> sign_replayed(const SigningKey& key, const ReplayedMessage& make) {
  if (!detail::sodium_ready()) return std::unexpected(CryptoError(CryptoError::Kind::Rng));
  const auto hash_failed = [] { return std::unexpected(CryptoError::invalid_argument("SHA-512 failed")); };
  const auto not_made = [] { return std::unexpected(CryptoError::invalid_argument("message to sign not made")); };
  base::SecretKey32 scalar;  // a
  base::SecretKey32 prefix;
  split_seed(key, scalar, prefix);

  // r = SHA-512(prefix || M) mod L, R = [r]B.
  base::SecretKey32 nonce;
  std::optional<std::uint64_t> first;
  {
    Sha512Chunks hash;
    hash.update(prefix.bytes());
    first = hash_making(make, MessagePass::nonce, hash);
    if (!first) return not_made();
    if (!hash.finish_reduced(nonce.mutable_bytes())) return hash_failed();
  }
  prefix.wipe();
  Ed25519Signature signature{};
  // Fails only for r = 0, which a hash output hits with probability 2^-252.
  if (crypto_scalarmult_ed25519_base_noclamp(signature.data(), nonce.data()) != 0)
    return std::unexpected(CryptoError::invalid_argument("nonce of zero"));

  // k = SHA-512(R || A || M) mod L, S = r + k * a mod L.
  std::array<std::uint8_t, 32> challenge{};
  {
    Sha512Chunks hash;
    hash.update(std::span<const std::uint8_t>(signature.data(), 32));
    hash.update(key.verifying_key().bytes());
    const auto second = hash_making(make, MessagePass::challenge, hash);
    if (!second) return not_made();
    // A making of another length is not the message the nonce came from.
    if (*second != *first) return std::unexpected(CryptoError::invalid_argument("message changed between makings"));
    if (!hash.finish_reduced(challenge)) return hash_failed();
  }
  base::SecretKey32 product;  // k * a
  crypto_core_ed25519_scalar_mul(product.data(), challenge.data(), scalar.data());
  crypto_core_ed25519_scalar_add(signature.data() + 32, nonce.data(), product.data());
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
