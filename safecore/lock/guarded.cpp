/*
 * Carries out the locking behind Guarded: the mutex, the poison mark, a count of blocked takers
 * and, in debug builds, a per-thread record of held locks. A take checks the order, gets the mutex
 * and then records the hold; a release undoes this in reverse, setting the poison mark first if
 * the holder failed. With NDEBUG the order functions are empty.
 */
#include "safecore/lock/guarded.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace safecore::lock {

bool LockCore::poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

void LockCore::take_mutex() noexcept {
  // An uncontended take never touches the counter, so only takers that may block are counted.
  if (mutex_.try_lock()) return;
  waiting_.fetch_add(1, std::memory_order_relaxed);
  mutex_.lock();
  // fetch_sub returns the old value, so 1 means the last waiting taker now has the mutex.
  if (waiting_.fetch_sub(1, std::memory_order_relaxed) == 1) waiting_.notify_all();
}

// Wakes come only when the count reaches zero, and the loop reads it again because a new taker may
// have arrived since.
void LockCore::wait_while_takers_wait() const noexcept {
  for (int waiting = waiting_.load(std::memory_order_relaxed); waiting > 0;
       waiting = waiting_.load(std::memory_order_relaxed))
    waiting_.wait(waiting, std::memory_order_relaxed);
}

bool LockCore::acquire() {
  // Checked before blocking, so a wrong order stops with a message instead of a deadlock.
  check_order_before_taking(this, info_);
  take_mutex();
  // Read under the mutex, so a holder that failed while this thread waited is seen. The hold is
  // not recorded yet, so unlocking is all there is to undo.
  if (poisoned_.load(std::memory_order_acquire)) {
    mutex_.unlock();
    return false;
  }
  note_taken(this, info_);
  return true;
}

void LockCore::acquire_ignoring_poison() {
  check_order_before_taking(this, info_);
  take_mutex();
  note_taken(this, info_);
}

void LockCore::release(bool failed) noexcept {
  // Marked before the unlock, so the next taker cannot miss it.
  if (failed) poisoned_.store(true, std::memory_order_release);
  note_released(this);
  mutex_.unlock();
}

#ifdef NDEBUG

void check_order_before_taking(const void*, const LockInfo&) noexcept {}
void note_taken(const void*, const LockInfo&) noexcept {}
void note_released(const void*) noexcept {}

#else

namespace {

struct Held {
  const void* lock = nullptr;
  LockInfo info;
};

// The process-state locks a thread can hold at once: at most three ranked ones.
constexpr std::size_t max_held = 8;

struct HeldLocks {
  std::array<Held, max_held> entries{};
  std::size_t count = 0;
};

thread_local HeldLocks held_locks;

[[noreturn]] void order_violation(const LockInfo& taking, const LockInfo& holding) noexcept {
  std::string line = "lock order violated: taking ";
  line.append(taking.name).append(" while holding ").append(holding.name).append("\n");
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  std::abort();
}

}  // namespace

// Compares against every lock this thread holds. Holding sessions (2), it may take open_vaults
// (4), but taking account (1) or sessions again aborts.
void check_order_before_taking(const void* lock, const LockInfo& info) noexcept {
  for (std::size_t i = 0; i < held_locks.count; ++i) {
    const Held& held = held_locks.entries[i];
    const bool either_solitary = info.rank == Rank::solitary || held.info.rank == Rank::solitary;
    if (held.lock == lock || either_solitary || static_cast<int>(held.info.rank) >= static_cast<int>(info.rank))
      order_violation(info, held.info);
  }
}

void note_taken(const void* lock, const LockInfo& info) noexcept {
  // A full table stops the process too, since the next entry would fall past the array.
  if (held_locks.count == max_held) order_violation(info, held_locks.entries[max_held - 1].info);
  held_locks.entries[held_locks.count++] = Held{lock, info};
}

// Locks may be released in any order, so later entries move down to close the gap.
void note_released(const void* lock) noexcept {
  for (std::size_t i = held_locks.count; i-- > 0;) {
    if (held_locks.entries[i].lock != lock) continue;
    for (std::size_t k = i + 1; k < held_locks.count; ++k) held_locks.entries[k - 1] = held_locks.entries[k];
    --held_locks.count;
    return;
  }
}

#endif

}  // namespace safecore::lock
