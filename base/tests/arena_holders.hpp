// Threads that hold malloc arenas, as a program's other threads do: started
// one at a time, each makes one allocation (which ties it to an arena)
// before the next starts, and all wait until dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "base/arena_threads.hpp"

namespace base::testing {

class ArenaHolders {
 public:
  explicit ArenaHolders(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] { hold(); });
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return heaps_.size() == threads_.size(); });
    }
  }
  ~ArenaHolders() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }
  ArenaHolders(const ArenaHolders&) = delete;
  ArenaHolders& operator=(const ArenaHolders&) = delete;

  // The heap (heap_of) of each one's block.
  std::vector<std::uintptr_t> heaps() {
    const std::lock_guard lock(mutex_);
    return heaps_;
  }

 private:
  void hold() {
    void* block = std::malloc(64);
    std::unique_lock lock(mutex_);
    heaps_.push_back(heap_of(block));
    changed_.notify_all();
    changed_.wait(lock, [&] { return done_; });
    std::free(block);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uintptr_t> heaps_;
  bool done_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace base::testing
