// Gives the heap's free pages back to the system. After a burst of work on
// many threads (an unlock reading every item, a scan) each thread's malloc
// arena keeps what it freed: the process stays a hundred megabytes larger
// than what it holds. glibc's malloc_trim returns those pages; it takes tens
// of milliseconds at that size, so it runs on a thread of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

#include "base/cores.hpp"

namespace base {

// Bounds the number of malloc arenas before any thread starts. glibc gives
// each thread that meets a busy arena one of its own, up to eight a core:
// the core's worker threads then leave their freed blocks in a dozen
// arenas, tens of megabytes that no trim returns while a live block shares
// their pages. A few arenas keep the parallel work uncontended enough.
void limit_malloc_arenas(int arenas) noexcept;

// The threads work that allocates on every thread is spread over: one for
// each core the process may run on, seven at most. On a small computer more
// threads than cores only share them with the key derivation and the
// window, and each keeps an arena and a heap of its own.
inline std::size_t desktop_allocating_threads() noexcept { return std::clamp<std::size_t>(cores_in_mask(), 1, 7); }
// The same for work that the window's frames would otherwise wait behind (a
// whole list made while its first screen comes in): a core is left to the
// window's thread, one thread at least. On two cores two such threads took
// both, and frames of the rows' entrance waited 20-40 ms for one.
inline std::size_t desktop_threads_beside_window() noexcept {
  return std::clamp<std::size_t>(cores_in_mask(), 2, 8) - 1;
}
// The arenas the desktop program keeps to (at the default, eight a core, an
// unlocked vault of 10,000 items kept 25-40 MiB more resident after its
// first minute): one for each allocating thread and the main one, which the
// window's thread allocates from while the first rows are read (a read
// sharing it waited on its lock). Work split over more threads than arenas
// waits on their locks: a manifest of 50,000 entries read on eight threads
// took 1.7 times as long as on four arenas.
inline int desktop_malloc_arenas() noexcept { return static_cast<int>(desktop_allocating_threads()) + 1; }

// The bound the desktop program maps blocks alone from (a vault's listing,
// its manifest's text): at 50,000 items the heap otherwise kept about 60 MiB
// they had used after its first minute. Smaller blocks, made and freed by
// the thousand, stay in the heap.
inline constexpr std::size_t desktop_mapped_block_bytes = std::size_t{4} << 20;

// Blocks of at least `bytes` are mapped alone and unmapped when freed. By
// default glibc raises that bound to each large block freed (up to 32 MiB):
// a vault's listing or manifest text then lands in the heap, and the heap
// keeps the room, among live blocks, after it was freed.
void map_large_blocks_alone(std::size_t bytes) noexcept;

// Returns the free pages now, on the calling thread. False where the
// allocator has no such call (the address sanitizer's own allocator, which
// keeps freed blocks in its quarantine), and nothing was done.
bool release_free_memory() noexcept;

// Releases in the background, at most one pass at a time. A request while
// a pass runs is served by one more pass after it, however many come: the
// running pass may have gone by the pages that the requester's blocks were
// freed on. The owner's destruction waits for a running pass.
class FreeMemoryReleaser {
 public:
  using Pass = void (*)();
  // `pass` stands in for release_free_memory where a test must hold a pass.
  explicit FreeMemoryReleaser(Pass pass = release_pass) : pass_function_(pass) {}
  FreeMemoryReleaser(const FreeMemoryReleaser&) = delete;
  FreeMemoryReleaser& operator=(const FreeMemoryReleaser&) = delete;
  ~FreeMemoryReleaser() = default;  // jthread joins

  void release_soon();
  // How often a release was asked for, a pass started or not.
  std::size_t requests() const noexcept { return requests_.load(); }

 private:
  static void release_pass() { (void)release_free_memory(); }
  void run_passes();

  Pass pass_function_;
  std::atomic<std::size_t> requests_ = 0;
  std::atomic<bool> wanted_ = false;
  std::atomic<bool> running_ = false;
  std::jthread pass_;
};

}  // namespace base
