// Lets large values go on a thread of their own. Wiping and unmapping the
// tens of megabytes an opened manifest leaves behind (its plaintext, its
// ciphertext) takes milliseconds that whoever waits on what was read from
// them need not wait for.
#pragma once

#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace base {

class LaterDrop {
 public:
  // Destroys the values on a new thread, once the last drop has ended; on
  // this thread, before it returns, when no thread can be had.
  template <class... Values>
  void drop(Values&&... values) {
    finish();
    std::tuple<std::decay_t<Values>...> held(std::forward<Values>(values)...);
    try {
      thread_ = std::jthread([held = std::move(held)]() mutable { [[maybe_unused]] auto gone = std::move(held); });
    } catch (const std::system_error&) {
      // No thread to be had: the values went with the thread's closure, here.
    }
  }
  // Waits for the last drop to end.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::jthread thread_;
};

}  // namespace base
