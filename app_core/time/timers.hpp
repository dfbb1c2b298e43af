// Timers on the GUI thread's event loop, behind an interface so that tests
// drive them with virtual time: every debounce, throttle, poll and one-shot
// delay of the UI goes through a TimerScheduler, and reads the time from the
// scheduler's base::Clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "base/time.hpp"

namespace app_core::time {

using TimerId = std::uint64_t;

class TimerScheduler {
 public:
  virtual ~TimerScheduler() = default;

  // The clock the timers run by.
  virtual const base::Clock& clock() const noexcept = 0;

  // Runs `task` after `delay` (and, when `repeating`, every `delay` after
  // that) until cancelled. Tasks run on the GUI thread.
  virtual TimerId start(std::chrono::milliseconds delay, bool repeating, std::function<void()> task) = 0;
  // Cancelling an unknown or finished timer does nothing.
  virtual void cancel(TimerId id) noexcept = 0;
};

// The system's timers (QTimer on the calling thread's event loop) and clock.
std::unique_ptr<TimerScheduler> make_system_timers();

// One timer owned by its user: restarting replaces the pending run, and the
// destructor cancels it, so a task never outlives the object that set it.
class Timer {
 public:
  explicit Timer(TimerScheduler& scheduler) noexcept : scheduler_(&scheduler) {}
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start_once(std::chrono::milliseconds delay, std::function<void()> task);
  void start_repeating(std::chrono::milliseconds interval, std::function<void()> task);
  void cancel() noexcept;
  bool is_active() const noexcept { return active_ != nullptr && *active_; }

 private:
  void start(std::chrono::milliseconds delay, bool repeating, std::function<void()> task);

  TimerScheduler* scheduler_;
  TimerId id_ = 0;
  std::shared_ptr<bool> active_;
};

namespace testing {

// Timers that fire only when the test advances virtual time. The clock is
// a base::testing::TestClock that advance() moves (boot and wall time).
class VirtualTimers final : public TimerScheduler {
 public:
  explicit VirtualTimers(base::testing::TestClock& clock) noexcept : clock_(clock) {}

  const base::Clock& clock() const noexcept override { return clock_; }
  TimerId start(std::chrono::milliseconds delay, bool repeating, std::function<void()> task) override;
  void cancel(TimerId id) noexcept override;

  // Moves time forward by `duration`, running every timer that falls due on
  // the way, including timers started by those tasks, in the order of due
  // time (timers due together in the order they were first started). The
  // clock shows a task's due time while it runs.
  void advance(std::chrono::milliseconds duration);
  std::size_t pending() const noexcept { return timers_.size(); }

 private:
  struct Pending {
    std::chrono::milliseconds due;
    std::chrono::milliseconds interval;
    bool repeating;
    std::function<void()> task;
  };

  base::testing::TestClock& clock_;
  std::chrono::milliseconds now_{0};
  TimerId next_id_ = 1;
  std::map<TimerId, Pending> timers_;
};

}  // namespace testing

}  // namespace app_core::time
