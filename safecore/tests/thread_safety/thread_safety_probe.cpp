// Compiled, never linked, by the safecore.ThreadSafety tests with clang's
// -Wthread-safety -Werror: as it stands it must compile, and each REFUSED_
// case is a use of guarded state the analysis must turn down.
#include <condition_variable>

#include "safecore/lock/mutex.hpp"

namespace thread_safety_probe {

class Counter {
 public:
  void add() {
    safecore::lock::MutexLock hold(mutex_);
    bump();
    changed_.notify_all();
  }

  int wait_for_one() {
    safecore::lock::MutexLock hold(mutex_);
    changed_.wait(hold.native(), [this]() REQUIRES(mutex_) { return count_ > 0; });
    return count_;
  }

  int read_again_after_relocking() {
    safecore::lock::MutexLock hold(mutex_);
    hold.unlock();
    hold.lock();
    return count_;
  }

#ifdef REFUSED_UNGUARDED_READ
  int read_without_the_lock() { return count_; }
#endif
#ifdef REFUSED_UNGUARDED_WRITE
  void write_without_the_lock() { count_ = 0; }
#endif
#ifdef REFUSED_HELPER_WITHOUT_THE_LOCK
  void bump_without_the_lock() { bump(); }
#endif
#ifdef REFUSED_READ_AFTER_UNLOCK
  int read_after_unlock() {
    safecore::lock::MutexLock hold(mutex_);
    hold.unlock();
    return count_;
  }
#endif
#ifdef REFUSED_UNMARKED_PREDICATE
  void wait_with_an_unmarked_predicate() {
    safecore::lock::MutexLock hold(mutex_);
    changed_.wait(hold.native(), [this] { return count_ > 0; });
  }
#endif
#ifdef REFUSED_LOCK_KEPT_AT_RETURN
  void keep_the_lock() { mutex_.lock(); }
#endif

 private:
  void bump() REQUIRES(mutex_) { ++count_; }

  safecore::lock::Mutex mutex_;
  std::condition_variable changed_;
  int count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace thread_safety_probe
