// Key material: drawing, the text form, public keys and signatures. Ed25519
// through crypto_core, P-256 through OpenSSL's EVP interface.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "base/random.hpp"
#include "crypto_core/signing.hpp"
#include "safecore/passkey/passkey.hpp"
#include "safecore/passkey/passkey_internal.hpp"

namespace safecore::passkey {

namespace {

using Kind = PasskeyError::Kind;

// The order n of the P-256 group, big-endian.
constexpr std::array<std::uint8_t, 32> p256_order = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                                     0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// generate and from_stored use this as their gate; public_key and sign branch on the algorithm
// themselves and refuse whatever is left over.
bool known_algorithm(std::int32_t algorithm) { return algorithm == eddsa_algorithm || algorithm == es256_algorithm; }

// A P-256 private scalar must lie between 1 and n - 1. Both sides are 32 big-endian bytes, so
// comparing them byte by byte from the front is the same as comparing the numbers: a scalar
// starting FF FF FF FE passes at its fourth byte, while n itself is refused because it is not less
// than n.
bool valid_p256_scalar(std::span<const std::uint8_t, 32> scalar) {
  const bool zero = std::all_of(scalar.begin(), scalar.end(), [](std::uint8_t b) { return b == 0; });
  return !zero && std::lexicographical_compare(scalar.begin(), scalar.end(), p256_order.begin(), p256_order.end());
}

// Takes the oldest entry of this thread's OpenSSL error queue, then empties the queue so that a
// later failure does not report a leftover from this one. A failure that queued nothing gets the
// fixed text.
std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown OpenSSL error";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  ERR_clear_error();
  return buffer;
}

// The OpenSSL failures in the P-256 helpers all go through here, so a failed allocation or signing
// step also carries the kind invalid_private_key; only the text tells them apart.
PasskeyError curve_refused() { return PasskeyError::of(Kind::invalid_private_key, openssl_error_text()); }

PasskeyResult<void> draw(std::span<std::uint8_t> out) {
  auto filled = base::fill_random(out);
  if (!filled)
    return std::unexpected(PasskeyError::of(Kind::rand, fmt::format("os error {}", filled.error().os_error)));
  return {};
}

struct GroupFree {
  void operator()(EC_GROUP* group) const noexcept { EC_GROUP_free(group); }
};
struct PointFree {
  void operator()(EC_POINT* point) const noexcept { EC_POINT_free(point); }
};
// Zeroes the number before releasing it, because Bignum holds private scalars here. The owning
// pointers built on these deleters also let the functions below return early at any failed step
// without releasing anything by hand.
struct BnFree {
  void operator()(BIGNUM* bn) const noexcept { BN_clear_free(bn); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* bld) const noexcept { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* params) const noexcept { OSSL_PARAM_free(params); }
};

using Bignum = std::unique_ptr<BIGNUM, BnFree>;

// The uncompressed public point (0x04, x, y) of a P-256 scalar.
PasskeyResult<std::array<std::uint8_t, 65>> p256_public_point(const base::SecretKey32& scalar) {
  const std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  const Bignum secret(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
  if (!group || !secret) return std::unexpected(curve_refused());
  const std::unique_ptr<EC_POINT, PointFree> point(EC_POINT_new(group.get()));
  // With no second point or factor given, EC_POINT_mul computes scalar times the group's
  // generator, which is the public point.
  if (!point || EC_POINT_mul(group.get(), point.get(), secret.get(), nullptr, nullptr, nullptr) != 1)
    return std::unexpected(curve_refused());
  std::array<std::uint8_t, 65> encoded{};
  const std::size_t written = EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                                                 encoded.data(), encoded.size(), nullptr);
  // An uncompressed P-256 point takes 1 + 32 + 32 = 65 bytes. A zero scalar would give the point
  // at infinity, which encodes to a single byte, so it is refused here too.
  if (written != encoded.size()) return std::unexpected(curve_refused());
  return encoded;
}

// Builds an OpenSSL key pair from the bare scalar. The public point is derived first because the
// pair is imported with both halves, and the caller owns the returned key.
PasskeyResult<std::unique_ptr<EVP_PKEY, PkeyFree>> p256_private_key(const base::SecretKey32& scalar) {
  auto point = p256_public_point(scalar);
  if (!point) return std::unexpected(point.error());
  const Bignum secret(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
  const std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> builder(OSSL_PARAM_BLD_new());
  // The builder only keeps pointers to the pushed number, string and bytes until
  // OSSL_PARAM_BLD_to_param copies them, so secret and point have to stay alive until that call
  // has returned.
  if (!secret || !builder ||
      OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_X9_62_prime256v1, 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point->data(), point->size()) != 1)
    return std::unexpected(curve_refused());
  const std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
  const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  // Starting from null makes EVP_PKEY_fromdata allocate the key; the unique_ptr in the return
  // statement then takes ownership of it.
  EVP_PKEY* made = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1)
    return std::unexpected(curve_refused());
  return std::unique_ptr<EVP_PKEY, PkeyFree>(made);
}

// ECDSA over the message's SHA-256, as ASN.1 DER.
PasskeyResult<Bytes> p256_sign(const base::SecretKey32& scalar, std::span<const std::uint8_t> message) {
  auto key = p256_private_key(scalar);
  if (!key) return std::unexpected(key.error());
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  std::size_t size = 0;
  // The call with a null output buffer only asks for the largest possible signature size; nothing
  // is signed until the second call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key->get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, message.data(), message.size()) != 1)
    return std::unexpected(curve_refused());
  Bytes signature(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1)
    return std::unexpected(curve_refused());
  // A DER signature varies in length, since its two integers are stored without needless leading
  // zeros. For P-256 the bound is 72 bytes; if the second call writes 70, the last two bytes must
  // be cut off or they would trail the signature as zeros.
  signature.resize(size);
  return signature;
}

