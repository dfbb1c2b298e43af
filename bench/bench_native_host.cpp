// Round trips and throughput through `orbalen-native-host` with 1 KiB and
// 1 MiB browser messages, beside `socat STDIO UNIX-CONNECT:` relaying the
// same frames to the same socket (a relay that only copies bytes, the floor
// for any stdio-to-socket relay). The desktop side is an echo server at the
// endpoint, so each round trip crosses the relay twice. Prints one line per
// relay and size: median and 99th percentile round trip, megabytes per
// second, and the host's median against socat's. Needs socat.
#include <fmt/core.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/socket_frames.hpp"
#include "platform/ipc_endpoint.hpp"
#include "platform/unix_socket.hpp"

// Handed to posix_spawnp, so a relay starts with the XDG_RUNTIME_DIR that main has set by then.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace us = platform::unix_socket;
namespace endpoint = platform::ipc_endpoint;
using Clock = std::chrono::steady_clock;

// Stays all zero when not one round trip was completed.
struct Figures {
  double median_us = 0;
  double p99_us = 0;
  double megabytes_per_second = 0;
};

// A pipe or socket may take only part of a large frame at a time, so this goes on from where the
// last write stopped until all bytes are out.
bool write_all_fd(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Collects exactly `size` bytes over as many reads as it takes. The end of the stream before that
// counts as failure; a size of zero succeeds without reading.
bool read_all_fd(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one frame; its length, or -1.
long read_frame_fd(int fd, std::string& body) {
  std::array<unsigned char, 4> header{};
  if (!read_all_fd(fd, reinterpret_cast<char*>(header.data()), 4)) return -1;
  // The length is little-endian: the bytes 00 04 00 00 give 4 << 8, or 1024. The last byte is
  // widened to unsigned first, because shifting it as an int could run into the sign bit.
  const std::uint32_t n = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  body.resize(n);
  return read_all_fd(fd, body.data(), n) ? static_cast<long>(n) : -1;
}

// Owns `fd`. It takes in a whole frame before it answers, which lets measure write a full 1 MiB
// frame before reading any of the reply without both sides blocking on full buffers. An empty
// frame has length 0 and is echoed too; only -1 ends the loop.
void echo_connection(int fd) {
  std::string body;
  while (read_frame_fd(fd, body) >= 0) {
    const std::string frame = bench::framed(body);
    if (!write_all_fd(fd, frame.data(), frame.size())) break;
  }
  ::close(fd);
}

// The running relay and this side's two pipe ends: `to` leads to its standard input, `from` comes
// from its standard output. A `pid` of 0 means that nothing was started.
struct Relay {
  pid_t pid = 0;
  int to = -1;
  int from = -1;
};

Relay start(std::vector<std::string> argv_text) {
  int in[2], out[2];
  // Close-on-exec keeps this side's ends out of the relay. If it inherited the write end of its
  // own input, it would never see that input end. The copies dup2 makes below lose the flag and so
  // survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers lead into `argv_text`, which is this function's own copy and stays unchanged
  // until the spawn is done.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  Relay relay;
  if (::posix_spawnp(&relay.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) relay.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  relay.to = in[1];
  relay.from = out[0];
  return relay;
}

void stop(Relay& relay) {
  ::close(relay.to);
  ::close(relay.from);
  // The check matters: kill with a pid of 0 would signal this program's own process group. The
  // wait then reaps the child, so the next relay isn't measured beside a leftover one.
  if (relay.pid > 0) {
    ::kill(relay.pid, SIGTERM);
    ::waitpid(relay.pid, nullptr, 0);
  }
}

// A browser request of `size` bytes, padded in one member.
std::string message_of(std::size_t size) {
  // The head has 38 bytes and the closing quote and brace 2, so a size of 1024 gets 984 letters of
  // padding. `size` must be at least 40, as the subtraction is unsigned.
  const std::string head = R"({"id":"b1","type":"get_status","pad":")";
  return head + std::string(size - head.size() - 2, 'a') + "\"}";
}

Figures measure(std::vector<std::string> argv, std::size_t size, int rounds) {
  Relay relay = start(std::move(argv));
  const std::string frame = bench::framed(message_of(size));
  std::vector<double> micros;
  std::string reply;
  std::size_t bytes = 0;
  // The relay may still be starting and connecting here, so the first round trip includes that.
  // Among 200 or more samples this one hardly moves the median, but it does count in the
  // throughput.
  const auto began = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    if (!write_all_fd(relay.to, frame.data(), frame.size())) break;
    const long got = read_frame_fd(relay.from, reply);
    if (got < 0) break;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    // Counts both directions with their 4-byte headers: 2056 bytes for a 1024-byte message.
    bytes += frame.size() + static_cast<std::size_t>(got) + 4;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  stop(relay);
  Figures figures;
  if (micros.empty()) return figures;
  std::sort(micros.begin(), micros.end());
  figures.median_us = micros[micros.size() / 2];
  // For 200 samples this is index 198, the second slowest; for 20,000 it is index 19,800.
  figures.p99_us = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  figures.megabytes_per_second = static_cast<double>(bytes) / 1e6 / seconds;
  return figures;
}

}  // namespace

int main() {
  // The process id in the name keeps two runs at once from sharing a socket.
  const fs::path scratch = fs::temp_directory_path() / fmt::format("orbalen-bench-nh-{}", ::getpid());
  fs::create_directories(scratch);
  ::setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
  ::unsetenv("ORBALEN_DATA_DIR");
  auto paths = endpoint::current_endpoint();
  if (!paths || !endpoint::create_private_folder(paths->folder)) return 1;
  auto listener = us::listen_at(paths->socket, paths->lock);
  if (!listener) return 1;
  // Accepts on its own thread, since main is busy being the browser side. The thread borrows the
  // descriptor while `listener` in main keeps owning it.
  std::thread([fd = listener->fd.get()] {
    for (;;) {
      auto connection = us::accept_from(fd);
      if (!connection) return;
      // release() hands the descriptor over to echo_connection, which closes it; otherwise
      // `connection` would close it at the end of this pass.
      std::thread(echo_connection, connection->release()).detach();
    }
  }).detach();

  struct Size {
    std::size_t bytes;
    int rounds;
    const char* label;
  };
  // The large size is 1,048,000 bytes, 576 short of a full MiB. It gets a hundredth of the rounds,
  // yet still moves about ten times the bytes.
  for (const Size size : {Size{1024, 20'000, "1 KiB"}, Size{1'048'000, 200, "1 MiB"}}) {
    const Figures host = measure({ORBALEN_NATIVE_HOST_PATH}, size.bytes, size.rounds);
    const Figures socat =
        measure({"socat", "STDIO", "UNIX-CONNECT:" + paths->socket.string()}, size.bytes, size.rounds);
    fmt::print("{:>6}  orbalen-native-host median {:8.1f} us  p99 {:8.1f} us  {:8.1f} MB/s\n", size.label,
               host.median_us, host.p99_us, host.megabytes_per_second);
    // The ratio is printed as 0.00 when socat has no median to divide by.
    fmt::print("{:>6}  socat (yardstick)   median {:8.1f} us  p99 {:8.1f} us  {:8.1f} MB/s  host/socat {:.2f}\n",
               size.label, socat.median_us, socat.p99_us, socat.megabytes_per_second,
               socat.median_us > 0 ? host.median_us / socat.median_us : 0.0);
  }
  us::remove_socket_file(paths->socket, paths->lock, listener->socket_file);
  // With an error code, a failed removal doesn't throw after the figures are already printed.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
