#include "base/present_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "base/split_work.hpp"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace base {

void make_pages_present(void* start, std::size_t bytes, std::size_t threads) noexcept {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page;
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page;
  if (to <= from) return;
  split_work(to - from, threads, [&](std::size_t, WorkRange range) {
    if (range.to > range.from)
      (void)::madvise(reinterpret_cast<void*>((from + range.from) * page), (range.to - range.from) * page,
                      MADV_POPULATE_WRITE);
  });
}

}  // namespace base
