#include "safecore/session/background_upkeep.hpp"

#include <system_error>
#include <utility>

namespace safecore::session {

BackgroundUpkeep::~BackgroundUpkeep() { cancel(); }

void BackgroundUpkeep::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

bool BackgroundUpkeep::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void BackgroundUpkeep::set_longest_wait(std::chrono::milliseconds wait) {
  std::lock_guard lock(mutex_);
  longest_wait_ = wait;
}

void BackgroundUpkeep::start(Work work) {
  std::lock_guard one_start(start_mutex_);
  std::unique_lock lock(mutex_);
  std::jthread previous = std::move(worker_);
  lock.unlock();
  previous.request_stop();
  if (previous.joinable()) previous.join();
  lock.lock();
  rows_served_ = false;
  running_ = true;
  const auto longest_wait = longest_wait_;
  try {
    worker_ = std::jthread([this, longest_wait, work = std::move(work)](std::stop_token stop) {
      {
        std::unique_lock waiting(mutex_);
        changed_.wait_for(waiting, stop, longest_wait, [this] { return rows_served_; });
      }
      if (!stop.stop_requested()) work(stop);
      std::lock_guard done(mutex_);
      running_ = false;
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the next unlock tries again.
    running_ = false;
    changed_.notify_all();
  }
}

void BackgroundUpkeep::rows_served() {
  std::lock_guard lock(mutex_);
  if (!running_ || rows_served_) return;
  rows_served_ = true;
  changed_.notify_all();
}

void BackgroundUpkeep::cancel() {
  std::lock_guard one_start(start_mutex_);
  std::unique_lock lock(mutex_);
  std::jthread running = std::move(worker_);
  lock.unlock();
  // Its own work never cancels it; were it to, it would end by itself.
  if (running.get_id() == std::this_thread::get_id()) return running.detach();
  cancelling_.store(true);
  running.request_stop();
  if (running.joinable()) running.join();
  cancelling_.store(false);
}

bool BackgroundUpkeep::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void BackgroundUpkeep::wait_until_done() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !running_; });
}

void BackgroundUpkeep::stop() {
  set_enabled(false);
  cancel();
}

}  // namespace safecore::session
