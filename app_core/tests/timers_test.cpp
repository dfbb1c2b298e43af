/*
 * Checks when timers fire, how a restart or destruction cancels them, and what becomes of them
 * when their scheduler ends. On virtual timers a callback runs only inside advance(), which moves
 * the test clock along to each due time, so order and times can be compared exactly. System timers
 * fire from the event loop, so those tests ensure the application first and then process events
 * until the callback has run.
 */
#include "app_core/time/timers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"

namespace app_core::time {
namespace timers_test {

using std::chrono::milliseconds;

// Declaration order matters: the scheduler is built on the clock, so the clock must come first and
// be destroyed last.
struct VirtualTimersTest : ::testing::Test {
  base::testing::TestClock clock;
  testing::VirtualTimers timers{clock};
  std::vector<std::string> fired;
};

TEST_F(VirtualTimersTest, TimersFireOnlyAsVirtualTimeAdvancesInDueOrder) {
  Timer debounce(timers);
  Timer poll(timers);
  debounce.start_once(milliseconds(800), [&] { fired.push_back("debounce"); });
  poll.start_repeating(milliseconds(400), [&] { fired.push_back("poll"); });
  const auto start = clock.boot_now();
  timers.advance(milliseconds(399));
  EXPECT_TRUE(fired.empty());
  timers.advance(milliseconds(1));
  EXPECT_EQ(fired, std::vector<std::string>{"poll"});
  // Goes from 400 ms to 1200 ms in one step: the debounce and the second poll at 800, the third
  // poll at 1200. A repeating timer catches up on each period it passes.
  timers.advance(milliseconds(800));
  // At 800 ms both are due: the one started first runs first.
  EXPECT_EQ(fired, (std::vector<std::string>{"poll", "debounce", "poll", "poll"}));
  EXPECT_FALSE(debounce.is_active());
  EXPECT_TRUE(poll.is_active());
  EXPECT_EQ(clock.boot_now().since_boot - start.since_boot, milliseconds(1200));
}

TEST_F(VirtualTimersTest, RestartingReplacesThePendingRunAndDestroyingCancels) {
  {
    Timer debounce(timers);
    debounce.start_once(milliseconds(800), [&] { fired.push_back("first"); });
    timers.advance(milliseconds(500));
    // Restarting at 500 ms moves the due time from 800 to 1300. The next 799 ms end at 1299, past
    // the first deadline and 1 ms short of the new one.
    debounce.start_once(milliseconds(800), [&] { fired.push_back("second"); });
    timers.advance(milliseconds(799));
    EXPECT_TRUE(fired.empty());
    timers.advance(milliseconds(1));
    EXPECT_EQ(fired, std::vector<std::string>{"second"});
    // Still pending when the block ends, so the timer's destructor has to cancel it.
    debounce.start_once(milliseconds(10), [&] { fired.push_back("never"); });
  }
  timers.advance(milliseconds(100));
  EXPECT_EQ(fired, std::vector<std::string>{"second"});
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(VirtualTimersTest, ATaskSeesTheClockAtItsDueTimeAndTimersItStartsFireInTheSameAdvance) {
  Timer outer(timers);
  Timer inner(timers);
  const auto start = clock.boot_now().since_boot;
  std::vector<milliseconds> at;
  outer.start_once(milliseconds(100), [&] {
    at.push_back(std::chrono::duration_cast<milliseconds>(clock.boot_now().since_boot - start));
    // Started while the clock reads 100 ms, so it is due at 150. Had advance() jumped straight to
    // its end, the two times would both read 1000.
    inner.start_once(milliseconds(50), [&] {
      at.push_back(std::chrono::duration_cast<milliseconds>(clock.boot_now().since_boot - start));
    });
  });
  timers.advance(milliseconds(1000));
  EXPECT_EQ(at, (std::vector<milliseconds>{milliseconds(100), milliseconds(150)}));
}

// A timer whose owner outlives the scheduler (a panel torn down after the
// window's timers) is cancelled by the scheduler's end; cancelling it again
// or destroying it must not reach the scheduler that is gone.
TEST(Timers, ATimerOutlivingItsSchedulerIsNoLongerActive) {
  app_core::testing::ensure_application();
  base::testing::TestClock clock;
  // Held by pointer so that the schedulers can be ended before the timers declared after them.
  auto virtual_timers = std::make_unique<testing::VirtualTimers>(clock);
  auto system_timers = make_system_timers();
  Timer repeating(*virtual_timers);
  Timer once(*system_timers);
  repeating.start_repeating(milliseconds(5), [] {});
  once.start_once(milliseconds(60'000), [] {});
  // Passes the runs at 5 and 10 ms; the timer stays active with its next run pending when the
  // scheduler ends.
  virtual_timers->advance(milliseconds(12));
  EXPECT_TRUE(repeating.is_active());
  virtual_timers.reset();
  system_timers.reset();
  EXPECT_FALSE(repeating.is_active());
  EXPECT_FALSE(once.is_active());
  repeating.cancel();
  once.cancel();
}

TEST(SystemTimers, AOneShotRunsOnTheEventLoop) {
  app_core::testing::ensure_application();
  auto timers = make_system_timers();
  Timer once(*timers);
  int runs = 0;
  once.start_once(milliseconds(1), [&] { ++runs; });
  EXPECT_TRUE(once.is_active());
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return runs == 1; }));
  EXPECT_FALSE(once.is_active());
}

TEST(SystemTimers, ADeadlineAlreadyPastRunsAtOnce) {
  app_core::testing::ensure_application();
  auto timers = make_system_timers();
  Timer late(*timers);
  int runs = 0;
  // A negative delay, as from a deadline 40 ms ago, is accepted and still runs through the event
  // loop.
  late.start_once(milliseconds(-40), [&] { ++runs; });
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return runs == 1; }));
}

}  // namespace timers_test
}  // namespace app_core::time
