// A full upload of a 2,000-item vault (4 KiB item files) by one sync round
// to `rclone serve webdav` on loopback, beside `rclone copy --transfers 6`
// of the same item files to the same server: what a well-tuned WebDAV
// client takes for the same bytes. Goal: the round at most 1.2 times it.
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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/uuid.hpp"
#include "bench/sync_bench_fixture.hpp"
#include "safecore/webdav/webdav_store.hpp"
#include "sync_core/engine/round.hpp"
#include "vault_core/store/paths.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::string_view bench_user = "bench";
constexpr std::string_view bench_password = "bench password";

int free_port() {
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

bool listening(int port) {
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
pid_t spawn(std::vector<std::string> args, const fs::path& log) {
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

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Server {
 public:
  explicit Server(const fs::path& folder) : port_(free_port()) {
    fs::create_directories(folder / "served");
    pid_ = spawn({"rclone", "serve", "webdav", (folder / "served").string(), "--addr",
                  fmt::format("127.0.0.1:{}", port_), "--user", std::string(bench_user), "--pass",
                  std::string(bench_password), "--config", (folder / "rclone.conf").string()},
                 folder / "server.log");
    for (int i = 0; i < 400 && pid_ > 0 && !listening(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~Server() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    wait_for(pid_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  bool running() const { return pid_ > 0 && listening(port_); }
  std::string origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double sync_round_ms(const fs::path& vault, const std::string& url) {
  auto store = safecore::webdav::WebDavStore::create(safecore::webdav::WebDavSettings{
      url, std::string(bench_user), base::SecretString(std::string(bench_password)), {}, std::nullopt});
  if (!store) return -1;
  const bench::PlainSealer sealer;
  sync_core::engine::SyncContext context{.vault_folder = vault,
                                         .store = **store,
                                         .sealer = sealer,
                                         .device_id = *base::generate_uuid_v4(),
                                         .vault_id = *base::generate_uuid_v4()};
  const auto start = std::chrono::steady_clock::now();
  const auto report = sync_core::engine::run_sync(context, sync_core::engine::default_conflict_decision);
  const double ms = ms_since(start);
  if (!report) {
    fmt::print(stderr, "round failed: {}\n", report.error().display());
    return -1;
  }
  return ms;
}

// rclone reads a password only in its obscured form.
std::string obscured(const fs::path& folder) {
  const fs::path out = folder / "obscured";
  const pid_t pid = spawn({"rclone", "obscure", std::string(bench_password)}, out);
  if (pid <= 0 || wait_for(pid) != 0) return {};
  std::string text;
  std::ifstream(out) >> text;
  return text;
}

double rclone_copy_ms(const fs::path& folder, const fs::path& source, const std::string& url) {
  const std::string pass = obscured(folder);
  if (pass.empty()) return -1;
  const std::string remote = fmt::format(":webdav,url='{}',user='{}',pass='{}':rclone-copy", url, bench_user, pass);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn(
      {"rclone", "copy", "--transfers", "6", "--config", (folder / "rclone.conf").string(), source.string(), remote},
      folder / "copy.log");
  if (pid <= 0 || wait_for(pid) != 0) return -1;
  return ms_since(start);
}

}  // namespace

// The item count may be given on the command line.
int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  const fs::path root = fs::temp_directory_path() / ("orbalen-bench-webdav-" + base::generate_uuid_v4()->to_string());
  const fs::path vault = root / "vault";
  bench::fill_item_files(vault, count, 4096);
  int failed = 0;
  {
    const Server server(root);
    if (!server.running()) {
      fmt::print(stderr, "rclone serve webdav did not start\n");
      failed = 1;
    } else {
      const double round = sync_round_ms(vault, server.origin() + "/round/");
      const double copy = rclone_copy_ms(root, vault_core::items_dir(vault), server.origin());
      fmt::print("{:>7} {:>14} {:>18} {:>7}\n", "items", "sync round ms", "rclone copy -6 ms", "ratio");
      fmt::print("{:>7} {:>14.1f} {:>18.1f} {:>7.2f}\n", count, round, copy, copy > 0 ? round / copy : 0.0);
      failed = round < 0 || copy < 0;
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return failed;
}
