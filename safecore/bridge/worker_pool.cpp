#include "safecore/bridge/worker_pool.hpp"

#include <algorithm>

#include "base/cores.hpp"

namespace safecore::bridge {

std::size_t default_worker_count() noexcept { return std::max<std::size_t>(4, base::cores_in_mask()); }

std::size_t behind_worker_count() noexcept { return 2; }

WorkerPool::WorkerPool(std::size_t workers, RunJob run_job, std::chrono::milliseconds idle_limit,
                       ThreadStart thread_start)
    : run_job_(std::move(run_job)),
      thread_start_(std::move(thread_start)),
      limit_(std::max<std::size_t>(1, workers)),
      idle_limit_(idle_limit) {}

WorkerPool::~WorkerPool() { stop(); }

std::size_t WorkerPool::stop(std::optional<std::chrono::milliseconds> limit) {
  std::list<Worker> all;
  {
    lock::MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Workers only touch their entry while the pool runs; once stopping they leave it alone.
  {
    lock::MutexLock lock(mutex_);
    const bool ended =
        !limit || ended_.wait_for(lock.native(), *limit, [this]() REQUIRES(mutex_) { return live_ == 0; });
    all.splice(all.end(), workers_);
    if (!ended) {
      // Still running after the limit (a call waiting for an answer that will
      // not come): they are left to the process's end.
      const std::size_t running = live_;
      lock.unlock();
      for (auto& worker : all)
        if (worker.thread.joinable()) worker.thread.detach();
      return running;
    }
  }
  for (auto& worker : all)
    if (worker.thread.joinable()) worker.thread.join();
  return 0;
}

std::size_t WorkerPool::live() const {
  lock::MutexLock lock(mutex_);
  return live_;
}

std::vector<std::thread> WorkerPool::take_finished() {
  std::vector<std::thread> finished;
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    finished.push_back(std::move(it->thread));
    it = workers_.erase(it);
  }
  return finished;
}

bool WorkerPool::submit(QueuedJob job) {
  std::vector<std::thread> finished;
  {
    lock::MutexLock lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
    finished = take_finished();
    // Each idle worker takes one queued job; more jobs than that get a new thread.
    if (queue_.size() > idle_ && live_ < limit_) {
      ++live_;
      auto self = workers_.emplace(workers_.end());
      self->thread = std::thread([this, self] { work(self); });
    }
  }
  wake_.notify_one();
  for (auto& thread : finished) thread.join();
  return true;
}

void WorkerPool::work(std::list<Worker>::iterator self) {
  if (thread_start_) thread_start_();
  for (;;) {
    QueuedJob next;
    {
      lock::MutexLock lock(mutex_);
      const auto has_work = [this]() REQUIRES(mutex_) { return stopping_ || !queue_.empty(); };
      ++idle_;
      // The last thread sleeps without a timeout: nothing wakes an idle pool.
      const bool woken = live_ > 1 ? wake_.wait_for(lock.native(), idle_limit_, has_work)
                                   : (wake_.wait(lock.native(), has_work), true);
      --idle_;
      if (!woken && live_ > 1) {
        // Out of work for a while: the last thread stays, the others end.
        --live_;
        self->finished = true;
        return;
      }
      if (queue_.empty()) {
        if (stopping_) {  // nothing left to run
          --live_;
          ended_.notify_all();
          return;
        }
        continue;
      }
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    run_job_(std::move(next));
  }
}

}  // namespace safecore::bridge
