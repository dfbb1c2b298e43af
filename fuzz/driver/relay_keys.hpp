// The fixed relay keys the relay harness opens envelopes with and the seed
// generator seals its seeds to: this device's key pair, another device's,
// and the account's relay auth key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/secret.hpp"

namespace orbalen::fuzz::relay_keys {

inline constexpr std::string_view device_secret_hex =
    "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100";
inline constexpr std::string_view other_device_secret_hex =
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf";

inline base::SecretKey32 auth_key() {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x40 + i);
  return base::SecretKey32(std::span<const std::uint8_t, 32>(bytes));
}

}  // namespace orbalen::fuzz::relay_keys
