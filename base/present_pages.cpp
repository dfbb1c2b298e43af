#include "base/present_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "base/split_work.hpp"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace base {

namespace {

// The whole pages within [start, start + bytes), as page numbers [from, to).
struct WholePages {
  std::uintptr_t page, from, to;
};
WholePages whole_pages(const void* start, std::size_t bytes) noexcept {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return {page, (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page,
          (reinterpret_cast<std::uintptr_t>(start) + bytes) / page};
}

}  // namespace

void make_pages_present(void* start, std::size_t bytes, std::size_t threads) noexcept {
  const WholePages pages = whole_pages(start, bytes);
  if (pages.to <= pages.from) return;
  split_work(pages.to - pages.from, threads, [&pages](std::size_t, WorkRange range) {
    if (range.to > range.from)
      (void)::madvise(reinterpret_cast<void*>((pages.from + range.from) * pages.page),
                      (range.to - range.from) * pages.page, MADV_POPULATE_WRITE);
  });
}

void let_pages_go(void* start, std::size_t bytes) noexcept {
  const WholePages pages = whole_pages(start, bytes);
  if (pages.to > pages.from)
    (void)::madvise(reinterpret_cast<void*>(pages.from * pages.page), (pages.to - pages.from) * pages.page,
                    MADV_DONTNEED);
}

}  // namespace base
