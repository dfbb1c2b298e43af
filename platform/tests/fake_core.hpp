// A scripted stand-in for the desktop program's socket server: it serves
// at the endpoint of the current environment, writes the token file,
// records every request payload and answers each by its script, pushing
// events first, closing mid-frame or hanging where a test asks it to. It
// plays what the real core cannot be made to do on demand (a locked vault
// that unlocks later, a parked remote approval, a broken reply).
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ipc_endpoint.hpp"
#include "platform/unix_socket.hpp"

namespace platform::testing {

struct Answer {
  enum class End {
    reply,          // the reply frame after the pushed ones
    close,          // close without replying
    close_in_body,  // announce `reply`'s length, send half of it, close
    raw,            // write `raw` as it is, then close
    hang,           // keep the connection open, silent, until stopped
  };
  Answer() = default;
  explicit Answer(std::string reply_payload, End how = End::reply) : reply(std::move(reply_payload)), end(how) {}

  std::vector<std::string> pushed;  // frames sent before the reply (events)
  std::string reply;
  End end = End::reply;
  std::string raw;
};

Answer reply_data(std::string_view data_json);  // {"id":"cli","ok":true,"data":…}
Answer reply_error(std::string_view error);     // {"id":"cli","ok":false,"error":…}
std::string event_frame(std::string_view event);

// The "type" member of a request payload ("" when there is none).
std::string request_type(std::string_view request);

using Script = std::function<Answer(std::string_view request)>;

class FakeCore {
 public:
  // Creates the private folder of the current endpoint and listens there.
  explicit FakeCore(std::string token = "7f3a9c0b");
  ~FakeCore();
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

  // Answers every request without a queued answer.
  void set_script(Script script);
  // Answered in order before the script is asked.
  void queue(Answer answer);
  // Serves every frame of a connection until the client closes it (as the
  // browser host's connection does), not one request per connection.
  void keep_connections(bool keep);
  // Ends the next connection without reading its request, as the desktop
  // program does with one over its limits: after writing this frame first,
  // when it is not empty. The request is not recorded.
  void close_next_unread(std::string reply = {});
  std::vector<std::string> requests() const;
  std::vector<std::string> request_types() const;
  const platform::ipc_endpoint::Endpoint& endpoint() const noexcept { return endpoint_; }

 private:
  void serve();
  void answer_one(int fd);
  bool answer_request(int fd, const std::string& request);
  Answer next_answer(std::string_view request);

  platform::ipc_endpoint::Endpoint endpoint_;
  platform::unix_socket::Listener listener_;
  int stop_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::deque<Answer> queued_;
  Script script_;
  std::atomic<bool> keep_connections_{false};
  std::optional<std::string> close_unread_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace platform::testing
