/*
 * Decides when to call the lock callback, using two timers that the timeout setting chooses
 * between. A positive timeout arms the idle timer, whose deadline asks for the system's idle time
 * and either locks or waits for the rest. A timeout of zero leaves that timer off and locks
 * shortly after the window loses focus, unless a hold is active. Without a timeout neither timer
 * is armed, but teardown still locks while the service is enabled.
 */
#include "app_core/services/auto_lock_service.hpp"

#include <cmath>
#include <utility>

namespace app_core::services {

using std::chrono::milliseconds;

std::optional<milliseconds> auto_lock_duration(AutoLockTimeout timeout) noexcept {
  switch (timeout) {
    case AutoLockTimeout::Immediate: return milliseconds(0);
    case AutoLockTimeout::OneMinute: return std::chrono::seconds(60);
    case AutoLockTimeout::FiveMinutes: return std::chrono::seconds(300);
    case AutoLockTimeout::FifteenMinutes: return std::chrono::seconds(900);
    case AutoLockTimeout::ThirtyMinutes: return std::chrono::seconds(1800);
    case AutoLockTimeout::OneHour: return std::chrono::seconds(3600);
    case AutoLockTimeout::Never: return std::nullopt;
  }
  return std::nullopt;
}

AutoLockService::AutoLockService(LockCallback on_lock, IdleSecondsQuery idle_seconds, time::TimerScheduler& timers,
                                 LifecycleSubscribe subscribe_lifecycle)
    : on_lock_(std::move(on_lock)),
      idle_seconds_(std::move(idle_seconds)),
      timers_(timers),
      subscribe_lifecycle_(std::move(subscribe_lifecycle)),
      idle_timer_(timers),
      focus_timer_(timers) {}

AutoLockService::~AutoLockService() = default;

void AutoLockService::start(milliseconds timeout) {
  timeout_ = timeout;
  if (!observing_) {
    observing_ = true;
    if (subscribe_lifecycle_) {
      // The subscription has no counterpart that ends it, so the listener may outlive the service;
      // the weak pointer turns late calls into nothing.
      subscribe_lifecycle_([this, alive = std::weak_ptr<bool>(alive_)](LifecycleState state) {
        if (!alive.expired()) on_lifecycle(state);
      });
    }
  }
  enabled_ = true;
  restart_idle_timer();
}

void AutoLockService::set_enabled(bool enabled) {
  enabled_ = enabled;
  // Enabling arms no timer by itself; the next poke, start or set_timeout does.
  if (enabled) return;
  idle_timer_.cancel();
  focus_timer_.cancel();
}

void AutoLockService::set_timeout(std::optional<milliseconds> timeout) {
  timeout_ = timeout;
  restart_idle_timer();
}

void AutoLockService::poke() {
  if (enabled_) restart_idle_timer();
}

Task<void> AutoLockService::lock_now(LockReason reason) {
  // Works even when the service is disabled. The idle deadline is dropped first, so it cannot ask
  // for a second lock later.
  idle_timer_.cancel();
  return on_lock_(reason);
}

void AutoLockService::restart_idle_timer() {
  idle_timer_.cancel();
  if (!timeout_ || timeout_->count() == 0) return;
  idle_timer_.start_once(*timeout_, [this] { run_idle_deadline(); });
}

void AutoLockService::run_idle_deadline() {
  if (!enabled_ || !timeout_ || timeout_->count() == 0) return;
  const auto timeout = *timeout_;
  auto answer = idle_seconds_ ? idle_seconds_() : Task<std::optional<double>>::ready(std::nullopt);
  answer.then(nullptr, [this, alive = std::weak_ptr<bool>(alive_), timeout](Task<std::optional<double>>::Result idle) {
    if (alive.expired()) return;
    // A failed query counts as an unknown idle time, and unknown, negative or NaN values all lead
    // to the lock below.
    const std::optional<double> seconds = idle ? *idle : std::nullopt;
    const auto whole_seconds = static_cast<double>(timeout.count() / 1000);
    if (seconds && !std::isnan(*seconds) && *seconds >= 0 && *seconds < whole_seconds) {
      // Active elsewhere on the computer: wait out the rest of the timeout.
      if (!enabled_) return;
      // With a timeout of 300000 ms and 100.5 s idle, 199500 ms remain. With 299.8 s idle the
      // remaining 200 ms are raised to 1000, which keeps the system from being asked in quick
      // succession.
      auto remaining = milliseconds(std::llround(static_cast<double>(timeout.count()) - *seconds * 1000.0));
      if (remaining <= milliseconds(1000)) remaining = milliseconds(1000);
      idle_timer_.start_once(remaining, [this] { run_idle_deadline(); });
      return;
    }
    (void)lock_now(LockReason::Idle);
  });
}

void AutoLockService::on_lifecycle(LifecycleState state) {
  if (!enabled_) return;
  // Teardown locks at once, whatever the timeout and despite any hold.
  if (state == LifecycleState::Detached) {
    (void)lock_now(LockReason::Background);
    return;
  }
  apply_focus_rule(state);
}

void AutoLockService::apply_focus_rule(LifecycleState state) {
  if (!timeout_ || timeout_->count() != 0) return;
  if (state == LifecycleState::Resumed) {
    focus_timer_.cancel();
    return;
  }
  if (hold_count_ > 0) return;
  focus_timer_.start_once(focus_lock_delay, [this] {
    // The hold count is checked again here because a hold may begin during the delay.
    if (enabled_ && hold_count_ == 0) (void)lock_now(LockReason::Background);
  });
}

std::function<void()> AutoLockService::hold(std::optional<milliseconds> limit) {
  ++hold_count_;
  const auto id = next_hold_++;
  // The caller and the limit timer share this flag, so whichever releases first counts. With a
  // limit of 60 s and an action of 90 s, the timer lowers the count and the later call does
  // nothing; a second decrement would cancel out another caller's hold.
  auto released = std::make_shared<bool>(false);
  auto release = [this, alive = std::weak_ptr<bool>(alive_), released, id] {
    if (*released || alive.expired()) return;
    *released = true;
    --hold_count_;
    hold_limits_.erase(id);
  };
  if (limit) {
    auto timer = std::make_unique<time::Timer>(timers_);
    // Erasing the timer from inside its own task is safe: Timer's task
    // holds what it needs by value.
    timer->start_once(*limit, release);
    hold_limits_.emplace(id, std::move(timer));
  }
  return release;
}

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<AutoLockService> auto_lock_service_provider(
    "autoLockServiceProvider", state::unbound, "autoLockServiceProvider must be overridden by host app");

}  // namespace app_core::services
