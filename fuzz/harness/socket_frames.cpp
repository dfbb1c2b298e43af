// Bytes as a client of the local socket sends them, read frame by frame as
// the server reads them (with a small share before the caller token), until
// the stream ends or a frame is refused.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/driver/harness.hpp"
#include "safecore/native_socket/frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ns = safecore::native_socket;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) orbalen::fuzz::fail("socketpair");
  // All of it fits the socket's buffer, so no writer thread is needed.
  int room = 1 << 20;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  const std::size_t sent = std::min<std::size_t>(size, 128 * 1024);
  if (sent > 0 && ::send(pair[0], data, sent, MSG_NOSIGNAL) != static_cast<ssize_t>(sent)) orbalen::fuzz::fail("send");
  ::shutdown(pair[0], SHUT_WR);
  ns::ByteBudget budget(256 * 1024);
  ns::BudgetShare share(&budget);
  ns::FrameReading reading;
  reading.idle = std::chrono::milliseconds(1000);
  reading.whole_frame = std::chrono::milliseconds(1000);
  reading.first_buffer = 64;
  reading.before_token = 1024;
  reading.carries_token = [](std::string_view bytes) {
    return bytes.find("\"token\":\"t\"") != std::string_view::npos;
  };
  reading.share = &share;
  std::size_t frames_bytes = 0;
  for (;;) {
    auto frame = ns::read_frame(pair[1], reading);
    if (!frame) {
      ORBALEN_FUZZ_CHECK(frame.error().kind != ns::FrameError::Kind::idle &&
                         frame.error().kind != ns::FrameError::Kind::slow);
      break;
    }
    frames_bytes += 4 + frame->size();
    ORBALEN_FUZZ_CHECK(frames_bytes <= sent);
    ORBALEN_FUZZ_CHECK(frame->size() <= reading.before_token ||
                       frame->view().find("\"token\":\"t\"") != std::string_view::npos);
    share.release();
  }
  ORBALEN_FUZZ_CHECK(budget.used() <= 256 * 1024);
  share.release();
  ORBALEN_FUZZ_CHECK(budget.used() == 0);
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
