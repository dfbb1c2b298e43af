// What the browser popup hands to the desktop program: a value to put on
// the protected clipboard and a request to lock. One lock over both; the
// copy request waits (up to 3 s) until the UI has taken its value.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/secret.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::native_socket::popup {

struct ClipboardValue {
  base::SecretString text;
  std::string label;
};

inline constexpr std::chrono::seconds copy_hand_off_wait{3};

class PopupState {
 public:
  // Stores the value (replacing an earlier one) and waits until the UI took
  // it or `wait` passed; whether it was taken. A value still pending at the
  // deadline is wiped.
  bool put_clipboard(ClipboardValue value, std::chrono::milliseconds wait = copy_hand_off_wait);
  // The stored value, once; wakes the copy request waiting for it.
  std::optional<ClipboardValue> take_clipboard();
  // Wipes a value nobody took (locking).
  void clear_clipboard();

  void request_lock();
  bool take_lock_request();

 private:
  lock::Mutex mutex_;
  std::condition_variable taken_;
  std::optional<ClipboardValue> value_ GUARDED_BY(mutex_);
  std::uint64_t sequence_ GUARDED_BY(mutex_) = 0;
  std::uint64_t last_taken_ GUARDED_BY(mutex_) = 0;
  bool lock_requested_ GUARDED_BY(mutex_) = false;
};

}  // namespace safecore::native_socket::popup
