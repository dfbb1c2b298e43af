// How many threads CPU-bound work may usefully share: the cores this process
// may run on (its affinity mask, which a container or `taskset` narrows),
// not every core the machine has.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <thread>

namespace base {

inline std::size_t usable_cores() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    if (const int count = CPU_COUNT(&set); count > 0) return static_cast<std::size_t>(count);
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace base
