// A plain mutex and its scoped hold, both known to clang's thread-safety
// analysis (the standard library's are not annotated), for state that is
// guarded by a mutex of its own rather than kept inside a Guarded value:
// members marked GUARDED_BY(mutex_) are then checked at every use.
#pragma once

#include <mutex>

#include "base/thread_annotations.hpp"

namespace safecore::lock {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds the mutex from its making to its end, unless given back early.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

  // For std::condition_variable waits: a predicate reading guarded state is
  // a lambda marked REQUIRES(the mutex), which the wait calls with it held.
  std::unique_lock<std::mutex>& native() noexcept { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace safecore::lock
