// Helpers shared by the crypto_core tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/kdf.hpp"

namespace crypto_core::test {

// Tests run Argon2id only at the client minimum so they stay fast.
inline constexpr KdfCost fast_cost = client_minimum_kdf_cost;

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  auto decoded = base::hex_decode(hex);
  EXPECT_TRUE(decoded.has_value()) << "bad hex in test";
  if (!decoded) return {};
  return {decoded->begin(), decoded->end()};
}

template <class T>
std::string error_text(const std::expected<T, CryptoError>& result) {
  return result ? std::string("(success)") : result.error().describe();
}

// The display text of a failed result, or "(success)".
#define EXPECT_CRYPTO_ERROR(expr, text) EXPECT_EQ(::crypto_core::test::error_text(expr), std::string(text))

inline constexpr std::string_view decrypt_text = "decrypt or authentication failed";
inline constexpr std::string_view rng_text = "system rng failed";

// Runs a shell command and returns its standard output (empty on failure).
inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace crypto_core::test
