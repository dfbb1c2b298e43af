#include "safecore/lock/guarded.hpp"

#include <gtest/gtest.h>

#include "base/tests/death_tests.hpp"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace safecore::lock {

// Every member of Guarded and its Guard made here, so that clang's
// thread-safety analysis checks each of them whether or not a test calls it.
template class Guarded<int>;

namespace guarded_test {

constexpr LockInfo account_info{"account", "account mutex poisoned", Rank::account};
constexpr LockInfo sessions_info{"sessions", "sessions mutex poisoned", Rank::sessions};
constexpr LockInfo active_info{"active_vault", "active_vault mutex poisoned", Rank::active_vault};
constexpr LockInfo grant_info{"ai grant", "ai grant mutex poisoned", Rank::solitary};

TEST(Guarded, HoldsTheValueAcrossTakes) {
  Guarded<std::vector<int>> numbers(sessions_info, std::vector<int>{1});
  {
    auto guard = numbers.lock();
    ASSERT_TRUE(guard);
    (*guard)->push_back(2);
  }
  auto guard = numbers.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, (std::vector<int>{1, 2}));
}

TEST(Guarded, AHolderLeavingByAnExceptionPoisonsTheLockForGood) {
  Guarded<int> value(sessions_info, 7);
  try {
    auto guard = value.lock();
    ASSERT_TRUE(guard);
    **guard = 8;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.poisoned());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = value.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), Aborted{"sessions mutex poisoned"});
  }
}

TEST(Guarded, AnExceptionCaughtWhileHoldingDoesNotPoison) {
  Guarded<int> value(account_info, 0);
  {
    auto guard = value.lock();
    ASSERT_TRUE(guard);
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(value.poisoned());
  EXPECT_TRUE(value.lock());
}

TEST(Guarded, SerialisesThreads) {
  Guarded<int> counter(sessions_info, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) ++**counter.lock();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(**counter.lock(), 4000);
}

// Cache filling lets calls go first: waiting for the waiting takers ends
// only once the blocked one has the lock, so whatever takes it next finds
// that taker's work done.
TEST(Guarded, WaitingForWaitingTakersEndsOnlyOnceTheyHaveTheLock) {
  Guarded<int> value(sessions_info, 0);
  auto held = value.lock();
  ASSERT_TRUE(held);
  std::thread taker([&] { **value.lock() = 1; });
  while (value.takers_waiting() == 0) std::this_thread::yield();
  int seen_after_waiting = -1;
  std::thread filler([&] {
    value.wait_while_takers_wait();
    seen_after_waiting = **value.lock();
  });
  // Ends the guard inside `held` (the analysis cannot follow a guard moved
  // into a variable of its own).
  held = std::unexpected(Aborted{"let go"});
  taker.join();
  filler.join();
  EXPECT_EQ(seen_after_waiting, 1);
  EXPECT_EQ(value.takers_waiting(), 0);
  value.wait_while_takers_wait();  // nobody waits: returns at once
}

TEST(LockOrder, RisingRanksMayBeHeldTogether) {
  Guarded<int> account(account_info, 0), sessions(sessions_info, 0), active(active_info, 0);
  auto a = account.lock();
  auto s = sessions.lock();
  auto v = active.lock();
  EXPECT_TRUE(a && s && v);
}

#ifndef NDEBUG
void take_account_inside_sessions() {
  Guarded<int> sessions(sessions_info, 0);
  Guarded<int> account(account_info, 0);
  auto s = sessions.lock();
  auto a = account.lock();
}

void take_sessions_inside_grant() {
  Guarded<int> grant(grant_info, 0);
  Guarded<int> sessions(sessions_info, 0);
  auto g = grant.lock();
  auto s = sessions.lock();
}

void take_sessions_twice() {
  Guarded<int> sessions(sessions_info, 0);
  auto first = sessions.lock();
  auto second = sessions.lock();
}

TEST(LockOrderDeathTest, DebugBuildsStopAtAWrongOrder) {
  base::testing::use_fastest_sound_death_test_style();
  EXPECT_DEATH(take_account_inside_sessions(), "lock order violated: taking account while holding sessions");
  EXPECT_DEATH(take_sessions_inside_grant(), "lock order violated: taking sessions while holding ai grant");
  EXPECT_DEATH(take_sessions_twice(), "lock order violated: taking sessions while holding sessions");
}
#endif

}  // namespace guarded_test
}  // namespace safecore::lock
