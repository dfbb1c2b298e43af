// Turns for the calls that must answer in the order they were asked: a lock
// asked while an unlock is sent must not be overtaken by it on the pool,
// where two threads would otherwise race for the same hold, and the UI reads
// the replies in the order they come.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include "safecore/lock/mutex.hpp"

namespace safecore::bridge {

class CallTurns {
 public:
  // Takes the next turn and hands it to `queue` under one hold, so that the
  // queue's order is the turns' order. When `queue` refuses (returns false),
  // the turn is given back.
  template <class Queue>
  bool queue_in_turn(Queue&& queue) {
    lock::MutexLock hold(mutex_);
    if (queue(next_)) {
      ++next_;
      return true;
    }
    return false;
  }
  // Blocks until every turn before `turn` has passed.
  void wait_for(std::uint64_t turn);
  // Ends `turn` (the one being served).
  void pass(std::uint64_t turn);

 private:
  lock::Mutex mutex_;
  std::condition_variable passed_;
  std::uint64_t next_ GUARDED_BY(mutex_) = 0;
  std::uint64_t serving_ GUARDED_BY(mutex_) = 0;
};

}  // namespace safecore::bridge
