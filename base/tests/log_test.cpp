#include "base/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> captured;
void capture(std::string_view line) { captured.emplace_back(line); }
}  // namespace

TEST(Log, LinesCarryTheProductPrefixOrTheComponentTag) {
  captured.clear();
  base::testing::set_log_sink(capture);
  base::log_failure("failed to write sync state", "disk full");
  base::log_tagged("native-pipe", "client connected");
  base::testing::set_log_sink(nullptr);
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[0], "[Orbalen] failed to write sync state: disk full");
  EXPECT_EQ(captured[1], "[native-pipe] client connected");
}
