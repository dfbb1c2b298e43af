/*
 * Measures how long the window's thread leaves queued work waiting. The probe thread posts a
 * timestamp and sleeps on the condition variable; the answer, run by the receiver's event loop,
 * logs a long wait and wakes it for the next round.
 */
#include "desktop_host/window_stops.hpp"

#include <cstdlib>

#include <fmt/core.h>

#include "base/log.hpp"

namespace desktop_host {

namespace {

constexpr std::chrono::milliseconds probe_interval{2};
constexpr std::chrono::milliseconds logged_stop{5};

}  // namespace

std::unique_ptr<WindowStopLog> WindowStopLog::from_environment(const base::Clock& clock) {
  const char* value = std::getenv("ORBALEN_LOG_WINDOW_STOPS");
  if (value == nullptr || *value == '\0') return nullptr;
  return std::make_unique<WindowStopLog>(clock, logged_stop);
}

WindowStopLog::WindowStopLog(const base::Clock& clock, std::chrono::milliseconds logged_from)
    : clock_(clock), logged_from_(logged_from), thread_([this](const std::stop_token& stop) { probe(stop); }) {}

WindowStopLog::~WindowStopLog() {
  // The stop request also wakes a probe still waiting for its answer, so the join needs nothing
  // from the window's thread.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void WindowStopLog::probe(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    {
      // Cleared before the post: an answer arriving first would otherwise be wiped out and the
      // wait would not end.
      const std::lock_guard lock(mutex_);
      answered_ = false;
    }
    const auto sent = clock_.boot_now().since_boot;
    QMetaObject::invokeMethod(
        &receiver_, [this, sent] { answer(sent); }, Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    if (!answered_changed_.wait(lock, stop, [this] { return answered_; })) return;
    lock.unlock();
    std::this_thread::sleep_for(probe_interval);
  }
}

void WindowStopLog::answer(std::chrono::nanoseconds sent) {
  const auto waited = clock_.boot_now().since_boot - sent;
  // With a 5 ms threshold a wait of 7.5 ms is logged, one of 3 ms is not.
  if (waited >= logged_from_)
    base::log_line(fmt::format("[Orbalen] window thread stop: {:.1f} ms",
                               std::chrono::duration<double, std::milli>(waited).count()));
  {
    const std::lock_guard lock(mutex_);
    answered_ = true;
  }
  answered_changed_.notify_all();
}

}  // namespace desktop_host
