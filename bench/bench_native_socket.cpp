// Round trip of a framed get_status over the core's local socket, with 1
// and with 32 clients at once, each on its own connection and thread;
// beside it the same frames echoed by socat over a Unix socket (a process
// per connection that only copies bytes back), the floor any local socket
// protocol pays. Prints one line per run: median and 99th percentile of the
// round trips, requests per second over all clients, and our median against
// socat's. Needs socat (scripts/setup installs it).
#include <fmt/core.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/socket_frames.hpp"
#include "platform/unix_socket.hpp"
#include "safecore/native_socket/server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace us = platform::unix_socket;
using Clock = std::chrono::steady_clock;

constexpr int round_trips_total = 64'000;

struct Figures {
  double median_us = 0;
  double p99_us = 0;
  double per_second = 0;
};

// `clients` connections, each sending its share of the round trips in turn.
Figures measure(const fs::path& socket, const std::string& frame, int clients) {
  const int per_client = round_trips_total / clients;
  std::vector<std::vector<double>> micros(clients);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      auto fd = us::connect_to(socket);
      if (!fd) return;
      std::vector<std::uint8_t> reply;
      micros[c].reserve(per_client);
      for (int i = 0; i < per_client; ++i) {
        const auto sent = Clock::now();
        if (!bench::exchange(fd->get(), frame, reply)) return;
        micros[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
      }
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& m : micros) all.insert(all.end(), m.begin(), m.end());
  if (all.empty()) return {};
  std::sort(all.begin(), all.end());
  return {all[all.size() / 2], all[all.size() * 99 / 100], static_cast<double>(all.size()) / seconds};
}

// socat echoing every connection back to itself, until the guard ends it.
class SocatEcho {
 public:
  explicit SocatEcho(const fs::path& socket) {
    const std::string listen = "UNIX-LISTEN:" + socket.string() + ",fork,mode=600";
    char* argv[] = {const_cast<char*>("socat"), const_cast<char*>(listen.c_str()), const_cast<char*>("PIPE"), nullptr};
    if (::posix_spawnp(&pid_, "socat", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    for (int i = 0; pid_ != 0 && i < 500 && !fs::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~SocatEcho() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ != 0; }

 private:
  pid_t pid_ = 0;
};

void print(std::string_view what, int clients, const Figures& f, double yardstick_median) {
  fmt::print("{:<22} {:>2} client{}: median {:8.1f} us  p99 {:8.1f} us  {:9.0f} requests/s", what, clients,
             clients == 1 ? " " : "s", f.median_us, f.p99_us, f.per_second);
  if (yardstick_median > 0) fmt::print("  ({:.1f}x socat's median)", f.median_us / yardstick_median);
  fmt::print("\n");
}

}  // namespace

int main() {
  std::string folder_template = (fs::temp_directory_path() / "bench-socket-XXXXXX").string();
  if (::mkdtemp(folder_template.data()) == nullptr) return 1;
  const fs::path folder = folder_template;
  ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  ::setenv("ORBALEN_DATA_DIR", (folder / "data").c_str(), 1);

  // One process stands in for all the clients here.
  safecore::native_socket::ServerLimits limits;
  limits.per_process = 64;
  auto server = safecore::native_socket::start_server(std::make_shared<safecore::native_socket::NativeSocketState>(),
                                                      safecore::native_socket::dispatch_request, limits);
  if (!server) {
    fmt::print(stderr, "cannot start the server: {}\n", server.error().message);
    return 1;
  }
  std::ifstream token_file(server->endpoint().token);
  const std::string token((std::istreambuf_iterator<char>(token_file)), std::istreambuf_iterator<char>());
  const std::string frame = bench::framed(R"({"id":"cli","token":")" + token + R"(","type":"get_status"})");

  SocatEcho echo(folder / "echo.sock");
  if (!echo.running()) fmt::print(stderr, "socat is not installed: no yardstick\n");
  fmt::print("goal: get_status within 3x of socat's echo median, with 1 and with 32 clients\n");
  for (const int clients : {1, 32}) {
    const Figures yardstick = echo.running() ? measure(folder / "echo.sock", frame, clients) : Figures{};
    const Figures ours = measure(server->endpoint().socket, frame, clients);
    print("socat echo", clients, yardstick, 0);
    print("get_status", clients, ours, yardstick.median_us);
  }
  std::fflush(stdout);
  safecore::native_socket::stop_server(*server);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