// Decodes base64 and insists on an exact count of decoded bytes, not of characters. `what` only
// names the field in the message, as in "private key must be 32 bytes, got 31". A credential id of
// the wrong length is reported as invalid_private_key as well.
PasskeyResult<base::SecretBytes> decode_sized(std::string_view text, std::size_t size, std::string_view what) {
  auto bytes = b64_decode(text);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() != size)
    return std::unexpected(PasskeyError::of(Kind::invalid_private_key,
                                            fmt::format("{} must be {} bytes, got {}", what, size, bytes->size())));
  return bytes;
}

}  // namespace

PasskeyResult<PasskeyKey> generate(std::int32_t algorithm) {
  PasskeyKey key;
  key.algorithm = algorithm;
  if (auto drawn = draw(key.credential_id); !drawn) return std::unexpected(drawn.error());
  // The credential id has already been drawn at this point, so if the random source fails, that
  // error is reported even for an unknown algorithm.
  if (!known_algorithm(algorithm)) return std::unexpected(PasskeyError::invalid_algorithm(algorithm));
  // An out-of-range P-256 scalar is thrown away and drawn again, not reduced modulo n, which keeps
  // the accepted scalars evenly spread. This is rare, about one draw in 2^32, since the first four
  // bytes must all be FF. An Ed25519 seed may be any 32 bytes, so that loop runs once.
  do {
    if (auto drawn = draw(key.private_key.mutable_bytes()); !drawn) return std::unexpected(drawn.error());
  } while (algorithm == es256_algorithm && !valid_p256_scalar(key.private_key.bytes()));
  return key;
}

// Encodes the key as it stands, without checking the algorithm or scalar; those checks happen in
// from_stored when the text is read back.
StoredPasskey to_stored(const PasskeyKey& key) {
  return StoredPasskey{b64_encode(key.credential_id), base::SecretString(b64_encode(key.private_key.bytes())),
                       key.algorithm};
}

// Re-establishes what generate guarantees, since stored text may hold anything: a known algorithm,
// exact lengths and, for P-256, a scalar in range. The checks stop at the first fault, in the
// order algorithm, credential id, private key.
PasskeyResult<PasskeyKey> from_stored(const StoredPasskey& stored) {
  if (!known_algorithm(stored.algorithm)) return std::unexpected(PasskeyError::invalid_algorithm(stored.algorithm));
  auto id = decode_sized(stored.credential_id_b64, credential_id_size, "credential id");
  if (!id) return std::unexpected(id.error());
  auto secret = decode_sized(stored.private_key_b64.view(), base::SecretKey32::size_bytes, "private key");
  if (!secret) return std::unexpected(secret.error());
  PasskeyKey key;
  key.algorithm = stored.algorithm;
  // These copies have no bounds check of their own; they rely on decode_sized having fixed both
  // lengths to the size of the destination arrays.
  std::copy(id->begin(), id->end(), key.credential_id.begin());
  std::copy(secret->begin(), secret->end(), key.private_key.mutable_bytes().begin());
  if (key.algorithm == es256_algorithm && !valid_p256_scalar(key.private_key.bytes()))
    return std::unexpected(PasskeyError::of(Kind::invalid_private_key, "invalid P-256 scalar"));
  return key;
}

PasskeyResult<PublicKey> public_key(const PasskeyKey& key) {
  PublicKey out;
  out.algorithm = key.algorithm;
  if (key.algorithm == eddsa_algorithm) {
    const crypto_core::SigningKey signing = crypto_core::signing_key_from_seed(key.private_key);
    const auto& bytes = signing.verifying_key().bytes();
    std::copy(bytes.begin(), bytes.end(), out.x.begin());
    return out;
  }
  // The fields of PasskeyKey are public, so a key can arrive here with an algorithm that neither
  // generate nor from_stored has checked.
  if (key.algorithm != es256_algorithm) return std::unexpected(PasskeyError::invalid_algorithm(key.algorithm));
  auto point = p256_public_point(key.private_key);
  if (!point) return std::unexpected(point.error());
  // Byte 0 is the 0x04 marker and is skipped; bytes 1 to 32 are x and bytes 33 to 64 are y. On the
  // Ed25519 path above, y keeps its zeros.
  std::copy(point->begin() + 1, point->begin() + 33, out.x.begin());
  std::copy(point->begin() + 33, point->end(), out.y.begin());
  return out;
}

// Callers pass the message itself, not a digest: the P-256 path applies SHA-256 on its own. The
// result's form depends on the algorithm, a fixed-size Ed25519 signature or variable-length DER.
PasskeyResult<Bytes> sign(const PasskeyKey& key, std::span<const std::uint8_t> message) {
  if (key.algorithm == eddsa_algorithm) {
    const auto signature = crypto_core::sign(crypto_core::signing_key_from_seed(key.private_key), message);
    return Bytes(signature.begin(), signature.end());
  }
  if (key.algorithm != es256_algorithm) return std::unexpected(PasskeyError::invalid_algorithm(key.algorithm));
  return p256_sign(key.private_key, message);
}

}  // namespace safecore::passkey
