// A thread that runs work handed to it, one piece after another: a long
// list is made into items there, away from the window's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace apps::orbalen::services {

class ListingWorker {
 public:
  ListingWorker();
  // The piece running ends; those still waiting are dropped.
  ~ListingWorker();
  ListingWorker(const ListingWorker&) = delete;
  ListingWorker& operator=(const ListingWorker&) = delete;

  void post(std::function<void()> work);

 private:
  void serve(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::function<void()>> waiting_;
  std::jthread thread_;  // last: it starts once the rest stands
};

}  // namespace apps::orbalen::services
