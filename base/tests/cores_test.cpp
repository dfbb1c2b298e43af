#include "base/cores.hpp"

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using std::chrono::nanoseconds;

struct Asked {
  int nice = 0;
  nanoseconds turn{};
  nanoseconds turn_of_thread_started_after{};
};

// What a thread asks of the scheduler after `stand`, and what a thread it
// starts afterwards asks.
Asked asked_after(void (*stand)() noexcept) {
  Asked asked;
  std::jthread([&] {
    stand();
    asked.nice = ::getpriority(PRIO_PROCESS, 0);
    asked.turn = base::requested_turn();
    std::jthread([&] { asked.turn_of_thread_started_after = base::requested_turn(); }).join();
  }).join();
  return asked;
}

// A thread behind the window's keeps a core for a tenth of a millisecond
// at a time at most once the window's thread wakes for it, at the nice
// value it stands at; the window's thread keeps its usual turn.
TEST(Cores, ThreadsBehindTheWindowsAskForTheShortestTurnsAtTheirNiceValue) {
  const nanoseconds usual = base::requested_turn();
  if (usual.count() == 0) GTEST_SKIP() << "this kernel keeps no requested turn";
  constexpr nanoseconds shortest = std::chrono::microseconds(100);
  const struct {
    const char* name;
    void (*stand)() noexcept;
    int nice;
  } cases[] = {
      {"behind the main thread", &base::stand_behind_main_thread, base::behind_main_thread_nice()},
      {"standing back", &base::stand_back_this_thread, 19},
  };
  for (const auto& c : cases) {
    const Asked asked = asked_after(c.stand);
    EXPECT_EQ(asked.nice, c.nice) << c.name;
    EXPECT_EQ(asked.turn, shortest) << c.name;
    EXPECT_EQ(asked.turn_of_thread_started_after, shortest) << c.name;
  }
  EXPECT_EQ(base::requested_turn(), usual);
}

}  // namespace
