#include "native_host/host.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "native_host/app_connection.hpp"
#include "native_host/browser_message.hpp"
#include "platform/dumpable.hpp"
#include "platform/frame_io.hpp"

namespace native_host {

namespace frames = platform::frame_io;

namespace {

constexpr std::string_view tag = "[orbalen-native-host] ";

void write_line(int fd, std::string_view text) {
  std::string line(tag);
  line.append(text);
  line.push_back('\n');
  (void)!::write(fd, line.data(), line.size());
}

// Both relay threads write to the browser; one frame at a time.
class BrowserOut {
 public:
  explicit BrowserOut(int fd) : fd_(fd) {}
  bool write(std::string_view frame) {
    std::lock_guard lock(mutex_);
    return frames::write_frame(fd_, frame);
  }

 private:
  int fd_;
  std::mutex mutex_;
};

[[noreturn]] void end_process() { std::_Exit(0); }

// Desktop program to browser, frame for frame and byte for byte. The first
// frame shows the server has admitted us (it read our executable, which
// the system shows only while we are dumpable): from then on no core file
// and no reading of our memory by other processes.
void pump(int app, BrowserOut& out) {
  for (bool admitted = false;; admitted = true) {
    auto frame = frames::read_frame(app);
    if (!admitted) platform::set_dumpable(false);
    const auto* body = std::get_if<base::SecretString>(&frame);
    if (body == nullptr || !out.write(body->view())) end_process();
  }
}

bool send_to_app(AppConnection& app, BrowserOut& out, std::string_view message, const Launcher& launcher) {
  auto prepared = prepare_for_app(message, app.token, launcher);
  if (auto* refused = std::get_if<Refuse>(&prepared)) return out.write(refused->reply);
  // The token and client we add can take a message the browser was allowed
  // to send past what the server reads; the server would end the whole
  // connection, so this one message is refused instead.
  const auto& frame = std::get<Forward>(prepared).frame;
  if (frame.size() > frames::max_frame_bytes) return out.write(own_error_reply(reply_id(message), "message_too_large"));
  return frames::write_frame(app.fd.get(), frame.view());
}

[[noreturn]] void relay(AppConnection app, BrowserOut& out, int in, const base::SecretString* pending,
                        const Launcher& launcher) {
  const int app_fd = app.fd.get();
  std::thread([app_fd, &out] { pump(app_fd, out); }).detach();
  if (pending != nullptr && !send_to_app(app, out, pending->view(), launcher)) end_process();
  for (;;) {
    auto frame = frames::read_frame(in);
    const auto* body = std::get_if<base::SecretString>(&frame);
    if (body == nullptr || !send_to_app(app, out, body->view(), launcher)) end_process();
  }
}

// The text of the "stdin closed" line, or none for a message.
std::optional<std::string> input_failure(const frames::FrameRead& frame) {
  if (std::holds_alternative<base::SecretString>(frame)) return std::nullopt;
  if (std::holds_alternative<frames::FrameEnded>(frame)) return "end of input";
  if (const auto* large = std::get_if<frames::FrameTooLarge>(&frame))
    return "message too large: " + std::to_string(large->length) + " bytes";
  return std::get<frames::FrameFailed>(frame).text;
}

void fallback(const Streams& streams, BrowserOut& out, ConnectError last, const Launcher& launcher) {
  for (;;) {
    auto frame = frames::read_frame(streams.in);
    if (auto failure = input_failure(frame)) {
      write_line(streams.err, "stdin closed: " + *failure);
      return;
    }
    const auto& message = std::get<base::SecretString>(frame);
    auto app = connect_app();
    if (app) {
      write_line(streams.err, "app socket back \u2014 upgrading to pump");
      relay(std::move(*app), out, streams.in, &message, launcher);
    }
    last = std::move(app.error());
    if (!out.write(own_error_reply(reply_id(message.view()), error_code(last)))) return;
  }
}

}  // namespace

void run_host(const Streams& streams, const Launcher& launcher) {
  write_line(streams.err, "parent verify: not macOS");
  BrowserOut out(streams.out);
  auto app = connect_app();
  if (app) relay(std::move(*app), out, streams.in, nullptr, launcher);
  fallback(streams, out, std::move(app.error()), launcher);
}

}  // namespace native_host
