#include "safecore/native_socket/popup_state.hpp"

#include <utility>

#include "safecore/attention/user_attention.hpp"

namespace safecore::native_socket::popup {

bool PopupState::put_clipboard(ClipboardValue value, std::chrono::milliseconds wait) {
  lock::MutexLock lock(mutex_);
  value_ = std::move(value);
  const std::uint64_t mine = ++sequence_;
  attention::user_attention().raise();
  if (taken_.wait_for(lock.native(), wait, [&]() REQUIRES(mutex_) { return last_taken_ >= mine; })) return true;
  // Nobody took it: the value must not linger for a later poll to put on the clipboard.
  if (sequence_ == mine) value_.reset();
  return false;
}

std::optional<ClipboardValue> PopupState::take_clipboard() {
  std::optional<ClipboardValue> taken;
  {
    lock::MutexLock lock(mutex_);
    if (!value_) return std::nullopt;
    taken = std::exchange(value_, std::nullopt);
    last_taken_ = sequence_;
  }
  taken_.notify_all();
  return taken;
}

void PopupState::clear_clipboard() {
  lock::MutexLock lock(mutex_);
  value_.reset();  // the wiping string overwrites the text
}

void PopupState::request_lock() {
  lock::MutexLock lock(mutex_);
  lock_requested_ = true;
  attention::user_attention().raise();
}

bool PopupState::take_lock_request() {
  lock::MutexLock lock(mutex_);
  return std::exchange(lock_requested_, false);
}

}  // namespace safecore::native_socket::popup
