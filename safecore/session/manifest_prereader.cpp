/*
 * Runs one background read of a folder's manifests at a time and hands its result over once. A
 * start joins the worker before it, clears the held result and launches a new thread, which stores
 * what it read under mutex_ and wakes callers blocked in take or wait_until_read. start_mutex_
 * serialises starting and dropping and is taken before mutex_.
 */
#include "safecore/session/manifest_prereader.hpp"

#include <system_error>
#include <utility>

namespace safecore::session {

ManifestPrereader::~ManifestPrereader() { stop(); }

void ManifestPrereader::set_enabled(bool enabled) {
  lock::MutexLock lock(mutex_);
  enabled_ = enabled;
}

void ManifestPrereader::join_worker() {
  // The worker ends by locking mutex_, so joining it with that mutex held would deadlock; the
  // thread is moved out first and joined after the unlock.
  lock::MutexLock lock(mutex_);
  std::jthread previous = std::move(worker_);
  lock.unlock();
  previous.request_stop();
  if (previous.joinable()) previous.join();
}

void ManifestPrereader::start(std::filesystem::path data_dir) {
  lock::MutexLock one_start(start_mutex_);
  join_worker();
  lock::MutexLock lock(mutex_);
  held_.reset();
  if (!enabled_ || stopped_) return;
  folder_ = data_dir;
  reading_ = true;
  try {
    worker_ = std::jthread([this, data_dir = std::move(data_dir)](std::stop_token stop) {
      Prereads read = account_store::preread_vault_manifests(data_dir, stop);
      lock::MutexLock done(mutex_);
      // A read told to stop may be incomplete, so its result is discarded, yet reading_ is still
      // cleared or waiters would hang.
      if (!stop.stop_requested()) held_ = std::move(read);
      reading_ = false;
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the unlock reads the manifests itself.
    reading_ = false;
  }
}

std::optional<ManifestPrereader::Prereads> ManifestPrereader::take(const std::filesystem::path& data_dir) {
  lock::MutexLock lock(mutex_);
  if (folder_ != data_dir) return std::nullopt;
  changed_.wait(lock.native(), [this]() REQUIRES(mutex_) { return !reading_; });
  if (held_) ++reads_taken_;
  return std::exchange(held_, std::nullopt);
}

int ManifestPrereader::reads_taken() const {
  lock::MutexLock lock(mutex_);
  return reads_taken_;
}

bool ManifestPrereader::holding() const {
  lock::MutexLock lock(mutex_);
  return reading_ || held_.has_value();
}

void ManifestPrereader::wait_until_read() const {
  lock::MutexLock lock(mutex_);
  changed_.wait(lock.native(), [this]() REQUIRES(mutex_) { return !reading_; });
}

void ManifestPrereader::drop() {
  lock::MutexLock one_start(start_mutex_);
  join_worker();
  lock::MutexLock lock(mutex_);
  held_.reset();
}

void ManifestPrereader::stop() {
  {
    // Set before drop: a start already past its check holds start_mutex_, so drop waits for it and
    // then joins its worker.
    lock::MutexLock lock(mutex_);
    stopped_ = true;
  }
  drop();
}

}  // namespace safecore::session
