// Uniform draws from a range, on bytes of the operating system's random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>

#include "base/random.hpp"
#include "base/secret.hpp"

namespace safecore::generator {

// One instance per generation, so no state is shared between threads. Random
// bytes are fetched in blocks and wiped when the instance goes away: they
// decide the characters of a secret.
class UniformDraw {
 public:
  UniformDraw();

  // A value in [0, bound), bound >= 1, without modulo bias: a widening
  // multiplication of a 32-bit draw, rejecting the few draws that would favour
  // the low values.
  std::expected<std::uint32_t, base::RandomError> below(std::uint32_t bound);

 private:
  std::expected<std::uint32_t, base::RandomError> next_u32();

  static constexpr std::size_t block_size = 256;
  base::SecretBytes block_;
  std::size_t used_ = block_size;
};

}  // namespace safecore::generator
