/*
 * Runs trash emptying on one background thread fed by a queue. Requests, the worker loop and
 * waiters share the Worker's mutex and its condition variable, which signals both new work and
 * finished work.
 */
#include "safecore/trash/trash_remover.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "safecore/lock/mutex.hpp"
#include "safecore/trash/folder_trash.hpp"

namespace safecore::trash {

namespace fs = std::filesystem;

struct TrashRemover::Worker {
  lock::Mutex mutex;
  std::condition_variable_any changed;
  std::deque<fs::path> queued GUARDED_BY(mutex);
  bool busy GUARDED_BY(mutex) = false;
  bool stopped GUARDED_BY(mutex) = false;
  std::jthread thread GUARDED_BY(mutex);  // last: stopped and joined before the rest goes

  void run(std::stop_token stop) {
    lock::MutexLock lock(mutex);
    // On a stop request the wait still returns true while paths are queued. Each is then popped
    // and empty_trash returns before its first removal, so the loop ends soon.
    while (changed.wait(lock.native(), stop, [this]() REQUIRES(mutex) { return !queued.empty(); })) {
      const fs::path data_dir = std::move(queued.front());
      queued.pop_front();
      // Set before unlocking, or wait_until_idle could see an empty queue while the removal is
      // still running.
      busy = true;
      lock.unlock();
      empty_trash(data_dir, stop);
      lock.lock();
      busy = false;
      changed.notify_all();
    }
  }
};

TrashRemover::TrashRemover() : worker_(std::make_unique<Worker>()) {}

// Defined here because unique_ptr needs the complete Worker to delete it.
TrashRemover::~TrashRemover() = default;

void TrashRemover::empty_soon(const fs::path& data_dir) {
  lock::MutexLock lock(worker_->mutex);
  if (worker_->stopped) return;
  // Only waiting requests are compared. A directory being emptied right now can be queued again,
  // which covers folders trashed after its listing was taken.
  for (const fs::path& queued : worker_->queued)
    if (queued == data_dir) return;
  worker_->queued.push_back(data_dir);
  if (!worker_->thread.joinable())
    worker_->thread = std::jthread([worker = worker_.get()](std::stop_token stop) { worker->run(stop); });
  worker_->changed.notify_all();
}

void TrashRemover::stop() {
  std::jthread running;
  {
    lock::MutexLock lock(worker_->mutex);
    worker_->stopped = true;
    worker_->queued.clear();
    running = std::move(worker_->thread);
  }
  // Joined without the mutex, which run must take again before it can finish; holding it here
  // would deadlock.
  running.request_stop();
  if (running.joinable()) running.join();
  lock::MutexLock lock(worker_->mutex);
  worker_->busy = false;
  // Clearing the queue above woke nobody, so waiters are told here.
  worker_->changed.notify_all();
}

void TrashRemover::wait_until_idle() {
  lock::MutexLock lock(worker_->mutex);
  worker_->changed.wait(lock.native(),
                        [this]() REQUIRES(worker_->mutex) { return worker_->queued.empty() && !worker_->busy; });
}

}  // namespace safecore::trash
