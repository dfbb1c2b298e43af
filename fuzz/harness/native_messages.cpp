// Bytes as the browser sends them to the native messaging host: framed
// messages read until the stream ends or a frame is refused, each one
// prepared for the desktop program as the host relays it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "base/json/value.hpp"
#include "fuzz/driver/harness.hpp"
#include "native_host/browser_message.hpp"
#include "platform/frame_io.hpp"

namespace native_messages_harness {

constexpr std::string_view token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void relay_one(std::string_view message) {
  namespace nh = native_host;
  (void)nh::reply_id(message);
  const auto prepared = nh::prepare_for_app(message, base::SecretString(token));
  auto input = base::json::parse_value(message);
  if (const auto* refused = std::get_if<nh::Refuse>(&prepared)) {
    ORBALEN_FUZZ_CHECK(input && input->is_object());
    ORBALEN_FUZZ_CHECK(base::json::parse_value(refused->reply).has_value());
    return;
  }
  const auto& forwarded = std::get<nh::Forward>(prepared).frame;
  if (!input || !input->is_object()) {
    ORBALEN_FUZZ_CHECK(forwarded.view() == message);
    return;
  }
  // A relayed request carries the token, never a caller's own identity keys.
  auto output = base::json::parse_value(forwarded.view());
  ORBALEN_FUZZ_CHECK(output && output->is_object());
  const base::json::Object& object = *output->if_object();
  const base::json::Value* sent_token = object.find("token");
  ORBALEN_FUZZ_CHECK(sent_token != nullptr && sent_token->if_string() != nullptr &&
                     sent_token->if_string()->view() == token);
  for (const std::string_view key : {"_peer", "client", "term", "project"}) ORBALEN_FUZZ_CHECK(!object.contains(key));
}

}  // namespace native_messages_harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace native_messages_harness;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) orbalen::fuzz::fail("pipe");
  // All of it fits the pipe, so no writer thread is needed.
  const std::size_t sent = std::min<std::size_t>(size, 60 * 1024);
  if (sent > 0 && ::write(pipe[1], data, sent) != static_cast<ssize_t>(sent)) orbalen::fuzz::fail("write");
  ::close(pipe[1]);
  for (;;) {
    auto frame = platform::frame_io::read_frame(pipe[0]);
    const auto* message = std::get_if<base::SecretString>(&frame);
    if (message == nullptr) break;
    relay_one(message->view());
  }
  ::close(pipe[0]);
  return 0;
}
