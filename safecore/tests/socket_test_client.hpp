// A plain client of the local socket for the server tests: frames out,
// frames in, replies told from events.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unix_socket.hpp"

namespace safecore::test {

class SocketClient {
 public:
  // Connects or fails the calling test.
  explicit SocketClient(const std::filesystem::path& socket);

  void send_raw(std::string_view bytes);
  void send_frame(std::string_view payload);
  void close_writing();
  // Both ways, as a client that died: also from another thread, whose read then ends.
  void hang_up();
  // The next frame, events included; none once the server closed the connection.
  std::optional<std::string> read_frame();
  // The next frame that is no event.
  std::optional<std::string> read_reply();
  std::optional<std::string> request(std::string_view payload);

 private:
  platform::unix_socket::UniqueFd socket_;
};

bool is_event_frame(std::string_view frame);

// The request object's text with the token member added in front.
std::string with_token(std::string_view token, std::string_view request);

}  // namespace safecore::test
