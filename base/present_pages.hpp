// Makes a fresh block's pages present before it is first written. A page
// first touched costs a fault of its own (about 4 µs on a virtual machine),
// so a block of tens of megabytes made on one thread waits a few tens of
// milliseconds there: asked of the kernel in a few calls, on a few threads,
// the same pages are present in a fraction of that.
#pragma once

#include <cstddef>

namespace base {

// Asks for the whole pages within [start, start + bytes) to be present and
// writable, split over up to `threads` threads. Only a hint: where the
// kernel cannot, the pages are faulted in as they are written, as always.
void make_pages_present(void* start, std::size_t bytes, std::size_t threads) noexcept;

// Gives the whole pages within [start, start + bytes) back to the system:
// they read as zeros again, and take room only once written. For the unused
// end of a block that was made present larger than it came to be needed.
void let_pages_go(void* start, std::size_t bytes) noexcept;

}  // namespace base
