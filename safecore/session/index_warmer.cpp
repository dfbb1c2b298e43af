#include "safecore/session/index_warmer.hpp"

#include <system_error>
#include <utility>

#include "safecore/items/url_lookup.hpp"
#include "safecore/session/state.hpp"

namespace safecore::session {

namespace {

// Items read per part: small enough that a call waits little for the
// sessions lock, large enough to spread over the reading threads.
constexpr std::size_t items_per_part = 1024;

void warm_vault(CoreState& state, const std::string& vault_id, const std::stop_token& stop) {
  std::size_t from = 0;
  while (!stop.stop_requested()) {
    // A call that came during the last part is served before the next one.
    state.let_waiting_calls_in();
    auto part = state.with_session(vault_id, [&](Session& session) {
      return session.manager.warm_index(session.keys, from, items_per_part, items::login_host_keys);
    });
    // Locked, or the vault would not open: the first call will say why.
    if (!part || part->done) return;
    from = part->next;
  }
}

}  // namespace

IndexWarmer::~IndexWarmer() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
}

void IndexWarmer::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void IndexWarmer::start(CoreState& state, std::vector<std::string> vault_ids) {
  // The caller holds no lock of the state: the worker being stopped may wait for one.
  std::lock_guard one_start(start_mutex_);
  std::unique_lock lock(mutex_);
  if (!enabled_) return;
  std::jthread previous = std::move(worker_);
  lock.unlock();
  previous.request_stop();
  if (previous.joinable()) previous.join();
  lock.lock();
  running_ = true;
  try {
    worker_ = std::jthread([this, &state, ids = std::move(vault_ids)](std::stop_token stop) {
      for (const auto& id : ids) warm_vault(state, id, stop);
      std::lock_guard done(mutex_);
      running_ = false;
      done_.notify_all();
    });
  } catch (const std::system_error&) {
    running_ = false;  // no thread to be had: each call reads what it needs
  }
}

void IndexWarmer::stop() {
  std::lock_guard one_start(start_mutex_);
  std::unique_lock lock(mutex_);
  enabled_ = false;
  std::jthread running = std::move(worker_);
  lock.unlock();
  running.request_stop();
  if (running.joinable()) running.join();
  lock.lock();
  running_ = false;
  done_.notify_all();
}

void IndexWarmer::wait_until_done() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return !running_; });
}

}  // namespace safecore::session
