#include "base/free_memory.hpp"

#include "base/address_sanitizer.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

bool release_free_memory() noexcept {
#if defined(__GLIBC__) && !defined(ORBALEN_ADDRESS_SANITIZER)
  (void)::malloc_trim(0);
  return true;
#else
  return false;
#endif
}

void limit_malloc_arenas(int arenas) noexcept {
#if defined(__GLIBC__) && !defined(ORBALEN_ADDRESS_SANITIZER)
  (void)::mallopt(M_ARENA_MAX, arenas);
#else
  (void)arenas;
#endif
}

void map_large_blocks_alone(std::size_t bytes) noexcept {
#if defined(__GLIBC__) && !defined(ORBALEN_ADDRESS_SANITIZER)
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes));
#else
  (void)bytes;
#endif
}

void FreeMemoryReleaser::release_soon() {
  ++requests_;
  wanted_ = true;
  if (running_.exchange(true)) return;
  // The last pass has ended or is ending (it let running_ go), so joining it is immediate.
  if (pass_.joinable()) pass_.join();
  pass_ = std::jthread([this] { run_passes(); });
}

void FreeMemoryReleaser::run_passes() {
  for (;;) {
    while (wanted_.exchange(false)) pass_function_();
    running_ = false;
    // A request that came as the passes ended found them still running.
    if (!wanted_.load() || running_.exchange(true)) return;
  }
}

}  // namespace base
