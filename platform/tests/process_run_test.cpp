// Running a program to its end: its input given, its output and exit status
// collected, no shell in between, and a program that outlives the time-out killed.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/process_run.hpp"

namespace process_run_test {

namespace process = platform::process;

TEST(RunToEnd, CollectsOutputErrorAndStatusWithTheInputGiven) {
  auto ran = process::run_to_end(
      {"sh", {"-c", "cat; echo oops >&2; exit 3"}, base::SecretString("typed"), true, std::chrono::seconds(10)});
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->out, "typed");
  EXPECT_EQ(ran->err, "oops\n");
  EXPECT_EQ(ran->exit_code, 3);
}

TEST(RunToEnd, ArgumentsReachTheProgramAsTheyAre) {
  auto ran =
      process::run_to_end({"printf", {"%s|", "a b", "$(id)", "'"}, std::nullopt, true, std::chrono::seconds(10)});
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->out, "a b|$(id)|'|");
}

TEST(RunToEnd, AProgramThatIsMissingOrTooSlowIsAnError) {
  auto missing = process::run_to_end({"/nonexistent/adb", {}, std::nullopt, true, std::chrono::seconds(10)});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, process::RunError::Stage::start);
  const auto start = std::chrono::steady_clock::now();
  auto slow = process::run_to_end({"sleep", {"30"}, std::nullopt, true, std::chrono::milliseconds(200)});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().stage, process::RunError::Stage::wait);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(RunToEnd, AReaderThatLeavesEarlyFailsTheInputWithoutEndingUs) {
  const base::SecretString big(std::string(1 << 20, 'x'));
  auto ran = process::run_to_end({"sh", {"-c", "exit 0"}, big, false, std::chrono::seconds(10)});
  if (ran)
    EXPECT_EQ(ran->exit_code, 0);
  else
    EXPECT_EQ(ran.error().stage, process::RunError::Stage::input);
}

}  // namespace process_run_test
