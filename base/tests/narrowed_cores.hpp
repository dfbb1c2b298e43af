// The calling thread held to a few of the processors it may use now, as
// taskset narrows a process: what a small computer looks like to the code
// that sizes its work from the cores.
#pragma once

#include <sched.h>

#include <optional>
#include <utility>

namespace base::testing {

// The first `count` processors of the calling thread's affinity mask; none
// where it has fewer.
inline std::optional<cpu_set_t> first_cores(int count) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (::sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < count) return std::nullopt;
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &first);
      ++taken;
    }
  return first;
}

// While it lives, the calling thread (and the threads it starts) may run on
// the first `count` of its processors only.
class NarrowedCores {
 public:
  // None where the thread has fewer processors, or may not be narrowed.
  static std::optional<NarrowedCores> to(int count) {
    cpu_set_t before;
    CPU_ZERO(&before);
    if (::sched_getaffinity(0, sizeof before, &before) != 0) return std::nullopt;
    const auto first = first_cores(count);
    if (!first || ::sched_setaffinity(0, sizeof *first, &*first) != 0) return std::nullopt;
    return NarrowedCores(before);
  }
  NarrowedCores(NarrowedCores&& other) noexcept
      : before_(other.before_), restore_(std::exchange(other.restore_, false)) {}
  NarrowedCores& operator=(NarrowedCores&&) = delete;
  ~NarrowedCores() {
    if (restore_) (void)::sched_setaffinity(0, sizeof before_, &before_);
  }

 private:
  explicit NarrowedCores(const cpu_set_t& before) : before_(before) {}
  cpu_set_t before_;
  bool restore_ = true;
};

}  // namespace base::testing
