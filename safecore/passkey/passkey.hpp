// The software authenticator behind the browser extension's passkeys: key
// material for EdDSA (-8) and ES256 (-7), its text form in passkey items,
// the registration's authenticator data, "none" attestation object and COSE
// key, and assertion signatures. Keeps no state; reads only the system
// random source.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"

namespace safecore::passkey {

inline constexpr std::int32_t eddsa_algorithm = -8;
inline constexpr std::int32_t es256_algorithm = -7;
inline constexpr std::size_t credential_id_size = 16;

struct PasskeyError {
  enum class Kind : std::uint8_t { invalid_algorithm, signature, invalid_private_key, cbor_encode, rand };
  Kind kind = Kind::signature;
  std::int32_t algorithm = 0;  // invalid_algorithm only
  std::string text;            // every other kind

  static PasskeyError invalid_algorithm(std::int32_t algorithm) { return {Kind::invalid_algorithm, algorithm, {}}; }
  static PasskeyError of(Kind kind, std::string text) { return {kind, 0, std::move(text)}; }
  std::string display() const;
};

template <class T>
using PasskeyResult = std::expected<T, PasskeyError>;

using CredentialId = std::array<std::uint8_t, credential_id_size>;
using Bytes = std::vector<std::uint8_t>;

// The private key is the Ed25519 seed (-8) or the big-endian P-256 scalar
// (-7); it is wiped with the key.
struct PasskeyKey {
  base::SecretKey32 private_key;
  CredentialId credential_id{};
  std::int32_t algorithm = eddsa_algorithm;
};

// Standard base64 without padding: 22 characters of credential id, 43 of
// private key.
struct StoredPasskey {
  std::string credential_id_b64;
  base::SecretString private_key_b64;
  std::int32_t algorithm = eddsa_algorithm;
};

struct Registration {
  Bytes attestation_object;
  Bytes auth_data;
  CredentialId credential_id{};
};

struct Assertion {
  Bytes auth_data;  // 37 bytes
  Bytes signature;
};

PasskeyResult<PasskeyKey> generate(std::int32_t algorithm);
StoredPasskey to_stored(const PasskeyKey& key);
PasskeyResult<PasskeyKey> from_stored(const StoredPasskey& stored);

PasskeyResult<Bytes> cose_public_key(const PasskeyKey& key);
PasskeyResult<Bytes> registration_auth_data(std::string_view rp_id, const PasskeyKey& key, std::uint32_t counter,
                                            bool user_verified);
PasskeyResult<Bytes> attestation_object(std::span<const std::uint8_t> auth_data);
PasskeyResult<Registration> make_registration(std::string_view rp_id, const PasskeyKey& key, std::uint32_t counter,
                                              bool user_verified);
// `client_data` is the clientDataJSON exactly as the browser hashes it.
PasskeyResult<Assertion> make_assertion(std::string_view rp_id, const PasskeyKey& key,
                                        std::span<const std::uint8_t> client_data, std::uint32_t counter,
                                        bool user_verified);
PasskeyResult<Bytes> sign(const PasskeyKey& key, std::span<const std::uint8_t> message);

// Standard alphabet, no "=" written or accepted, unused trailing bits zero.
std::string b64_encode(std::span<const std::uint8_t> bytes);
PasskeyResult<base::SecretBytes> b64_decode(std::string_view text);
// The decoder's fault for a text it refuses ("Invalid symbol 45, offset 3."
// and the like); empty for a text it accepts.
std::string b64_fault(std::string_view text);

}  // namespace safecore::passkey
