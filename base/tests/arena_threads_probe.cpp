// Run by the arena threads' test, built without the sanitizers so that
// malloc is glibc's: in this fresh process held to four arenas, two threads
// take arenas first; then threads started one at a time are handed the
// arenas in glibc's turn, and the third would take the first's. Exits 0 when
// the arena threads kept four, each allocating from a heap of its own; 1 when
// fewer were kept or two share a heap; 2 when plain threads started the same
// way would not have shared one (the case shows nothing here).
#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/arena_threads.hpp"

namespace {

// Threads started one at a time, each once it has allocated (taking an
// arena) before the next starts, held until dropped.
class Holders {
 public:
  explicit Holders(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] { hold(); });
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return heaps_.size() == threads_.size(); });
    }
  }
  ~Holders() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }
  Holders(const Holders&) = delete;
  Holders& operator=(const Holders&) = delete;

  // The 64 MiB granule of each one's first block.
  std::vector<std::uintptr_t> heaps() {
    const std::lock_guard lock(mutex_);
    return heaps_;
  }

 private:
  void hold() {
    void* block = std::malloc(64);
    std::unique_lock lock(mutex_);
    heaps_.push_back(reinterpret_cast<std::uintptr_t>(block) >> 26);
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

bool apart(std::vector<std::uintptr_t> heaps) {
  std::ranges::sort(heaps);
  return std::ranges::adjacent_find(heaps) == heaps.end();
}

}  // namespace

int main(int argc, char** argv) {
  (void)::mallopt(M_ARENA_MAX, 4);
  const Holders holders(2);
  if (argc > 1 && std::string(argv[1]) == "--plain") {
    Holders plain(4);
    return apart(plain.heaps()) ? 2 : 0;
  }
  const base::ArenaThreads threads(4);
  return threads.size() == 4 && apart(threads.heaps()) ? 0 : 1;
}
