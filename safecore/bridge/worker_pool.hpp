// The bridge's worker pool: a fixed set of threads taking jobs from one
// unbounded first-in first-out queue. Queueing never blocks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "safecore/bridge/dispatch.hpp"

namespace safecore::bridge {

// A decoded call with the port its reply goes to.
struct QueuedJob {
  std::int64_t reply_port = 0;
  std::unique_ptr<Job> job;
};

// max(4, the logical processors the system reports): long calls (sync,
// network, approvals) must not starve quick ones such as locking.
std::size_t default_worker_count() noexcept;

class WorkerPool {
 public:
  using RunJob = std::function<void(QueuedJob)>;

  // Starts `workers` threads (at least one) at once; each runs run_job on
  // one job at a time.
  WorkerPool(std::size_t workers, RunJob run_job);
  // Lets the queued jobs finish, then joins the workers. The process's own
  // pool is never destroyed; test pools are.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Appends a job; false once the pool is stopping.
  bool submit(QueuedJob job);

  std::size_t size() const noexcept { return threads_.size(); }

 private:
  void work();

  RunJob run_job_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QueuedJob> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace safecore::bridge
