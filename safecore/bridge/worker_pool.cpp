#include "safecore/bridge/worker_pool.hpp"

#include <algorithm>

namespace safecore::bridge {

std::size_t default_worker_count() noexcept { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }

WorkerPool::WorkerPool(std::size_t workers, RunJob run_job) : run_job_(std::move(run_job)) {
  workers = std::max<std::size_t>(1, workers);
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool WorkerPool::submit(QueuedJob job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::work() {
  for (;;) {
    QueuedJob next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    run_job_(std::move(next));
  }
}

}  // namespace safecore::bridge
