#include "base/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(Random, FillsLargeBuffers) {
  std::vector<std::uint8_t> buffer(1 << 20, 0);
  ASSERT_TRUE(base::fill_random(buffer));
  std::size_t zeros = 0;
  for (auto b : buffer) zeros += b == 0;
  EXPECT_LT(zeros, buffer.size() / 128);  // expected about 1/256
}

TEST(Random, TestSeamMakesEveryCallFail) {
  std::array<std::uint8_t, 8> buffer{};
  {
    base::testing::ScopedRandomFailure failing;
    EXPECT_FALSE(base::fill_random(buffer));
  }
  EXPECT_TRUE(base::fill_random(buffer));
}
