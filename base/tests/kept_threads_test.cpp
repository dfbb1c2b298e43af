/*
 * Checks a fixed set of threads that run jobs handed to them. Jobs report to a shared Runs under
 * its mutex, and the test thread waits there until enough have run before it looks at their order
 * and thread ids. A further test uses promises to hold one job open while its KeptThreads is
 * destroyed.
 */
#include "base/kept_threads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace base {
namespace {

// What jobs saw, and a wait until `count` of them have run.
struct Runs {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> order;
  // A set, so its size is the number of different threads that ran a job.
  std::set<std::thread::id> threads;

  void record(int job) {
    std::lock_guard hold(mutex);
    order.push_back(job);
    threads.insert(std::this_thread::get_id());
    done.notify_all();
  }
  bool wait_for(std::size_t count) {
    std::unique_lock hold(mutex);
    // The predicate also covers jobs that finished before the wait began. After 30 seconds the
    // result is false, so a lost job fails the test and does not hang it.
    return done.wait_for(hold, std::chrono::seconds(30), [&] { return order.size() >= count; });
  }
};

TEST(KeptThreads, JobsRunOnTheKeptThreadsOnlyAndOneThreadKeepsTheirOrder) {
  for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(count);
    Runs runs;
    KeptThreads threads(count);
    ASSERT_EQ(threads.size(), count);
    // The job number is captured by value because the loop variable changes while jobs are still
    // queued.
    for (int job = 0; job < 40; ++job) ASSERT_TRUE(threads.run([&runs, job] { runs.record(job); }));
    ASSERT_TRUE(runs.wait_for(40));
    std::lock_guard hold(runs.mutex);
    // An upper bound, since one quick thread may take all 40 jobs.
    EXPECT_LE(runs.threads.size(), count) << "no thread is made for a job";
    EXPECT_FALSE(runs.threads.contains(std::this_thread::get_id()));
    if (count == 1) {
      std::vector<int> given(40);
      for (int job = 0; job < 40; ++job) given[static_cast<std::size_t>(job)] = job;
      EXPECT_EQ(runs.order, given);
    }
  }
}

// The owner goes without waiting for a job under way, which still ends.
TEST(KeptThreads, AJobUnderWayWhenTheOwnerGoesStillEnds) {
  std::promise<void> release;
  std::promise<void> started;
  std::promise<void> ended;
  {
    KeptThreads threads(1);
    ASSERT_TRUE(threads.run([&, go = release.get_future().share()] {
      started.set_value();
      go.wait();
      ended.set_value();
    }));
    // Makes sure the job is under way and not merely queued when the block ends.
    started.get_future().wait();
  }
  // Comes after the owner is gone: a destructor that waited for the job would block forever here.
  release.set_value();
  EXPECT_EQ(ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(KeptThreads, WithoutThreadsNothingRuns) {
  KeptThreads none(0);
  EXPECT_EQ(none.size(), 0u);
  bool ran = false;
  EXPECT_FALSE(none.run([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace base
