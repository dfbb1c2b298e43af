#include "base/kept_threads.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace base {

struct KeptThreads::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool closed = false;

  // The threads are detached and hold the queue, so one busy when its
  // owner goes finishes its job and then ends.
  static void serve(const std::shared_ptr<Queue>& queue) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock hold(queue->mutex);
        queue->wake.wait(hold, [&] { return queue->closed || !queue->jobs.empty(); });
        if (queue->closed) return;
        job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
      }
      job();
    }
  }
};

KeptThreads::KeptThreads(std::size_t count) : queue_(std::make_shared<Queue>()) {
  for (; size_ < count; ++size_) {
    try {
      std::thread([queue = queue_] { Queue::serve(queue); }).detach();
    } catch (const std::system_error&) {
      break;
    }
  }
}

KeptThreads::~KeptThreads() {
  // Jobs not begun go with their owner, ended outside the lock: what they
  // hold may do anything as it goes.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard hold(queue_->mutex);
    queue_->closed = true;
    dropped.swap(queue_->jobs);
  }
  queue_->wake.notify_all();
}

bool KeptThreads::run(std::function<void()> job) {
  if (size_ == 0) return false;
  {
    std::lock_guard hold(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
  }
  queue_->wake.notify_one();
  return true;
}

}  // namespace base
