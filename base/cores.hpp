// How many threads CPU-bound work may usefully share: the cores this process
// may run on (its affinity mask, which a container or `taskset` narrows),
// not every core the machine has. Work that runs behind the user's back
// (the upkeep after an unlock, the rating of the security scan) gets a few
// of them only, and its threads stand back for everything else.
#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

namespace base {

namespace detail {
// At most this many threads for work started on this thread; 0: no bound.
inline thread_local std::size_t core_budget = 0;
}  // namespace detail

// The cores of the affinity mask, whatever budget this thread has.
inline std::size_t cores_in_mask() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    if (const int count = CPU_COUNT(&set); count > 0) return static_cast<std::size_t>(count);
  return std::max(1u, std::thread::hardware_concurrency());
}

inline std::size_t usable_cores() noexcept {
  const std::size_t count = cores_in_mask();
  return detail::core_budget == 0 ? count : std::min(count, detail::core_budget);
}

// The threads background work shares: a quarter of the cores, one at least
// and two at most, so that it never keeps a core of the user's busy for long.
inline std::size_t background_threads() noexcept { return std::clamp<std::size_t>(cores_in_mask() / 4, 1, 2); }

// While it lives, work this thread starts spreads over `threads` at most.
class CoreBudget {
 public:
  explicit CoreBudget(std::size_t threads) noexcept : before_(detail::core_budget) {
    detail::core_budget = std::max<std::size_t>(1, threads);
  }
  ~CoreBudget() { detail::core_budget = before_; }
  CoreBudget(const CoreBudget&) = delete;
  CoreBudget& operator=(const CoreBudget&) = delete;

 private:
  std::size_t before_;
};

// Makes the calling thread (and the threads it starts later) yield to every
// other thread of the machine: the lowest nice value, and the shortest turns
// on a core. A thread cannot take it back, so only threads made for
// background work call it.
void stand_back_this_thread() noexcept;

// The nice value of work the user waits for that is not the window's own
// (the core's calls, the threads that share their work): a few steps behind
// the process's main thread, which runs the window, so that on a small
// computer a frame does not wait for a core while they read.
int behind_main_thread_nice() noexcept;

// Makes the calling thread (and the threads it starts later) run at that
// nice value, in the shortest turns; a thread already further back stays
// there. Like standing back, it cannot be taken back.
void stand_behind_main_thread() noexcept;

// The length of the turns on a core the calling thread asks the scheduler
// for; zero where the kernel keeps no such request.
std::chrono::nanoseconds requested_turn() noexcept;

}  // namespace base
