// Run by the free memory test, built without the sanitizers so that malloc
// is glibc's (the address sanitizer's allocator keeps freed blocks in its
// quarantine, and no release pass can be seen through it). Held to the
// desktop program's malloc settings, four threads churn as an unlock does;
// a release pass must then return most of what they freed. Exits 0 when it
// did, 1 when it did not.
#include <cstddef>
#include <cstdio>

#include "base/free_memory.hpp"
#include "base/tests/heap_churn.hpp"

using base::testing::churn_threads;

int main() {
  base::limit_malloc_arenas(base::desktop_malloc_arenas());
  base::map_large_blocks_alone(base::desktop_mapped_block_bytes);
  constexpr std::size_t per_thread = std::size_t{32} << 20;
  const auto held = base::testing::churn_on_threads(per_thread);
  const std::size_t before = base::testing::resident_bytes();
  if (!base::release_free_memory()) return 1;
  const std::size_t after = base::testing::resident_bytes();
  // About 128 MiB were freed; at least half of it must have left.
  const bool released = after + churn_threads * per_thread / 2 < before;
  if (!released) std::fprintf(stderr, "resident %zu → %zu bytes\n", before, after);
  return released ? 0 : 1;
}
