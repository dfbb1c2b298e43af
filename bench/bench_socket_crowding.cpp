// A fresh client's get_status round trips, each on a new connection, over
// the core's local socket while eight other processes of the user crowd
// it: first connecting in a tight loop and never sending, then holding all
// the connections they may after one request with the token, then sixteen
// holding all they may, each after a request for a 900 KiB reply that they
// never read (a password of that size, say). The yardstick
// is the same round trip with nobody else connected. Prints per run how
// many requests were served, their median, 99th percentile and slowest.
// Needs python3 for the crowding processes.
#include <fmt/core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/socket_frames.hpp"
#include "safecore/native_socket/server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int requests = 200;
constexpr int crowding_processes = 8;

// "churn": connects in a tight loop, never sends, keeps its last 64 sockets.
// "hold": opens 16 connections, sends the request on each, keeps them.
// "unread": opens 8, sends the request for a large reply on each, never reads.
// Either says "ready" once it made its first round of attempts, and stops
// when its standard input closes.
constexpr std::string_view crowd_script = R"(
import select, socket, struct, sys
path, mode, request = sys.argv[1], sys.argv[2], sys.argv[3].encode()
keep = {'churn': 64, 'hold': 16, 'unread': 8}[mode]
held, tries = [], 0
while True:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        if mode in ('hold', 'unread'):
            s.sendall(struct.pack('<I', len(request)) + request)
        if mode == 'hold':
            s.recv(65536)
    except OSError:
        pass
    held.append(s)
    tries += 1
    if tries == keep:
        print('ready', flush=True)
    if len(held) > keep:
        held.pop(0).close()
    if mode in ('hold', 'unread') and tries >= keep:
        sys.stdin.read()
        break
    if tries % 64 == 0 and select.select([sys.stdin], [], [], 0)[0]:
        break
)";

class CrowdingProcess {
 public:
  CrowdingProcess(const fs::path& socket, const std::string& mode, const std::string& request) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args{"python3", "-c", std::string(crowd_script), socket.string(), mode, request};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~CrowdingProcess() {
    ::close(stdin_);
    ::waitpid(pid_, nullptr, 0);
    ::close(stdout_);
  }
  void wait_ready() {
    char c;
    while (::read(stdout_, &c, 1) == 1 && c != '\n') {
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

struct Figures {
  int served = 0;
  double median_ms = 0, p99_ms = 0, slowest_ms = 0;
};

Figures measure(const fs::path& socket, const std::string& frame) {
  std::vector<double> millis;
  Figures figures;
  for (int i = 0; i < requests; ++i) {
    const auto sent = Clock::now();
    const bool served = bench::round_trip(socket, frame) > 0;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (served) ++figures.served;
    millis.push_back(ms);
  }
  std::sort(millis.begin(), millis.end());
  figures.median_ms = millis[millis.size() / 2];
  figures.p99_ms = millis[millis.size() * 99 / 100];
  figures.slowest_ms = millis.back();
  return figures;
}

void print(std::string_view what, const Figures& f) {
  fmt::print("{:<40} served {:3}/{}  median {:7.2f} ms  p99 {:7.2f} ms  slowest {:7.2f} ms\n", what, f.served, requests,
             f.median_ms, f.p99_ms, f.slowest_ms);
}

}  // namespace

int main() {
  std::string folder_template = (fs::temp_directory_path() / "bench-crowding-XXXXXX").string();
  if (::mkdtemp(folder_template.data()) == nullptr) return 1;
  const fs::path folder = folder_template;
  ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  ::setenv("ORBALEN_DATA_DIR", (folder / "data").c_str(), 1);

  namespace native = safecore::native_socket;
  const std::string large_reply = R"({"id":"flood","ok":true,"data":")" + std::string(900 * 1024, 'x') + R"("})";
  auto server =
      native::start_server(std::make_shared<native::NativeSocketState>(), [&](const native::DispatchCall& call) {
        if (call.id == std::optional<std::string>("flood")) return base::SecretString(large_reply);
        return native::dispatch_request(call);
      });
  if (!server) {
    fmt::print(stderr, "cannot start the server: {}\n", server.error().message);
    return 1;
  }
  std::ifstream token_file(server->endpoint().token);
  const std::string token((std::istreambuf_iterator<char>(token_file)), std::istreambuf_iterator<char>());
  const std::string request = R"({"id":"cli","token":")" + token + R"(","type":"get_status"})";
  const std::string frame = bench::framed(request);
  const fs::path socket = server->endpoint().socket;

  fmt::print("goal: every request of a fresh client served, each within 100 ms, while {} processes crowd the socket\n",
             crowding_processes);
  print("nobody else connected", measure(socket, frame));
  for (const std::string mode : {"churn", "hold"}) {
    std::vector<std::unique_ptr<CrowdingProcess>> crowd;
    for (int i = 0; i < crowding_processes; ++i)
      crowd.push_back(std::make_unique<CrowdingProcess>(socket, mode, request));
    for (auto& process : crowd) process->wait_ready();
    print(mode == "churn" ? "8 processes connecting in a tight loop" : "8 processes holding all they may",
          measure(socket, frame));
  }
  {
    const std::string flood = R"({"id":"flood","token":")" + token + R"(","type":"get_status"})";
    std::vector<std::unique_ptr<CrowdingProcess>> crowd;
    for (int i = 0; i < 16; ++i) {
      crowd.push_back(std::make_unique<CrowdingProcess>(socket, "unread", flood));
      crowd.back()->wait_ready();
    }
    print("16 processes leaving large replies unread", measure(socket, frame));
  }
  std::fflush(stdout);
  safecore::native_socket::stop_server(*server);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
