// SPAKE2 with two asymmetric sides over the edwards25519 group, on
// libsodium's point arithmetic, with the parameters of python-spake2 0.8
// (its M and N, its HKDF password scalar and its transcript hash), so that
// either end can be that implementation.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::lan_sync {

enum class Spake2Side : std::uint8_t { a = 'A', b = 'B' };

enum class Spake2Error {
  bad_message,  // not 33 bytes, a side byte other than the peer's, or no valid point
  reflected,    // our own message came back
  degenerate,   // the shared point is the identity
};

inline constexpr std::size_t spake2_message_size = 33;
using Spake2Message = std::array<std::uint8_t, spake2_message_size>;

class Spake2 {
 public:
  // A fresh random scalar (64 random bytes reduced modulo the group order).
  Spake2(Spake2Side side, std::span<const std::uint8_t> password, std::string_view id_a, std::string_view id_b);
  // A fixed scalar (32 bytes little-endian, reduced modulo the order), for
  // known-answer checks.
  Spake2(Spake2Side side, std::span<const std::uint8_t> password, std::string_view id_a, std::string_view id_b,
         std::span<const std::uint8_t, 32> scalar);

  // This side's message: the side byte and the compressed point.
  const Spake2Message& message() const noexcept { return message_; }

  // The 32-byte shared key from the peer's message.
  std::expected<base::SecretKey32, Spake2Error> finish(std::span<const std::uint8_t> peer_message) const;

 private:
  void compute_message();

  Spake2Side side_;
  std::string_view id_a_;
  std::string_view id_b_;
  base::SecretBytes password_;
  base::SecretKey32 password_scalar_;
  base::SecretKey32 scalar_;
  Spake2Message message_{};
};

// The password scalar: HKDF-SHA256 (empty salt, info "SPAKE2 pw") to 48
// bytes read as a big-endian number, modulo the group order; little-endian.
base::SecretKey32 spake2_password_scalar(std::span<const std::uint8_t> password);

// The blinding points of sides A (M) and B (N), compressed.
extern const std::array<std::uint8_t, 32> spake2_point_m;
extern const std::array<std::uint8_t, 32> spake2_point_n;

}  // namespace safecore::lan_sync
