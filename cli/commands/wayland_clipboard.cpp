#include "cli/commands/wayland_clipboard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "base/fd_write.hpp"
#include "base/secret.hpp"
#include "platform/process_run.hpp"

extern char** environ;

namespace cli {

namespace {

// How long `wl-copy` has to fail (no compositor, no seat) before we take
// its silence as having the selection.
constexpr std::chrono::milliseconds wl_copy_settle{500};
constexpr std::chrono::milliseconds wl_copy_step{50};

void say_line(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  // The line is the caller's only word from us; with stdout gone nothing can carry it.
  (void)base::write_all_to_fd(STDOUT_FILENO, text);
}

bool read_clipboard_value(base::SecretString& value) {
  std::array<char, 4096> chunk{};
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    value.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
  base::secure_wipe(chunk.data(), chunk.size());
  return ok;
}

// The value goes through a pipe, never the argument list (which every user
// can read in /proc).
std::expected<pid_t, std::string> start_wl_copy(std::string_view value) {
  int input[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::array<char*, 5> argv{const_cast<char*>("wl-copy"), const_cast<char*>("--foreground"),
                            const_cast<char*>("--type"), const_cast<char*>("text/plain;charset=utf-8"), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "wl-copy", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  if (spawned != 0) {
    ::close(input[1]);
    return std::unexpected(fmt::format("can't start wl-copy (package wl-clipboard): {}", std::strerror(spawned)));
  }
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  (void)base::write_all_to_fd(input[1], value);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(input[1]);
  return pid;
}

// True once `pid` has ended (its status in `status`).
bool wl_copy_ended(pid_t pid, int& status) {
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got < 0 && errno == EINTR) continue;
    return got != 0;
  }
}

std::string exit_text(int status) {
  if (WIFEXITED(status))
    return fmt::format("wl-copy could not take the clipboard (exit status {})", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("wl-copy ended on signal {}", WTERMSIG(status));
  return "wl-copy ended early";
}

// Empties the selection while `wl-copy` still owns it; replacing it ends
// that `wl-copy`, which is then collected.
void clear_owned_selection(pid_t owner) {
  platform::process::RunSpec clear;
  clear.program = "wl-copy";
  clear.args = {"--clear"};
  clear.keep_output = false;
  clear.timeout = std::chrono::seconds(5);
  (void)platform::process::run_to_end(clear);
  int status = 0;
  for (auto waited = std::chrono::milliseconds(0); waited < std::chrono::seconds(2); waited += wl_copy_step) {
    if (wl_copy_ended(owner, status)) return;
    std::this_thread::sleep_for(wl_copy_step);
  }
  ::kill(owner, SIGTERM);
  (void)::waitpid(owner, &status, 0);
}

}  // namespace

bool wayland_session() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display != nullptr && *display != '\0';
}

int hold_with_wl_copy(std::uint64_t delay) {
  base::SecretString value;
  if (!read_clipboard_value(value) || value.empty()) {
    say_line("error: no value to copy");
    return 0;
  }
  // Out of the terminal's session: closing it or Ctrl-C there leaves the
  // clipboard as promised.
  ::setsid();
  auto owner = start_wl_copy(value.view());
  value.clear();
  if (!owner) {
    say_line("error: " + owner.error());
    return 0;
  }
  int status = 0;
  for (auto waited = std::chrono::milliseconds(0); waited < wl_copy_settle; waited += wl_copy_step) {
    if (wl_copy_ended(*owner, status)) {
      say_line("error: " + exit_text(status));
      return 0;
    }
    std::this_thread::sleep_for(wl_copy_step);
  }
  say_line("ok");
  ::close(STDOUT_FILENO);
  if (delay == 0) {
    (void)::waitpid(*owner, &status, 0);
    return 0;
  }
  // Counted down a second at a time: any 64-bit delay, no clock overflow.
  for (std::uint64_t left = delay; left > 0; --left)
    for (int tenth = 0; tenth < 10; ++tenth) {
      // Ended early: someone else copied since, and their value stays.
      if (wl_copy_ended(*owner, status)) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  clear_owned_selection(*owner);
  return 0;
}

}  // namespace cli
