// The auto-lock service on virtual time: the idle deadline re-armed by the
// system's idle seconds, the focus rule of "immediate", holds with and
// without a limit, the detached lock, and a switched-off service.
#include "app_core/services/auto_lock_service.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace app_core::services {
namespace auto_lock_service_test {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

class AutoLock : public ::testing::Test {
 protected:
  // The callbacks read the idle answer when they are called and not when the service is made, so a
  // test can change it between two deadlines. Services made by one test share the recorded locks,
  // and the lifecycle listener is whichever was registered last.
  AutoLockService make(std::optional<double> idle_answer = std::nullopt) {
    idle_answer_ = idle_answer;
    return AutoLockService(
        [this](LockReason reason) {
          locks_.push_back({reason, elapsed()});
          return Task<void>::ready({});
        },
        [this] {
          ++idle_queries_;
          return Task<std::optional<double>>::ready(idle_answer_);
        },
        timers_, [this](AutoLockService::LifecycleListener listener) { lifecycle_ = std::move(listener); });
  }
  milliseconds elapsed() const {
    return std::chrono::duration_cast<milliseconds>(clock_.boot_now().since_boot - start_.since_boot);
  }

  struct Lock {
    LockReason reason;
    milliseconds at;
    friend bool operator==(const Lock&, const Lock&) = default;
  };

