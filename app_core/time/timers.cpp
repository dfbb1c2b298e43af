#include "app_core/time/timers.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include <QObject>
#include <QTimer>

namespace app_core::time {

namespace {

class SystemTimers final : public TimerScheduler {
 public:
  const base::Clock& clock() const noexcept override { return base::system_clock(); }

  TimerId start(std::chrono::milliseconds delay, bool repeating, std::function<void()> task) override {
    const TimerId id = next_id_++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id, repeating, task = std::move(task)] {
      if (!repeating) retire(id);
      task();
    });
    // A deadline already past runs at once (the toolkit refuses a negative
    // interval with a log line and never fires).
    timer->start(std::max(delay, std::chrono::milliseconds(0)));
    timers_.emplace(id, std::move(timer));
    return id;
  }

  void cancel(TimerId id) noexcept override { retire(id); }

 private:
  // A timer may be retired from inside its own timeout: it is deleted once
  // control is back in the event loop.
  void retire(TimerId id) noexcept {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    QTimer* timer = found->second.release();
    timers_.erase(found);
    timer->stop();
    timer->deleteLater();
  }

  TimerId next_id_ = 1;
  std::map<TimerId, std::unique_ptr<QTimer>> timers_;
};

}  // namespace

std::unique_ptr<TimerScheduler> make_system_timers() { return std::make_unique<SystemTimers>(); }

void Timer::start_once(std::chrono::milliseconds delay, std::function<void()> task) {
  start(delay, false, std::move(task));
}

void Timer::start_repeating(std::chrono::milliseconds interval, std::function<void()> task) {
  start(interval, true, std::move(task));
}

namespace {

// Shared by every copy of a started task: once the scheduler has let go of
// the last (fired, cancelled, or the scheduler itself gone), the timer is no
// longer active, so a timer that outlives its scheduler asks nothing of it.
struct ActiveWhileHeld {
  explicit ActiveWhileHeld(std::shared_ptr<bool> flag) noexcept : active(std::move(flag)) {}
  ~ActiveWhileHeld() { *active = false; }
  ActiveWhileHeld(const ActiveWhileHeld&) = delete;
  ActiveWhileHeld& operator=(const ActiveWhileHeld&) = delete;
  std::shared_ptr<bool> active;
};

}  // namespace

void Timer::start(std::chrono::milliseconds delay, bool repeating, std::function<void()> task) {
  cancel();
  auto active = std::make_shared<bool>(true);
  active_ = active;
  auto held = std::make_shared<ActiveWhileHeld>(std::move(active));
  id_ = scheduler_->start(delay, repeating, [held = std::move(held), repeating, task = std::move(task)] {
    if (!repeating) *held->active = false;
    task();
  });
}

void Timer::cancel() noexcept {
  if (!is_active()) return;
  *active_ = false;
  scheduler_->cancel(id_);
}

namespace testing {

TimerId VirtualTimers::start(std::chrono::milliseconds delay, bool repeating, std::function<void()> task) {
  const TimerId id = next_id_++;
  // A repeating timer of no interval would fire forever within one advance.
  const auto interval = repeating && delay.count() <= 0 ? std::chrono::milliseconds(1) : delay;
  timers_.emplace(id, Pending{now_ + interval, interval, repeating, std::move(task)});
  return id;
}

void VirtualTimers::cancel(TimerId id) noexcept { timers_.erase(id); }

void VirtualTimers::advance(std::chrono::milliseconds duration) {
  const auto end = now_ + duration;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == timers_.end()) break;
    clock_.advance(next->second.due - now_);
    now_ = next->second.due;
    std::function<void()> task = next->second.task;
    if (next->second.repeating) {
      next->second.due += next->second.interval;
    } else {
      timers_.erase(next);
    }
    task();
  }
  clock_.advance(end - now_);
  now_ = end;
}

}  // namespace testing

}  // namespace app_core::time
