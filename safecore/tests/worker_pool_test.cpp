#include "safecore/bridge/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/tests/probe_status.hpp"

namespace safecore::bridge {
namespace {

using namespace std::chrono_literals;

// Jobs that hold their worker until the test lets them go.
class Holder {
 public:
  void run() {
    std::unique_lock lock(mutex_);
    ++running_;
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    --running_;
    ++done_;
    changed_.notify_all();
  }
  bool wait_running(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return running_ == n; });
  }
  bool wait_done(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return done_ == n; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::size_t distinct_threads() {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0, done_ = 0;
  bool released_ = false;
  std::set<std::thread::id> threads_;
};

QueuedJob empty_job() { return QueuedJob{}; }

bool wait_live(const WorkerPool& pool, std::size_t n) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (pool.live() != n)
    if (std::chrono::steady_clock::now() > until)
      return false;
    else
      std::this_thread::sleep_for(1ms);
  return true;
}

TEST(WorkerPool, StartsNoThreadBeforeTheFirstJob) {
  WorkerPool pool(4, [](QueuedJob) {});
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.size(), 4u);
}

TEST(WorkerPool, GrowsToItsLimitWhileJobsWaitAndNoFurther) {
  Holder holder;
  WorkerPool pool(3, [&](QueuedJob) { holder.run(); });
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit(empty_job()));
  ASSERT_TRUE(holder.wait_running(3));
  EXPECT_EQ(pool.live(), 3u);
  holder.release();
  ASSERT_TRUE(holder.wait_done(5));
  EXPECT_EQ(holder.distinct_threads(), 3u);
}

TEST(WorkerPool, ThreadsBeyondOneEndAfterTheIdleLimitAndComeBackForWork) {
  Holder holder;
  WorkerPool pool(
      4, [&](QueuedJob) { holder.run(); }, 50ms);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.submit(empty_job()));
  ASSERT_TRUE(holder.wait_running(4));
  holder.release();
  ASSERT_TRUE(holder.wait_done(4));
  // One thread stays, asleep without a timeout; the others end.
  ASSERT_TRUE(wait_live(pool, 1));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(pool.live(), 1u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit(empty_job()));
  ASSERT_TRUE(holder.wait_done(7));
}

TEST(WorkerPool, FinishesQueuedJobsWhenDestroyed) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(2, [&](QueuedJob) {
      std::this_thread::sleep_for(1ms);
      ++ran;
    });
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.submit(empty_job()));
  }
  EXPECT_EQ(ran.load(), 20);
}

// The program's end stops the pool with a limit: queued jobs still run, a job
// that would hold the end for longer is left running, and nothing new is taken.
TEST(WorkerPool, AStopWithALimitFinishesTheQueueAndLeavesAStuckJob) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(2, [&](QueuedJob) { ++ran; });
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.submit(empty_job()));
    EXPECT_EQ(pool.stop(30s), 0u);
    EXPECT_EQ(ran.load(), 10);
    EXPECT_FALSE(pool.submit(empty_job()));
  }

  Holder holder;
  WorkerPool pool(2, [&](QueuedJob) { holder.run(); });
  ASSERT_TRUE(pool.submit(empty_job()));
  ASSERT_TRUE(holder.wait_running(1));
  EXPECT_EQ(pool.stop(50ms), 1u);
  EXPECT_FALSE(pool.submit(empty_job()));
  // The job left running finishes on its own; the pool outlives it here.
  holder.release();
  ASSERT_TRUE(holder.wait_done(1));
  ASSERT_TRUE(wait_live(pool, 0));
}

int probe_status(const std::string& argument) { return base::testing::probe_status(WORKER_POOL_PROBE, argument); }

// In a fresh process held to three arenas, plain threads meet the main
// arena, which the window's thread allocates from; the pool's workers do
// not: one that would hands its place to another thread.
TEST(WorkerPool, WorkersAllocateOffTheMainArena) {
  ASSERT_EQ(probe_status("--plain"), 1) << "plain threads did not meet the main arena: the case shows nothing";
  EXPECT_EQ(probe_status(""), 0);
}

}  // namespace
}  // namespace safecore::bridge
