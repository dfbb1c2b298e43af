// Random bytes from the operating system's source, with failures as CryptoError.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"

namespace crypto_core {

// Fills the buffer; an empty buffer succeeds without asking the source.
std::expected<void, CryptoError> fill_random(std::span<std::uint8_t> out) noexcept;

std::expected<base::SecretKey32, CryptoError> random_key32() noexcept;

// Public random values: nonces, salts, ids.
template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, CryptoError> random_array() noexcept {
  std::array<std::uint8_t, N> out{};
  if (auto filled = fill_random(out); !filled) return std::unexpected(filled.error());
  return out;
}

}  // namespace crypto_core
