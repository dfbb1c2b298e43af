// A program started with its three standard streams on pipes, spoken to in
// the browser's framing: both relays' tests drive their program this way.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace platform::testing {

inline std::string frame_of(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                  static_cast<char>(n >> 24)};
  out.append(body);
  return out;
}

class FramedProcess {
 public:
  explicit FramedProcess(const std::string& program, const std::vector<std::string>& arguments = {}) {
    // A program that ended shows as a failed send, not as a signal to the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
  }
  ~FramedProcess() {
    (void)finish();
    ::close(output_);
    ::close(errors_);
  }
  FramedProcess(const FramedProcess&) = delete;
  FramedProcess& operator=(const FramedProcess&) = delete;

  bool started() const noexcept { return pid_ > 0; }

  // False when the program no longer reads (it ended).
  bool send_raw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(input_, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool send(std::string_view body) { return send_raw(frame_of(body)); }

  // The next frame's body; none when the output ended or nothing came in
  // ten seconds.
  std::optional<std::string> receive() {
    std::string header(4, '\0');
    if (!read_exactly(header)) return std::nullopt;
    const std::uint32_t n = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8 |
                            static_cast<unsigned char>(header[2]) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(header[3])) << 24;
    std::string body(n, '\0');
    if (!read_exactly(body)) return std::nullopt;
    return body;
  }

  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Closes the input and waits: the exit status, -1 when a signal ended it.
  int finish() {
    close_input();
    if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) pid_ = 0;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // Waits without closing the input.
  int wait_for_exit() {
    if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) pid_ = 0;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // Everything written to standard error so far.
  std::string errors() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(errors_, buffer, sizeof buffer);
      if (n <= 0) break;
      errors_text_.append(buffer, static_cast<std::size_t>(n));
    }
    return errors_text_;
  }

 private:
  bool read_exactly(std::string& out) {
    std::size_t done = 0;
    while (done < out.size()) {
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 10'000) <= 0) return false;
      const ssize_t n = ::read(output_, out.data() + done, out.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  int status_ = 0;
  std::string errors_text_;
};

}  // namespace platform::testing
