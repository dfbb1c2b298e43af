// Locks the vault when the user is away: at the idle deadline (checked
// against the system's own idle time first), when the window is left with
// the timeout "immediate", and when the application is torn down. It calls
// the lock callback it was built with; it locks nothing itself.
//
// Long system dialogs run inside hold_while, so leaving the window for them
// does not lock. Each UI engine's container has its own service and holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/time/timers.hpp"

namespace app_core::services {

enum class LockReason : std::uint8_t { Manual, Idle, Background };
enum class LifecycleState : std::uint8_t { Detached, Resumed, Inactive, Hidden, Paused };

// The service's timeout for a setting: zero for Immediate, none for Never.
std::optional<std::chrono::milliseconds> auto_lock_duration(AutoLockTimeout timeout) noexcept;

inline constexpr std::chrono::milliseconds focus_lock_delay{1500};

class AutoLockService {
 public:
  using LockCallback = std::function<Task<void>(LockReason)>;
  // Seconds since the last input anywhere on the computer; none when unknown.
  using IdleSecondsQuery = std::function<Task<std::optional<double>>()>;
  using LifecycleListener = std::function<void(LifecycleState)>;
  // Registers the listener for the application's lifecycle changes.
  using LifecycleSubscribe = std::function<void(LifecycleListener)>;

  AutoLockService(LockCallback on_lock, IdleSecondsQuery idle_seconds, time::TimerScheduler& timers,
                  LifecycleSubscribe subscribe_lifecycle = {});
  ~AutoLockService();
  AutoLockService(const AutoLockService&) = delete;
  AutoLockService& operator=(const AutoLockService&) = delete;

  // Sets the timeout, enables, registers for lifecycle changes the first
  // time, and restarts the idle deadline.
  void start(std::chrono::milliseconds timeout);
  // Off cancels both timers; only lock_now acts then.
  void set_enabled(bool enabled);
  void set_timeout(std::optional<std::chrono::milliseconds> timeout);
  // User activity: restarts the idle deadline when enabled.
  void poke();
  Task<void> lock_now(LockReason reason = LockReason::Manual);
  void on_lifecycle(LifecycleState state);

  // Holds focus locking while `action` runs, or until `limit` passes if
  // that comes first; gives the action's result.
  template <class T>
  Task<T> hold_while(Task<T> action, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    auto release = hold(limit);
    return action.then(nullptr, [release](typename Task<T>::Result result) {
      release();
      return result;
    });
  }

  bool enabled() const noexcept { return enabled_; }
  int hold_count() const noexcept { return hold_count_; }
  const std::optional<std::chrono::milliseconds>& timeout() const noexcept { return timeout_; }

 private:
  std::function<void()> hold(std::optional<std::chrono::milliseconds> limit);
  void restart_idle_timer();
  void run_idle_deadline();
  void apply_focus_rule(LifecycleState state);

  LockCallback on_lock_;
  IdleSecondsQuery idle_seconds_;
  time::TimerScheduler& timers_;
  LifecycleSubscribe subscribe_lifecycle_;
  time::Timer idle_timer_;
  time::Timer focus_timer_;
  std::optional<std::chrono::milliseconds> timeout_;
  bool enabled_ = true;
  bool observing_ = false;
  int hold_count_ = 0;
  std::uint64_t next_hold_ = 1;
  std::map<std::uint64_t, std::unique_ptr<time::Timer>> hold_limits_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Bound per container at start, with that container's lock callback.
extern const state::ServiceProvider<AutoLockService> auto_lock_service_provider;

}  // namespace app_core::services
