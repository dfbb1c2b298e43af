/*
 * Lets calls through in turn order by counting serving_ up.
 */
#include "safecore/bridge/call_turns.hpp"

#include "safecore/fatal.hpp"

namespace safecore::bridge {

void CallTurns::wait_for(std::uint64_t turn) {
  lock::MutexLock hold(mutex_);
  passed_.wait(hold.native(), [&]() REQUIRES(mutex_) { return serving_ == turn; });
}

void CallTurns::pass(std::uint64_t turn) {
  {
    lock::MutexLock hold(mutex_);
    if (serving_ != turn) fatal_error("bridge: a call passed a turn that was not its own");
    ++serving_;
  }
  // Wakes all waiters, since a single wake could reach one whose turn has not come.
  passed_.notify_all();
}

}  // namespace safecore::bridge
