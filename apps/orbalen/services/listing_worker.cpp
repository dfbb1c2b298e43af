/*
 * Runs posted work on one thread, in the order it was posted, through a queue guarded by a mutex.
 */
#include "apps/orbalen/services/listing_worker.hpp"

#include <utility>

#include "base/arena_threads.hpp"
#include "base/cores.hpp"

namespace apps::orbalen::services {

ListingWorker::ListingWorker()
    : thread_(base::start_off_main_heap([this](const std::stop_token& stop) { serve(stop); })) {}

ListingWorker::~ListingWorker() {
  // The stop request also wakes an idle wait; without it the join would never return.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void ListingWorker::post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(work));
  }
  changed_.notify_one();
}

void ListingWorker::serve(const std::stop_token& stop) {
  // A long list is made while its first screen's rows come in: their frames go first.
  base::stand_behind_main_thread();
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [this] { return !waiting_.empty(); })) return;
      work = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Run with the mutex released, so post does not block behind a long piece and the work may
    // itself post more.
    work();
  }
}

}  // namespace apps::orbalen::services
