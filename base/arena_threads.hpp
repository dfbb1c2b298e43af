// Threads for work that allocates on every thread at once (a manifest's
// entries read, a long list's rows made). glibc's malloc ties each thread to
// one arena for its life, and the desktop program keeps a few arenas only:
// threads started for each piece of work are handed arenas in turn, after
// the program's forty other threads, so two of them often share one and
// wait on its lock. A manifest of 100,000 entries then took twice as long.
// These threads are made once and kept for the process's life, and each is
// moved off an arena another of them holds, and off the main arena, which
// the window's thread allocates from.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/split_work.hpp"

namespace base {

// The heap a block came from: the 64 MiB granule of its address. glibc maps
// every arena but the first in heaps of their own at multiples of 64 MiB,
// so blocks on different granules come from different arenas.
inline constexpr unsigned heap_granule_bits = 26;
std::uintptr_t heap_of(const void* block) noexcept;

class ArenaThreads {
 public:
  // Starts up to `count` threads, one at a time. A thread whose first block
  // comes from a heap another of them allocates from, or from the main
  // arena's, is let go and another started, a few times at most. Fewer
  // where no thread can be had.
  explicit ArenaThreads(std::size_t count);
  ~ArenaThreads();
  ArenaThreads(const ArenaThreads&) = delete;
  ArenaThreads& operator=(const ArenaThreads&) = delete;

  std::size_t size() const noexcept { return threads_.size(); }
  // The heap (heap_of) each thread's first block came from.
  const std::vector<std::uintptr_t>& heaps() const noexcept { return heaps_; }

  // Runs work(share) for every share of [0, shares) on `most_threads` of the
  // threads at most, and returns when all are done: share i on thread i
  // where there are no more shares than threads, else each thread taking
  // the next share left. False, with nothing run, while another run holds
  // the threads, or where there are none.
  bool try_run(std::size_t shares, const std::function<void(std::size_t)>& work,
               std::size_t most_threads = static_cast<std::size_t>(-1));

 private:
  struct Started;
  std::uintptr_t start_one(Started& started);
  void serve(std::size_t index, Started& started);

  std::mutex run_;  // one run at a time
  std::mutex state_;
  std::condition_variable changed_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t shares_ = 0;
  std::atomic<std::size_t> next_share_ = 0;
  std::size_t round_ = 0;
  std::size_t finished_ = 0;
  std::size_t serving_ = 0;  // threads taking part in a round
  bool stopping_ = false;
  std::vector<std::uintptr_t> heaps_;
  std::vector<std::jthread> threads_;
};

// Whether the calling thread allocates from glibc's main arena, the one the
// window's thread allocates from. The first call ties a new thread to its
// arena. False where the allocator has no arenas (a sanitizer's).
bool allocates_from_main_heap() noexcept;

// Starts `body` on a thread that allocates from another arena than the
// main one, the window's thread's, where one can be had: a thread that
// work of its own (a long list made into items) keeps busy allocating
// would hold the window's mallocs on the arena's lock, frame after frame.
// A thread glibc hands the main arena starts another, which glibc hands
// the next arena in its turn, and waits for it; a few times at most. The
// caller never waits for the threads to start.
std::jthread start_off_main_heap(std::function<void(std::stop_token)> body);

// The process's arena threads, one for each of the desktop program's
// arenas, made at the first call; none where no thread could be had.
ArenaThreads* process_arena_threads();

// Makes the process's arena threads where the calling thread may use them,
// and grows each one's heap by `heap_bytes`, whose pages go back to the
// system while the heap keeps its room. Called ahead of work that will
// allocate much on them (a manifest's entries, read when the key derivation
// ends), which then neither waits for them to start nor grows their heaps a
// few pages at a time: each growth holds every other thread's page faults.
void ready_arena_threads(std::size_t heap_bytes);

namespace detail {
bool run_on_arena_threads(std::size_t shares, std::size_t threads, const std::function<void(std::size_t)>& share);
}

// Shares a thread is given in work split by split_allocating_shares: a
// thread the system holds back (the window's own work, a tag run beside a
// read) then leaves its later shares to the others instead of the whole
// work waiting on its one share.
inline constexpr std::size_t shares_per_allocating_thread = 4;

// split_work for work whose every share allocates much, its shares spread
// over `threads` at most: they run on the process's arena threads, each
// taking the next share left, while the caller waits. Where those threads
// are busy with another run, or the calling thread runs at another priority
// than they do (background work stood back), they go to threads of their
// own as split_work gives, each taking a run of consecutive shares.
template <class Work>
std::size_t split_allocating_shares(std::size_t count, std::size_t shares, std::size_t threads, Work&& work) {
  shares = std::clamp<std::size_t>(shares, 1, std::max<std::size_t>(count, 1));
  const auto run_share = [&](std::size_t share) { work(share, work_range(count, shares, share)); };
  if (shares > 1 && threads > 1 && detail::run_on_arena_threads(shares, threads, run_share)) return shares;
  split_work(shares, std::clamp<std::size_t>(threads, 1, shares), [&](std::size_t, WorkRange group) {
    for (std::size_t share = group.from; share < group.to; ++share) run_share(share);
  });
  return shares;
}

// The same, one share a thread.
template <class Work>
std::size_t split_allocating_work(std::size_t count, std::size_t shares, Work&& work) {
  return split_allocating_shares(count, shares, shares, std::forward<Work>(work));
}

}  // namespace base
