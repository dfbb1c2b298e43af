// The signal that something waits for the user in the window: a local
// client's change of the vault, a confirmation or AI request to answer, a
// hand-off from the browser popup, a grant of the approval relay. Each of
// those raises it; the UI sleeps on its descriptor and asks the core what is
// waiting only when it is readable, so an idle program has no poll to run.
#pragma once

#include <atomic>

namespace safecore::attention {

class AttentionSignal {
 public:
  AttentionSignal() noexcept;
  ~AttentionSignal();
  AttentionSignal(const AttentionSignal&) = delete;
  AttentionSignal& operator=(const AttentionSignal&) = delete;

  // Makes the descriptor readable; safe from any thread, never blocks.
  void raise() noexcept;
  // Makes it unreadable again; true when it had been raised since the last drain.
  bool drain() noexcept;
  // Readable while raised; -1 when the system gave no event descriptor.
  int descriptor() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// The process's one signal, made at first use and never destroyed.
AttentionSignal& user_attention() noexcept;

// Set when the vault's contents changed outside the window (a local
// client's write, a background repair) until the window takes it and lists
// again; below the socket and the sessions, which both set it.
class OutsideChanges {
 public:
  // Sets the flag and raises the user's attention.
  void mark() noexcept;
  // True when set since the last take.
  bool take() noexcept { return changed_.exchange(false, std::memory_order_acq_rel); }

 private:
  std::atomic<bool> changed_{false};
};

// The process's one flag, made at first use and never destroyed.
OutsideChanges& outside_changes() noexcept;

}  // namespace safecore::attention
