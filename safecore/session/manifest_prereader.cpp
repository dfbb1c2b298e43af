#include "safecore/session/manifest_prereader.hpp"

#include <system_error>
#include <utility>

namespace safecore::session {

ManifestPrereader::~ManifestPrereader() { stop(); }

void ManifestPrereader::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void ManifestPrereader::join_worker() {
  std::unique_lock lock(mutex_);
  std::jthread previous = std::move(worker_);
  lock.unlock();
  previous.request_stop();
  if (previous.joinable()) previous.join();
}

void ManifestPrereader::start(std::filesystem::path data_dir) {
  std::lock_guard one_start(start_mutex_);
  join_worker();
  std::lock_guard lock(mutex_);
  held_.reset();
  if (!enabled_ || stopped_) return;
  folder_ = data_dir;
  reading_ = true;
  try {
    worker_ = std::jthread([this, data_dir = std::move(data_dir)](std::stop_token stop) {
      Prereads read = account_store::preread_vault_manifests(data_dir, stop);
      std::lock_guard done(mutex_);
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
  std::unique_lock lock(mutex_);
  if (folder_ != data_dir) return std::nullopt;
  changed_.wait(lock, [this] { return !reading_; });
  if (held_) ++reads_taken_;
  return std::exchange(held_, std::nullopt);
}

int ManifestPrereader::reads_taken() const {
  std::lock_guard lock(mutex_);
  return reads_taken_;
}

bool ManifestPrereader::holding() const {
  std::lock_guard lock(mutex_);
  return reading_ || held_.has_value();
}

void ManifestPrereader::wait_until_read() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !reading_; });
}

void ManifestPrereader::drop() {
  std::lock_guard one_start(start_mutex_);
  join_worker();
  std::lock_guard lock(mutex_);
  held_.reset();
}

void ManifestPrereader::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  drop();
}

}  // namespace safecore::session
