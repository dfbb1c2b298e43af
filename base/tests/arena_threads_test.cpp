#include "base/arena_threads.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/cores.hpp"
#include "base/tests/narrowed_cores.hpp"
#include "base/tests/probe_status.hpp"

namespace {

// Which threads ran which shares, and how often.
struct Seen {
  explicit Seen(std::size_t shares) : runs(shares) {}
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<std::atomic<int>> runs;
  void note(std::size_t share) {
    ++runs[share];
    const std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
  }
};

TEST(ArenaThreads, EveryShareRunsOnceOnTheKeptThreadsWhileTheCallerWaits) {
  base::ArenaThreads threads(3);
  ASSERT_EQ(threads.size(), 3U);
  std::set<std::thread::id> over_all_runs;
  for (const std::size_t shares : {1U, 3U, 7U}) {
    Seen seen(shares);
    ASSERT_TRUE(threads.try_run(shares, [&](std::size_t share) { seen.note(share); }));
    for (std::size_t share = 0; share < shares; ++share) EXPECT_EQ(seen.runs[share], 1) << share;
    // More shares than threads go to whichever thread is free first.
    if (shares <= 3)
      EXPECT_EQ(seen.threads.size(), shares);
    else
      EXPECT_LE(seen.threads.size(), 3U);
    EXPECT_FALSE(seen.threads.contains(std::this_thread::get_id()));
    over_all_runs.insert(seen.threads.begin(), seen.threads.end());
  }
  EXPECT_EQ(over_all_runs.size(), 3U);  // the same threads, run after run
  // Held to fewer threads than the set has: no more of them take part.
  Seen bounded(9);
  ASSERT_TRUE(threads.try_run(
      9, [&](std::size_t share) { bounded.note(share); }, 2));
  for (std::size_t share = 0; share < 9; ++share) EXPECT_EQ(bounded.runs[share], 1) << share;
  EXPECT_LE(bounded.threads.size(), 2U);
}

// A thread held back in its share (here by a wait; by the system in a busy
// window) leaves the shares beyond the threads to the others: the run ends
// once they are done, not after the held thread's turn comes round to them.
TEST(ArenaThreads, SharesBeyondTheThreadsGoToThoseFreeWhileOneIsHeld) {
  base::ArenaThreads threads(2);
  ASSERT_EQ(threads.size(), 2U);
  constexpr std::size_t shares = 8;
  Seen seen(shares);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t others_done = 0;
  bool all_others_done = false;
  ASSERT_TRUE(threads.try_run(shares, [&](std::size_t share) {
    std::unique_lock lock(mutex);
    if (share == 0) {
      all_others_done = changed.wait_for(lock, std::chrono::seconds(20), [&] { return others_done == shares - 1; });
    } else {
      ++others_done;
      changed.notify_all();
    }
    lock.unlock();
    seen.note(share);
  }));
  EXPECT_TRUE(all_others_done) << "a share waited for the held thread";
  for (std::size_t share = 0; share < shares; ++share) EXPECT_EQ(seen.runs[share], 1) << share;
}

// A run that holds `threads` from another thread until it is dropped.
class HeldRun {
 public:
  explicit HeldRun(base::ArenaThreads& threads)
      : runner_([this, &threads] {
          threads.try_run(1, [this](std::size_t) {
            std::unique_lock lock(mutex_);
            holding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
          });
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_; });
  }
  ~HeldRun() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  std::jthread runner_;  // last: joined before the rest goes
};

// While one run holds the threads, another caller is refused at once, and
// the split for allocating work still does every share, on threads of its own.
TEST(ArenaThreads, ARunWhileAnotherHoldsTheThreadsIsRefusedAndTheSplitGoesElsewhere) {
  base::ArenaThreads threads(2);
  {
    const HeldRun held(threads);
    EXPECT_FALSE(threads.try_run(2, [](std::size_t) { ADD_FAILURE() << "ran beside the held run"; }));
  }

  // The process's own set, busy the same way, as the manifest's reader meets it.
  base::ArenaThreads* own = base::process_arena_threads();
  ASSERT_NE(own, nullptr);
  const HeldRun held(*own);
  Seen seen(4);
  EXPECT_EQ(base::split_allocating_work(100, 4, [&](std::size_t share, base::WorkRange) { seen.note(share); }), 4U);
  for (std::size_t share = 0; share < 4; ++share) EXPECT_EQ(seen.runs[share], 1) << share;
  // More shares than threads: on threads of their own, no more threads than asked.
  Seen spread(8);
  EXPECT_EQ(base::split_allocating_shares(100, 8, 2, [&](std::size_t share, base::WorkRange) { spread.note(share); }),
            8U);
  for (std::size_t share = 0; share < 8; ++share) EXPECT_EQ(spread.runs[share], 1) << share;
  EXPECT_LE(spread.threads.size(), 2U);
}

// Work stood back to the lowest priority keeps it: its shares do not go to
// the process's threads, which run at the priority they were made with.
TEST(ArenaThreads, BackgroundWorkIsSplitOnThreadsAsStoodBackAsItself) {
  Seen made(2);
  base::split_allocating_work(100, 2, [&](std::size_t share, base::WorkRange) { made.note(share); });
  std::vector<int> nice(3, 0);
  std::set<std::thread::id> background;
  std::mutex mutex;
  std::jthread([&] {
    base::stand_back_this_thread();
    base::split_allocating_work(100, 3, [&](std::size_t share, base::WorkRange) {
      nice[share] = ::getpriority(PRIO_PROCESS, 0);
      const std::lock_guard lock(mutex);
      background.insert(std::this_thread::get_id());
    });
  }).join();
  for (std::size_t share = 0; share < 3; ++share) EXPECT_EQ(nice[share], 19) << share;
  for (const auto& thread : made.threads) EXPECT_FALSE(background.contains(thread));
}

