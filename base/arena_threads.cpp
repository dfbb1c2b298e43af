#include "base/arena_threads.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "base/free_memory.hpp"

namespace base {

namespace {

// A sanitizer's allocator has no arenas, and its blocks of one size share a
// region whatever thread asks: there every thread is kept.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sorted_by_heap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sorted_by_heap = false;
#else
constexpr bool sorted_by_heap = true;
#endif
#else
constexpr bool sorted_by_heap = true;
#endif

// The calling thread's nice value (per thread on Linux).
int thread_nice() noexcept {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, 0);
}

// glibc's main arena grows the program's break; every other arena maps
// heaps of its own, far above it.
bool in_main_heap(const void* block) noexcept {
  return reinterpret_cast<std::uintptr_t>(block) < reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

}  // namespace

bool allocates_from_main_heap() noexcept {
  if (!sorted_by_heap) return false;
  // Zeroed, since g++ takes handing fresh malloc memory to a const pointer for a read of it.
  void* block = std::calloc(1, 64);
  const bool main_heap = block != nullptr && in_main_heap(block);
  std::free(block);
  return main_heap;
}

namespace {

using OffMainHeapBody = std::function<void(std::stop_token)>;

// Runs `body` on this thread, or, where glibc handed it the main arena, on
// a thread started from here, which glibc hands the next arena in its
// turn; this one then only waits for it, so that the stop asked of it and
// its join still reach the body. No thread waits on another's start.
void run_off_main_heap(OffMainHeapBody& body, const std::stop_token& stop, int attempts_left) {
  if (attempts_left > 1 && allocates_from_main_heap()) {
    try {
      const std::jthread next([&body, &stop, attempts_left] { run_off_main_heap(body, stop, attempts_left - 1); });
      return;  // joined here
    } catch (const std::system_error&) {
      // No thread to be had: the body runs here, on the main arena.
    }
  }
  body(stop);
}

}  // namespace

std::jthread start_off_main_heap(std::function<void(std::stop_token)> body) {
  constexpr int attempts = 4;
  return std::jthread(
      [body = std::move(body)](const std::stop_token& stop) mutable { run_off_main_heap(body, stop, attempts); });
}

std::uintptr_t heap_of(const void* block) noexcept {
  return reinterpret_cast<std::uintptr_t>(block) >> heap_granule_bits;
}

// A candidate's first block, and whether it is kept.
struct ArenaThreads::Started {
  std::uintptr_t heap = 0;
  bool main_heap = false;
  bool reported = false;
  bool decided = false;
  bool keep = false;
};

ArenaThreads::ArenaThreads(std::size_t count) {
  // A thread handed an arena another already holds is let go: the next one
  // started is handed the next arena in glibc's turn.
  const std::size_t attempts = count * 3;
  for (std::size_t attempt = 0; attempt < attempts && threads_.size() < count; ++attempt) {
    // Shared with the thread, which may read its verdict after this loop went on.
    auto started = std::make_shared<Started>();
    std::jthread thread;
    try {
      thread = std::jthread([this, index = threads_.size(), started] { serve(index, *started); });
    } catch (const std::system_error&) {
      break;
    }
    const std::uintptr_t heap = start_one(*started);
    if (started->keep) {
      heaps_.push_back(heap);
      threads_.push_back(std::move(thread));
    }
  }
}

std::uintptr_t ArenaThreads::start_one(Started& started) {
  std::unique_lock lock(state_);
  changed_.wait(lock, [&] { return started.reported; });
  started.keep = !sorted_by_heap || (!started.main_heap && std::ranges::find(heaps_, started.heap) == heaps_.end());
  started.decided = true;
  lock.unlock();
  changed_.notify_all();
  return started.heap;
}

ArenaThreads::~ArenaThreads() {
  {
    const std::lock_guard lock(state_);
    stopping_ = true;
  }
  changed_.notify_all();
  threads_.clear();  // joins
}

void ArenaThreads::serve(std::size_t index, Started& started) {
  std::unique_lock lock(state_, std::defer_lock);
  {
    // The first block ties the thread to its arena. Zeroed, since g++ takes
    // handing fresh malloc memory to a const pointer for a read of it.
    void* first = std::calloc(1, 64);
    const auto heap = heap_of(first);
    const bool main_heap = in_main_heap(first);
    std::free(first);
    lock.lock();
    started.heap = heap;
    started.main_heap = main_heap;
    started.reported = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return started.decided; });
    if (!started.keep) return;
  }
  // They share the reads of the core's calls, which run behind the window's thread.
  stand_behind_main_thread();
  std::size_t seen = 0;  // no run starts before the constructor returns
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || round_ != seen; });
    if (stopping_) return;
    seen = round_;
    if (index >= serving_) continue;
    const auto* work = work_;
    const std::size_t shares = shares_, serving = serving_;
    lock.unlock();
    // More shares than threads: each takes the next one left, so that a
    // thread the system holds back leaves its share to the others.
    if (shares <= serving)
      (*work)(index);
    else
      for (std::size_t share; (share = next_share_.fetch_add(1)) < shares;) (*work)(share);
    lock.lock();
    if (++finished_ == serving_) changed_.notify_all();
  }
}

