#include "safecore/bridge/worker_pool.hpp"

#include <algorithm>

#include "base/arena_threads.hpp"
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
    while (wake_one()) {
    }
  }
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
    // An idle worker takes the job; with none idle, a new thread does.
    if (!wake_one() && live_ < limit_) {
      ++live_;
      auto self = workers_.emplace(workers_.end());
      self->thread = std::thread([this, self] { work(self); });
    }
  }
  for (auto& thread : finished) thread.join();
  return true;
}

// Signalled with the lock held: the worker cannot have ended and gone
// from the list before its condition is signalled.
bool WorkerPool::wake_one() {
  if (idle_.empty()) return false;
  const auto worker = idle_.back();
  idle_.pop_back();
  worker->woken = true;
  worker->wake.notify_one();
  return true;
}

bool WorkerPool::wait_idle(std::list<Worker>::iterator self, lock::MutexLock& lock) {
  self->woken = false;
  idle_.push_back(self);
  const auto woken = [&self] { return self->woken; };
  // The last thread sleeps without a timeout: nothing wakes an idle pool.
  if (live_ == 1) {
    self->wake.wait(lock.native(), woken);
    return true;
  }
  if (self->wake.wait_for(lock.native(), idle_limit_, woken)) return true;
  idle_.erase(std::find(idle_.begin(), idle_.end(), self));
  return false;
}

// A worker whose first block came from the main arena shares its lock with
// the window's thread: a call's reply decoded there (a list of 100,000
// items) held the window's mallocs 5-15 ms a frame, and a worker at low
// priority holding it held them longer. It hands its place to another
// thread, which glibc gives the next arena in turn; a few times at most.
bool WorkerPool::replaced_off_main_heap(std::list<Worker>::iterator self) {
  constexpr int most_replacements = 3;
  if (!base::allocates_from_main_heap()) return false;
  lock::MutexLock lock(mutex_);
  if (stopping_ || self->replacing >= most_replacements) return false;
  self->finished = true;
  auto next = workers_.emplace(workers_.end());
  next->replacing = self->replacing + 1;
  next->thread = std::thread([this, next] { work(next); });
  return true;
}

void WorkerPool::work(std::list<Worker>::iterator self) {
  if (thread_start_) thread_start_();
  if (replaced_off_main_heap(self)) return;
  for (;;) {
    QueuedJob next;
    {
      lock::MutexLock lock(mutex_);
      if (queue_.empty() && !stopping_ && !wait_idle(self, lock) && live_ > 1) {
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
