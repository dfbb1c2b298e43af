/*
 * Parses hexadecimal key texts, computes and checks HMAC-SHA256 codes, and makes device key pairs.
 * The three parsers share key_bytes, which tells a bad digit from a wrong length, and each words
 * the fault for its own kind of key. The codes of check_auth and group_id both come out of
 * hmac_sha256_hex, so they have the same form. No state is kept between calls.
 */
#include "safecore/relay/keys.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <algorithm>
#include <array>

#include "base/encoding.hpp"
#include "base/random.hpp"
#include "safecore/relay/labels.hpp"

namespace safecore::relay {

namespace {

// The 32 bytes of a key text, or which of the two faults it has.
enum class KeyTextFault { bad_hex, wrong_length };

std::expected<base::SecretBytes, KeyTextFault> key_bytes(std::string_view text) {
  auto bytes = base::hex_decode(text);
  if (!bytes) return std::unexpected(KeyTextFault::bad_hex);
  // Callers rely on this check: fixed and the copy in parse_public_key assume exactly 32 bytes.
  if (bytes->size() != 32) return std::unexpected(KeyTextFault::wrong_length);
  return std::move(*bytes);
}

// Does not check the size, so pass only bytes that came through key_bytes.
std::span<const std::uint8_t, 32> fixed(const base::SecretBytes& bytes) {
  return std::span<const std::uint8_t, 32>(bytes.data(), 32);
}

std::string public_hex(const crypto_core::X25519PublicKey& key) { return base::hex_encode(key); }

}  // namespace

std::string hmac_sha256_hex(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  // One-shot HMAC cannot fail for SHA-256 with a key and an output buffer.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), mac.data(), &length);
  // The buffer has room for the largest digest; only the length HMAC reported, 32 bytes for
  // SHA-256, is encoded.
  return base::hex_encode(std::span<const std::uint8_t>(mac.data(), length));
}

std::string hmac_hex(const base::SecretKey32& key, std::span<const std::uint8_t> message) {
  return hmac_sha256_hex(key.bytes(), message);
}

std::string hmac_hex(const base::SecretKey32& key, std::string_view message) {
  return hmac_hex(key,
                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

RelayResult<crypto_core::X25519PublicKey> parse_public_key(std::string_view text) {
  auto bytes = key_bytes(text);
  if (!bytes)
    return std::unexpected(
        RelayError{bytes.error() == KeyTextFault::bad_hex ? "pubkey: bad hex" : "pubkey: must be 32 bytes"});
  crypto_core::X25519PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

RelayResult<crypto_core::X25519KeyPair> parse_device_key(std::string_view text) {
  auto bytes = key_bytes(text);
  if (!bytes)
    return std::unexpected(
        RelayError{bytes.error() == KeyTextFault::bad_hex ? "device key: bad hex" : "device key: must be 32 bytes"});
  // The public half is computed from the secret rather than read, so the two halves of the pair
  // always belong together.
  const base::SecretKey32 secret(fixed(*bytes));
  return crypto_core::x25519_keypair_from_secret(secret);
}

RelayResult<base::SecretKey32> parse_auth_key(std::string_view text) {
  auto bytes = key_bytes(text);
  if (!bytes) return std::unexpected(RelayError{"relay auth key: bad hex"});
  return base::SecretKey32(fixed(*bytes));
}

RelayResult<void> check_auth(const std::optional<std::string>& received, const base::SecretKey32& key,
                             std::span<const std::uint8_t> auth_text) {
  // A missing code and a wrong one give the same error, so callers cannot tell them apart.
  if (!received)
    return std::unexpected(RelayError{std::string(unauthenticated_text), 0, base::ErrorCause::RelayUnauthenticated});
  const std::string computed = hmac_hex(key, auth_text);
  // The sizes must be compared first, because sodium_memcmp reads computed.size() bytes from both
  // sides; this also turns away an empty or shortened code.
  if (received->size() != computed.size() || sodium_memcmp(received->data(), computed.data(), computed.size()) != 0)
    return std::unexpected(RelayError{std::string(unauthenticated_text), 0, base::ErrorCause::RelayUnauthenticated});
  return {};
}

// Depends on the auth key alone: devices holding the same key arrive at the same id, and a new key
// means a new id.
std::string group_id(const base::SecretKey32& auth_key) { return hmac_hex(auth_key, labels::group_label); }

RelayResult<DeviceKeyTexts> generate_device_key() {
  base::SecretKey32 secret;
  // Without random bytes the function stops here, before a key pair is derived from an unfilled
  // buffer.
  if (!base::fill_random(secret.mutable_bytes()))
    return std::unexpected(RelayError{"device key: random source failed"});
  const auto pair = crypto_core::x25519_keypair_from_secret(secret);
  DeviceKeyTexts texts;
  // The secret is encoded straight into a SecretString; only the public half becomes an ordinary
  // string.
  base::append_hex(texts.secret_hex, secret.bytes());
  texts.public_hex = public_hex(pair.public_key);
  return texts;
}

// Goes through parse_device_key, so its error texts reach the caller unchanged.
RelayResult<std::string> device_public_key_hex(std::string_view secret_text) {
  auto pair = parse_device_key(secret_text);
  if (!pair) return std::unexpected(std::move(pair.error()));
  return public_hex(pair->public_key);
}

}  // namespace safecore::relay
