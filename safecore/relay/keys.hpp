// Key texts of the relay (64 hexadecimal characters, either case, nothing
// else), the auth codes computed with the relay auth key, and the relay
// group id that names the account's devices at the relay service.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/relay/error.hpp"

namespace safecore::relay {

inline constexpr std::string_view unauthenticated_text = "relay_unauthenticated";

// HMAC-SHA256 (RFC 2104) as 64 lower-case hexadecimal digits; the relay's
// codes are always keyed with the 32-byte relay auth key.
std::string hmac_sha256_hex(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
std::string hmac_hex(const base::SecretKey32& key, std::span<const std::uint8_t> message);
std::string hmac_hex(const base::SecretKey32& key, std::string_view message);

// "pubkey: bad hex", "pubkey: must be 32 bytes".
RelayResult<crypto_core::X25519PublicKey> parse_public_key(std::string_view text);
// The secret and its public key; "device key: bad hex", "device key: must be 32 bytes".
RelayResult<crypto_core::X25519KeyPair> parse_device_key(std::string_view text);
// "relay auth key: bad hex" for every fault, a wrong length included.
RelayResult<base::SecretKey32> parse_auth_key(std::string_view text);

// Whether a received auth code is present and equals the one computed over
// `auth_text`: same length, then every byte compared in constant time. A code
// in upper case does not match. Failure: "relay_unauthenticated".
RelayResult<void> check_auth(const std::optional<std::string>& received, const base::SecretKey32& key,
                             std::span<const std::uint8_t> auth_text);

// The relay group id: the auth code of the group label.
std::string group_id(const base::SecretKey32& auth_key);

// A new device key pair, both halves as lower-case hexadecimal.
struct DeviceKeyTexts {
  base::SecretString secret_hex;
  std::string public_hex;
};
RelayResult<DeviceKeyTexts> generate_device_key();

// The device public key of a secret key text, as lower-case hexadecimal.
RelayResult<std::string> device_public_key_hex(std::string_view secret_text);

}  // namespace safecore::relay
