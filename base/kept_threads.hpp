// A few threads made once and kept, for jobs handed over from a thread that
// must not wait: making a thread maps its stack, and mapping waits for the
// process's memory map while other threads fault pages in (a window's
// thread waited up to 5 ms for each thread it made).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace base {

class KeptThreads {
 public:
  // Starts `count` threads (fewer where the system gives no more).
  explicit KeptThreads(std::size_t count);
  // Idle threads end; a job under way ends on its own thread, later.
  ~KeptThreads();
  KeptThreads(const KeptThreads&) = delete;
  KeptThreads& operator=(const KeptThreads&) = delete;

  std::size_t size() const noexcept { return size_; }
  // Runs `job` on the next free thread, in the order given; a job throws
  // nothing (it reports its own failure). False, with nothing run, where
  // there are no threads.
  bool run(std::function<void()> job);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
  std::size_t size_ = 0;
};

}  // namespace base
