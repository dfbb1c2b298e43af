// What the key and the encoding halves of the authenticator share.
#pragma once

#include <array>
#include <cstdint>

#include "safecore/passkey/passkey.hpp"

namespace safecore::passkey {

// The public key's coordinates: x alone for Ed25519, x and y for P-256.
struct PublicKey {
  std::int32_t algorithm = eddsa_algorithm;
  std::array<std::uint8_t, 32> x{};
  std::array<std::uint8_t, 32> y{};
};

PasskeyResult<PublicKey> public_key(const PasskeyKey& key);

}  // namespace safecore::passkey