// The process's threads run their shares a few steps behind the main
// thread (the window's), and the core's calls, which stand that far behind,
// still hand their shares to them.
TEST(ArenaThreads, TheProcessesThreadsRunJustBehindTheMainThreadAndServeTheCallsThere) {
  const int main_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  const int behind = base::behind_main_thread_nice();
  if (behind == main_nice) GTEST_SKIP() << "the tests run at the lowest priority: nothing stands behind them";
  const auto caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> off_caller_nice;
  Seen from_main(4);
  base::split_allocating_work(100, 4, [&](std::size_t share, base::WorkRange) {
    from_main.note(share);
    if (std::this_thread::get_id() == caller) return;
    const std::lock_guard lock(mutex);
    off_caller_nice.push_back(::getpriority(PRIO_PROCESS, 0));
  });
  ASSERT_FALSE(off_caller_nice.empty());
  for (const int nice : off_caller_nice) EXPECT_EQ(nice, behind);
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), main_nice);

  Seen from_call(4);
  int call_nice = 0;
  std::jthread([&] {
    base::stand_behind_main_thread();
    call_nice = ::getpriority(PRIO_PROCESS, 0);
    base::split_allocating_work(100, 4, [&](std::size_t share, base::WorkRange) { from_call.note(share); });
  }).join();
  EXPECT_EQ(call_nice, behind);
  std::vector<std::thread::id> shared;
  std::ranges::set_intersection(from_main.threads, from_call.threads, std::back_inserter(shared));
  EXPECT_FALSE(shared.empty()) << "the call's shares went to threads of their own";
}

int probe_status(const std::string& argument) { return base::testing::probe_status(ARENA_THREADS_PROBE, argument); }

// In a fresh process of glibc's malloc held to four arenas, with two
// threads holding arenas already, four threads started one at a time share
// an arena; the arena threads started the same way use the three arenas
// that are not the main one (the window's thread allocates from that).
TEST(ArenaThreads, ThreadsAreKeptOnlyOnArenasNoOtherOfThemHolds) {
  ASSERT_EQ(probe_status("--plain"), 0) << "plain threads did not share an arena: the case shows nothing";
  EXPECT_EQ(probe_status(""), 0);
}

// A thread that keeps busy allocating beside the window's thread (a long
// list made into items) is started off the main arena, which glibc hands
// in its turn to some of the threads a program starts.
TEST(ArenaThreads, AThreadStartedOffTheMainHeapNeverAllocatesFromIt) {
  ASSERT_EQ(probe_status("--plain-main"), 0) << "no plain thread was handed the main arena: the case shows nothing";
  EXPECT_EQ(probe_status("--off-main"), 0);
  // The window's thread starts the listing's thread: it never waits for it.
  EXPECT_EQ(probe_status("--unwaited"), 0);
}

// What the probe prints with --sizes when it runs on the first `cores` of
// this process's cores alone (its affinity mask narrowed before it starts,
// as taskset does); empty when it could not run.
std::string sizes_on_cores(int cores) {
  const auto narrowed = base::testing::first_cores(cores);
  if (!narrowed) return "";
  int out[2];
  if (::pipe(out) != 0) return "";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    if (::sched_setaffinity(0, sizeof *narrowed, &*narrowed) != 0) ::_exit(126);
    ::execl(ARENA_THREADS_PROBE, ARENA_THREADS_PROBE, "--sizes", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

// On a small computer (or one that taskset narrows) the malloc arenas and
// the allocating threads follow the cores the process may run on, not the
// eight cores the desktop program's work was first sized for.
TEST(ArenaThreads, ParallelWorkIsSizedFromTheCoresTheProcessMayUse) {
  struct Case {
    int cores;
    int arenas;
    std::size_t threads;
  };
  const Case cases[] = {{1, 2, 1}, {2, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cores);
    if (base::cores_in_mask() < static_cast<std::size_t>(c.cores)) GTEST_SKIP() << "fewer cores than the case";
    std::istringstream printed(sizes_on_cores(c.cores));
    std::size_t cores = 0, threads = 0, kept = 0;
    int arenas = 0;
    ASSERT_TRUE(printed >> cores >> arenas >> threads >> kept) << "the probe did not run";
    EXPECT_EQ(cores, static_cast<std::size_t>(c.cores));
    EXPECT_EQ(arenas, c.arenas);
    EXPECT_EQ(threads, c.threads);
    EXPECT_GE(kept, 1u);
    EXPECT_LE(kept, c.threads);
  }
  // Many cores keep the bound the work was measured at.
  if (base::cores_in_mask() >= 8) {
    std::istringstream printed(sizes_on_cores(8));
    std::size_t cores = 0, threads = 0;
    int arenas = 0;
    ASSERT_TRUE(printed >> cores >> arenas >> threads);
    EXPECT_EQ(arenas, 8);
    EXPECT_EQ(threads, 7u);
  }
}

// Readied, the threads' heaps can hold what they were readied for without
// growing again; only made, they cannot.
TEST(ArenaThreads, ReadiedThreadsHeapsHaveTheirRoomAhead) {
  if (probe_status("--made 8") == 3) GTEST_SKIP() << "strict overcommit takes a shrunk heap's room back";
  ASSERT_EQ(probe_status("--made 8"), 1) << "fresh heaps held 8 MiB already: the case shows nothing";
  EXPECT_EQ(probe_status("--ready 8"), 0);
}

}  // namespace
