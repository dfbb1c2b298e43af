// What the WebDAV benchmarks share: `rclone serve webdav` on a loopback
// port, the rclone command line as a yardstick, and a stopwatch.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr std::string_view rclone_user = "bench";
inline constexpr std::string_view rclone_password = "bench password";

inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

// Runs argv with its output in `log`; returns the child's pid or -1.
inline pid_t spawn(std::vector<std::string> args, const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log_path = log.string();
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `rclone serve webdav` of `<folder>/served` for rclone_user.
class RcloneServer {
 public:
  explicit RcloneServer(const std::filesystem::path& folder) : port_(free_port()) {
    std::filesystem::create_directories(folder / "served");
    pid_ = spawn({"rclone", "serve", "webdav", (folder / "served").string(), "--addr",
                  fmt::format("127.0.0.1:{}", port_), "--user", std::string(rclone_user), "--pass",
                  std::string(rclone_password), "--config", (folder / "rclone.conf").string()},
                 folder / "server.log");
    for (int i = 0; i < 400 && pid_ > 0 && !listening(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~RcloneServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    wait_for(pid_);
  }
  RcloneServer(const RcloneServer&) = delete;
  RcloneServer& operator=(const RcloneServer&) = delete;
  bool running() const { return pid_ > 0 && listening(port_); }
  std::string origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

// rclone reads a password only in its obscured form.
inline std::string rclone_obscured(const std::filesystem::path& folder) {
  const std::filesystem::path out = folder / "obscured";
  const pid_t pid = spawn({"rclone", "obscure", std::string(rclone_password)}, out);
  if (pid <= 0 || wait_for(pid) != 0) return {};
  std::string text;
  std::ifstream(out) >> text;
  return text;
}

// The ms of `rclone <args...> <source> <remote folder>`; -1 when it fails.
inline double rclone_run_ms(const std::filesystem::path& folder, std::vector<std::string> args,
                            const std::filesystem::path& source, const std::string& url, std::string_view target) {
  const std::string pass = rclone_obscured(folder);
  if (pass.empty()) return -1;
  const std::string remote = fmt::format(":webdav,url='{}',user='{}',pass='{}':{}", url, rclone_user, pass, target);
  std::vector<std::string> argv{"rclone"};
  argv.insert(argv.end(), args.begin(), args.end());
  for (const std::string& more : {std::string("--config"), (folder / "rclone.conf").string(), source.string(), remote})
    argv.push_back(more);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn(argv, folder / "rclone.log");
  if (pid <= 0 || wait_for(pid) != 0) return -1;
  return ms_since(start);
}

// `rclone sync` of `source` to a folder of the server that it already
// synced once: the time of finding nothing to do.
inline double rclone_sync_unchanged_ms(const std::filesystem::path& folder, const std::filesystem::path& source,
                                       const std::string& url) {
  if (rclone_run_ms(folder, {"sync"}, source, url, "rclone-sync") < 0) return -1;
  return rclone_run_ms(folder, {"sync"}, source, url, "rclone-sync");
}

}  // namespace bench
