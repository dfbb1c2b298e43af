/*
 * Turns a failure of the base random source into a CryptoError of kind Rng and draws 32-byte keys
 * through that same path.
 */
#include "crypto_core/random.hpp"

#include "base/random.hpp"

namespace crypto_core {

std::expected<void, CryptoError> fill_random(std::span<std::uint8_t> out) noexcept {
  if (out.empty()) return {};
  if (!base::fill_random(out)) return std::unexpected(CryptoError(CryptoError::Kind::Rng));
  return {};
}

std::expected<base::SecretKey32, CryptoError> random_key32() noexcept {
  base::SecretKey32 key;
  // Filled in place, so no plain buffer ever holds the key.
  if (auto filled = fill_random(key.mutable_bytes()); !filled) return std::unexpected(filled.error());
  return key;
}

}  // namespace crypto_core