bool ArenaThreads::try_run(std::size_t shares, const std::function<void(std::size_t)>& work, std::size_t most_threads) {
  if (threads_.empty()) return false;
  const std::unique_lock run(run_, std::try_to_lock);
  if (!run.owns_lock()) return false;
  std::unique_lock lock(state_);
  work_ = &work;
  shares_ = shares;
  serving_ = std::min({shares, threads_.size(), std::max<std::size_t>(most_threads, 1)});
  next_share_ = 0;
  finished_ = 0;
  ++round_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return finished_ == serving_; });
  work_ = nullptr;
  serving_ = 0;
  return true;
}

namespace {

// The set, with what a caller must share with its threads to use them.
struct ProcessArenaThreads {
  explicit ProcessArenaThreads(std::size_t count) : threads(count) {}
  const pid_t process = ::getpid();  // a forked child has none of the threads
  // The threads took their maker's, or stood further behind.
  const int nice = std::max(thread_nice(), behind_main_thread_nice());
  ArenaThreads threads;
};

ProcessArenaThreads* process_set() {
  // Never destroyed: a thread still reading at the process's exit keeps its pool.
  static ProcessArenaThreads* const made = new ProcessArenaThreads(desktop_allocating_threads());
  if (made->process != ::getpid() || made->threads.size() == 0) return nullptr;
  return made;
}

}  // namespace

ArenaThreads* process_arena_threads() {
  ProcessArenaThreads* set = process_set();
  return set == nullptr ? nullptr : &set->threads;
}

namespace {

// The set, made where the calling thread may use it: work no further back
// than its threads. Background work keeps the priority it stood back to: it
// runs on threads of its own, which take it. Nor does it make the set, whose
// threads would keep that priority for good.
ProcessArenaThreads* usable_set() {
  const int nice = thread_nice();
  if (nice > behind_main_thread_nice()) return nullptr;
  ProcessArenaThreads* set = process_set();
  if (set == nullptr || nice > set->nice) return nullptr;
  return set;
}

// Below glibc's least bound for mapping a block alone (128 KiB): the blocks
// come from the thread's heap.
constexpr std::size_t growing_block_bytes = std::size_t{64} << 10;

// Grows the calling thread's heap by `bytes`. Freed, the blocks give their
// pages back; the heap keeps them writable, and grows into them without
// asking the system again.
void grow_own_heap(std::size_t bytes) {
  std::vector<void*> blocks;
  blocks.reserve(bytes / growing_block_bytes + 1);
  for (std::size_t grown = 0; grown < bytes; grown += growing_block_bytes) {
    void* block = std::malloc(growing_block_bytes);
    if (block == nullptr) break;
    blocks.push_back(block);
  }
  for (void* block : blocks) std::free(block);
}

}  // namespace

void ready_arena_threads(std::size_t heap_bytes) {
  ProcessArenaThreads* set = usable_set();
  if (set == nullptr || heap_bytes == 0) return;
  (void)set->threads.try_run(set->threads.size(), [heap_bytes](std::size_t) { grow_own_heap(heap_bytes); });
}

namespace detail {

bool run_on_arena_threads(std::size_t shares, std::size_t threads, const std::function<void(std::size_t)>& share) {
  ProcessArenaThreads* set = usable_set();
  return set != nullptr && set->threads.try_run(shares, share, threads);
}

}  // namespace detail

}  // namespace base
