// A value behind its own mutex, with the poisoning the core's locks need: a
// holder that leaves by an exception marks the lock poisoned, and every later
// taker gets the lock's fixed text as an Aborted value instead of the value.
//
// Locks of the process state are ranked. Several may be held together only
// in rising rank (account, then sessions, then active vault, then open
// vaults); a solitary lock is never held together with any other. Debug
// builds check this on every take and stop the process at the first violation.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string_view>
#include <utility>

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
class LockCore {
 public:
  explicit LockCore(LockInfo info) noexcept : info_(info) {}
  LockCore(const LockCore&) = delete;
  LockCore& operator=(const LockCore&) = delete;

  const LockInfo& info() const noexcept { return info_; }
  bool poisoned() const noexcept;

  // Takes the mutex (after the order check). Fails, releasing it again, when
  // the lock is poisoned.
  std::expected<void, Aborted> acquire();
  // Takes the mutex whether or not the lock is poisoned; the mark stays.
  void acquire_ignoring_poison();
  // Releases the mutex; `failed` marks the lock poisoned first.
  void release(bool failed) noexcept;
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
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_on_entry_(other.exceptions_on_entry_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_ != nullptr) owner_->core_.release(std::uncaught_exceptions() > exceptions_on_entry_);
    }

    T& operator*() const noexcept { return owner_->value_; }
    T* operator->() const noexcept { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Guard(Guarded& owner) noexcept : owner_(&owner), exceptions_on_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    int exceptions_on_entry_;
  };

  template <class... Args>
  explicit Guarded(LockInfo info, Args&&... initial) : core_(info), value_(std::forward<Args>(initial)...) {}

  // The value while the guard lives, or the lock's poisoned text.
  std::expected<Guard, Aborted> lock() {
    if (auto taken = core_.acquire(); !taken) return std::unexpected(std::move(taken.error()));
    return Guard(*this);
  }

  // The value even behind a poisoned lock, for the one caller that must
  // still clear it (locking wipes keys whatever an earlier holder did).
  // The poison mark stays.
  Guard lock_for_clearing() {
    core_.acquire_ignoring_poison();
    return Guard(*this);
  }

  bool poisoned() const noexcept { return core_.poisoned(); }
  const LockInfo& info() const noexcept { return core_.info(); }
  void wait_while_takers_wait() const noexcept { core_.wait_while_takers_wait(); }
  int takers_waiting() const noexcept { return core_.takers_waiting(); }

 private:
  LockCore core_;
  T value_;
};

}  // namespace safecore::lock
