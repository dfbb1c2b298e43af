#include "safecore/generator/uniform_draw.hpp"

namespace safecore::generator {

UniformDraw::UniformDraw() : block_(block_size) {}

std::expected<std::uint32_t, base::RandomError> UniformDraw::next_u32() {
  if (used_ + 4 > block_.size()) {
    if (auto filled = base::fill_random(block_); !filled) return std::unexpected(filled.error());
    used_ = 0;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | block_[used_ + static_cast<std::size_t>(i)];
  base::secure_wipe(block_.data() + used_, 4);
  used_ += 4;
  return value;
}

std::expected<std::uint32_t, base::RandomError> UniformDraw::below(std::uint32_t bound) {
  // Lemire's method: the high word of draw * bound is uniform once the low
  // words below (2^32 mod bound) are rejected.
  if (bound <= 1) return 0;
  const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
  for (;;) {
    auto draw = next_u32();
    if (!draw) return std::unexpected(draw.error());
    const std::uint64_t product = std::uint64_t{*draw} * bound;
    if (static_cast<std::uint32_t>(product) >= threshold) return static_cast<std::uint32_t>(product >> 32);
  }
}

}  // namespace safecore::generator
