// A value behind its own mutex, with the poisoning the core's locks need: a
// holder that leaves by an exception marks the lock poisoned, and every later
// taker gets the lock's fixed text as an Aborted value instead of the value.
//
// Locks of the process state are ranked. Several may be held together only
// in rising rank (account, then sessions, then active vault, then open
// vaults); a solitary lock is never held together with any other. Debug
// builds check this on every take and stop the process at the first violation.
//
// The value is reachable only through a Guard, so the type keeps every use
// under the lock. clang's thread-safety analysis checks the inside: the
// value is guarded by the core, lock() takes the core and hands the hold to
// a Guard, which gives it back. It cannot follow a Guard out to the caller
// (inside a std::expected), nor one moved into a variable of its own.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/thread_annotations.hpp"
#include "safecore/core_result.hpp"

namespace safecore::lock {

enum class Rank : int {
  solitary = 0,
  account = 1,
  sessions = 2,
  active_vault = 3,
  open_vaults = 4,
};

struct LockInfo {
  std::string_view name;              // for order violations ("sessions")
  std::string_view poisoned_message;  // "sessions mutex poisoned"
  Rank rank = Rank::solitary;
};

// The mutex, the poison mark and the order check; the value lives in Guarded.
class CAPABILITY("mutex") LockCore {
 public:
  explicit LockCore(LockInfo info) noexcept : info_(info) {}
  LockCore(const LockCore&) = delete;
  LockCore& operator=(const LockCore&) = delete;

  const LockInfo& info() const noexcept { return info_; }
  bool poisoned() const noexcept;

  // Takes the mutex (after the order check). False, releasing it again,
  // when the lock is poisoned.
  bool acquire() TRY_ACQUIRE(true);
  // Takes the mutex whether or not the lock is poisoned; the mark stays.
  void acquire_ignoring_poison() ACQUIRE();
  // Releases the mutex; `failed` marks the lock poisoned first.
  void release(bool failed) noexcept RELEASE();
  // Blocks while any taker waits for the mutex: work that only fills
  // caches lets every call that came meanwhile go first.
  void wait_while_takers_wait() const noexcept;
  int takers_waiting() const noexcept { return waiting_.load(std::memory_order_relaxed); }

 private:
  void take_mutex() noexcept;

  LockInfo info_;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  std::atomic<int> waiting_{0};  // takers blocked on mutex_ now
};

// Debug builds only: aborts when taking `info` now would break the order.
void check_order_before_taking(const void* lock, const LockInfo& info) noexcept;
void note_taken(const void* lock, const LockInfo& info) noexcept;
void note_released(const void* lock) noexcept;

template <class T>
class Guarded {
 public:
  // Holds the owner's lock from its making (inside lock()) to its end.
  class SCOPED_CAPABILITY Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_on_entry_(other.exceptions_on_entry_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() RELEASE() {
      if (owner_ != nullptr) owner_->core_.release(std::uncaught_exceptions() > exceptions_on_entry_);
    }

    // A Guard that is not moved from holds its owner's lock; the analysis
    // cannot follow a Guard out of lock() into the caller, so these two
    // state that hold where clang cannot see it.
    T& operator*() const noexcept NO_THREAD_SAFETY_ANALYSIS { return owner_->value_; }
    T* operator->() const noexcept NO_THREAD_SAFETY_ANALYSIS { return &owner_->value_; }

   private:
    friend class Guarded;
    // Adopts the hold its maker has just taken.
    explicit Guard(Guarded& owner) noexcept REQUIRES(owner.core_)
        : owner_(&owner), exceptions_on_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    int exceptions_on_entry_;
  };

  template <class... Args>
  explicit Guarded(LockInfo info, Args&&... initial) : core_(info), value_(std::forward<Args>(initial)...) {}

  // The value while the guard lives, or the lock's poisoned text.
  std::expected<Guard, Aborted> lock() {
    if (!core_.acquire()) return std::unexpected(Aborted{std::string(core_.info().poisoned_message)});
    return Guard(*this);
  }

  // The value even behind a poisoned lock, for the one caller that must
  // still clear it (locking wipes keys whatever an earlier holder did).
  // The poison mark stays. The Guard is made in the caller's place, where
  // the analysis does not follow it: it would see the hold outlive this
  // function.
  Guard lock_for_clearing() NO_THREAD_SAFETY_ANALYSIS {
    core_.acquire_ignoring_poison();
    return Guard(*this);
  }

  bool poisoned() const noexcept { return core_.poisoned(); }
  const LockInfo& info() const noexcept { return core_.info(); }
  void wait_while_takers_wait() const noexcept { core_.wait_while_takers_wait(); }
  int takers_waiting() const noexcept { return core_.takers_waiting(); }

 private:
  LockCore core_;
  T value_ GUARDED_BY(core_);
};

}  // namespace safecore::lock
