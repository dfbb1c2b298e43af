// Work over many independent entries, spread over a few threads: each thread
// takes one run of consecutive entries, so that what each makes can be put
// together in order afterwards.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/cores.hpp"

namespace base {

// The entries [from, to) of one share out of `shares` over `count` entries.
struct WorkRange {
  std::size_t from = 0;
  std::size_t to = 0;
};

inline WorkRange work_range(std::size_t count, std::size_t shares, std::size_t share) noexcept {
  return {count * share / shares, count * (share + 1) / shares};
}

// The threads for `count` entries at `per_thread` entries a thread at
// least: no more than `most`, nor than the cores this thread may use.
inline std::size_t threads_for(std::size_t count, std::size_t per_thread, std::size_t most) noexcept {
  return std::min({usable_cores(), most, count / per_thread});
}

// Calls work(share, range) for each of `shares` (no more than `count`, one at
// least) runs of [0, count), the first on the calling thread and the others
// on threads of their own, and returns when all are done. A share whose
// thread cannot be had runs on the calling thread. Returns the number of
// shares the entries were split into.
template <class Work>
std::size_t split_work(std::size_t count, std::size_t shares, Work&& work) {
  shares = std::clamp<std::size_t>(shares, 1, std::max<std::size_t>(count, 1));
  std::size_t started = 1;
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(shares - 1);
      for (; started < shares; ++started)
        workers.emplace_back(
            [&work, count, shares, share = started] { work(share, work_range(count, shares, share)); });
    } catch (const std::system_error&) {
      // No more threads to be had: the calling thread takes the rest.
    } catch (const std::bad_alloc&) {
    }
    work(std::size_t{0}, work_range(count, shares, 0));
    for (std::size_t share = started; share < shares; ++share) work(share, work_range(count, shares, share));
  }
  return shares;
}

}  // namespace base