  // The start time and the timers are both taken from this clock, so it has to be declared before
  // them.
  base::testing::TestClock clock_;
  base::BootTime start_ = clock_.boot_now();
  time::testing::VirtualTimers timers_{clock_};
  std::optional<double> idle_answer_;
  int idle_queries_ = 0;
  std::vector<Lock> locks_;
  AutoLockService::LifecycleListener lifecycle_;
};

TEST_F(AutoLock, ActivityElsewhereReArmsTheDeadlineForTheRestOfTheTimeout) {
  struct Case {
    milliseconds timeout;
    double idle_seconds;
    milliseconds next_deadline;
  };
  // The new deadline is the timeout less the idle time: 300 - 120.4 = 179.6 s. In the second row
  // only 0.5 s would be left, but the wait is never shorter than one second, so a nearly idle
  // system is not asked in quick succession.
  for (const auto& row : {Case{300s, 120.4, 179600ms}, Case{60s, 59.5, 1000ms}, Case{60s, 10.0, 50000ms}}) {
    SCOPED_TRACE(row.timeout.count());
    locks_.clear();
    idle_queries_ = 0;
    auto service = make(row.idle_seconds);
    const auto began = elapsed();
    service.start(row.timeout);
    timers_.advance(row.timeout);
    EXPECT_TRUE(locks_.empty());
    EXPECT_EQ(idle_queries_, 1);
    idle_answer_ = std::nullopt;  // now the host does not answer
    timers_.advance(row.next_deadline - 1ms);
    EXPECT_EQ(idle_queries_, 1);
    timers_.advance(1ms);
    ASSERT_EQ(locks_.size(), 1u);
    // Measured from where this row began, because the virtual clock runs on from row to row. With
    // no idle answer, the second deadline locks.
    EXPECT_EQ(locks_[0], (Lock{LockReason::Idle, began + row.timeout + row.next_deadline}));
  }
}

TEST_F(AutoLock, IdleForTheWholeTimeoutOrAnUnusableAnswerLocks) {
  // No answer, a negative number and NaN all count as idle, so an unusable reading locks instead
  // of putting the lock off. An idle time equal to the timeout is already enough.
  for (std::optional<double> answer : {std::optional<double>(), std::optional<double>(300.0),
                                       std::optional<double>(-1.0), std::optional<double>(std::nan(""))}) {
    locks_.clear();
    auto service = make(answer);
    service.start(300s);
    timers_.advance(300s);
    ASSERT_EQ(locks_.size(), 1u);
    EXPECT_EQ(locks_[0].reason, LockReason::Idle);
  }
}

TEST_F(AutoLock, PokingRestartsTheIdleDeadline) {
  auto service = make();
  service.start(60s);
  timers_.advance(50s);
  service.poke();
  // 109 s after the start and well past the first deadline at 60 s, so that deadline must have
  // been replaced, not just joined by a second one.
  timers_.advance(59s);
  EXPECT_TRUE(locks_.empty());
  timers_.advance(1s);
  EXPECT_EQ(locks_.size(), 1u);
}

TEST_F(AutoLock, ImmediateLocksWhenTheWindowStaysLeftForOneAndAHalfSeconds) {
  auto service = make();
  service.start(0ms);
  ASSERT_TRUE(lifecycle_);
  const auto left = elapsed();
  lifecycle_(LifecycleState::Inactive);
  timers_.advance(1s);
  // Coming back after one second cancels the pending lock; the five seconds that follow would
  // otherwise reveal it.
  lifecycle_(LifecycleState::Resumed);
  timers_.advance(5s);
  EXPECT_TRUE(locks_.empty());

  lifecycle_(LifecycleState::Hidden);
  const auto left_again = elapsed();
  timers_.advance(1499ms);
  EXPECT_TRUE(locks_.empty());
  timers_.advance(1ms);
  ASSERT_EQ(locks_.size(), 1u);
  // The full 1.5 s count from the second time the window is left; the earlier second is not
  // carried over.
  EXPECT_EQ(locks_[0], (Lock{LockReason::Background, left_again + 1500ms}));
  EXPECT_LT(left, left_again);
}

TEST_F(AutoLock, OtherTimeoutsIgnoreTheWindowsFocus) {
  auto service = make();
  service.start(300s);
  lifecycle_(LifecycleState::Paused);
  // Stops one second before the idle deadline, so a lock seen here could only come from the window
  // losing focus.
  timers_.advance(299s);
  EXPECT_TRUE(locks_.empty());
}

TEST_F(AutoLock, AHeldDialogKeepsLeavingTheWindowFromLockingUntilItEndsOrItsLimitPasses) {
  auto service = make();
  service.start(0ms);

  async::Promise<int, ServiceError> dialog;
  auto held = service.hold_while(dialog.future());
  EXPECT_EQ(service.hold_count(), 1);
  lifecycle_(LifecycleState::Inactive);
  // Far beyond the 1.5 s after which leaving the window would lock without the hold.
  timers_.advance(10s);
  EXPECT_TRUE(locks_.empty());
  dialog.complete(7);
  ASSERT_TRUE(held.peek() && held.peek()->has_value());
  // The dialog's own result passes through unchanged, so callers can wrap an action without
  // altering how they read its outcome.
  EXPECT_EQ(**held.peek(), 7);
  EXPECT_EQ(service.hold_count(), 0);

  // A failing dialog ends its hold too, and its failure is passed on.
  async::Promise<void, ServiceError> failing;
  auto failed = service.hold_while(failing.future());
  failing.complete(std::unexpected(ServiceError{"scan failed"}));
  EXPECT_EQ(failed.peek()->error().message, "scan failed");
  EXPECT_EQ(service.hold_count(), 0);

  // A hold with a limit ends when the limit passes, even while its action runs.
  async::Promise<void, ServiceError> chooser;
  auto limited = service.hold_while(chooser.future(), 30s);
  timers_.advance(29s);
  EXPECT_EQ(service.hold_count(), 1);
  timers_.advance(1s);
  EXPECT_EQ(service.hold_count(), 0);
  // With the hold expired, leaving the window locks again although the chooser is still open.
  lifecycle_(LifecycleState::Inactive);
  timers_.advance(1500ms);
  EXPECT_EQ(locks_.size(), 1u);
  // The action ends after its hold has already been released; the count must stay at zero and not
  // drop below it.
  chooser.complete({});
  EXPECT_EQ(service.hold_count(), 0);
}

TEST_F(AutoLock, HoldsBelongToTheirOwnContainersService) {
  auto main_window = make();
  auto panel = make();
  main_window.start(0ms);
  async::Promise<void, ServiceError> dialog;
  auto held = panel.hold_while(dialog.future());
  EXPECT_EQ(panel.hold_count(), 1);
  // A dialog held by the panel's service does not keep the main window from locking.
  EXPECT_EQ(main_window.hold_count(), 0);
  dialog.complete({});
}

TEST_F(AutoLock, DetachingLocksAtOnceWhateverTheTimeout) {
  auto service = make();
  service.start(3600s);
  // No time is advanced afterwards: the lock is requested within this call, without the 1.5 s
  // delay.
  lifecycle_(LifecycleState::Detached);
  ASSERT_EQ(locks_.size(), 1u);
  EXPECT_EQ(locks_[0].reason, LockReason::Background);
}

TEST_F(AutoLock, SwitchedOffOnlyLockNowActs) {
  auto service = make();
  service.start(0ms);
  service.set_timeout(60s);
  service.set_timeout(0ms);
  service.set_enabled(false);
  lifecycle_(LifecycleState::Detached);
  lifecycle_(LifecycleState::Inactive);
  service.poke();
  timers_.advance(3600s);
  EXPECT_TRUE(locks_.empty());
  // Switching off also removes the timers already armed, so nothing is left to fire later.
  EXPECT_EQ(timers_.pending(), 0u);

  // A new timeout arms the deadline, but a switched-off service does not lock.
  service.set_timeout(300s);
  timers_.advance(300s);
  EXPECT_TRUE(locks_.empty());
  // The service does not even ask the host how long it has been idle.
  EXPECT_EQ(idle_queries_, 0);

  // A lock asked for by the user works whether or not the service is switched on.
  auto locked = service.lock_now();
  ASSERT_EQ(locks_.size(), 1u);
  EXPECT_EQ(locks_[0].reason, LockReason::Manual);
  EXPECT_TRUE(locked.is_ready());
}

TEST_F(AutoLock, TheSettingsGiveTheirTimeouts) {
  EXPECT_EQ(auto_lock_duration(AutoLockTimeout::Immediate), 0ms);
  EXPECT_EQ(auto_lock_duration(AutoLockTimeout::OneMinute), 60s);
  EXPECT_EQ(auto_lock_duration(AutoLockTimeout::FiveMinutes), 300s);
  EXPECT_EQ(auto_lock_duration(AutoLockTimeout::FifteenMinutes), 900s);
  EXPECT_EQ(auto_lock_duration(AutoLockTimeout::ThirtyMinutes), 1800s);
  EXPECT_EQ(auto_lock_duration(AutoLockTimeout::OneHour), 3600s);
  // Never has no duration at all, while Immediate is a real one of zero; testing the duration for
  // zero would confuse locking at once with not locking.
  EXPECT_EQ(auto_lock_duration(AutoLockTimeout::Never), std::nullopt);
}

}  // namespace auto_lock_service_test
}  // namespace app_core::services
