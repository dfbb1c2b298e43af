/*
 * Sends one failure and one tagged line to a capturing sink and checks their exact text.
 */
#include "base/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace log_test {
// Global because the sink is a plain function and cannot carry state.
std::vector<std::string> captured;
void capture(std::string_view line) { captured.emplace_back(line); }
}  // namespace log_test

TEST(Log, LinesCarryTheProductPrefixOrTheComponentTag) {
  log_test::captured.clear();
  base::testing::set_log_sink(log_test::capture);
  base::log_failure("failed to write sync state", "disk full");
  base::log_tagged("native-pipe", "client connected");
  // Resets the sink so that later log lines are not captured.
  base::testing::set_log_sink(nullptr);
  ASSERT_EQ(log_test::captured.size(), 2u);
  EXPECT_EQ(log_test::captured[0], "[Orbalen] failed to write sync state: disk full");
  EXPECT_EQ(log_test::captured[1], "[native-pipe] client connected");
}
