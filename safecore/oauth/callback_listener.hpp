// The sign-in's loopback listener: one HTTP server on 127.0.0.1 that answers
// the first request it gets (any method, any path) and then closes, or closes
// when its owner drops it or its lifetime ends, so the port is free again.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace safecore::oauth {

struct CallbackAnswer {
  int status = 400;
  std::string html;
};

class CallbackListener {
 public:
  // Called once, on a thread of the listener, with the request line
  // ("GET /callback?code=... HTTP/1.1", the target as sent).
  using Handler = std::function<CallbackAnswer(std::string_view request_line)>;

  // Binds at once; an error names why ("listener bind: ...").
  static std::expected<std::unique_ptr<CallbackListener>, std::string> open(std::uint16_t port, Handler handler,
                                                                            std::chrono::milliseconds lifetime);
  ~CallbackListener();  // closes and waits for the listener's threads
  CallbackListener(const CallbackListener&) = delete;
  CallbackListener& operator=(const CallbackListener&) = delete;

  struct Impl;

 private:
  explicit CallbackListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace safecore::oauth
