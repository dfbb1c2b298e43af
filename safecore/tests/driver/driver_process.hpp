// The test driver (core_driver.cpp) started as a child with its standard
// input and output on pipes, for tests that talk to a real core over the
// socket. Needs ORBALEN_CORE_DRIVER_PATH from the test target.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace safecore::test {

// A program started with its stdin and stdout on pipes: the pid, the write
// end of its input and the read end of its output.
struct PipedChild {
  pid_t pid = 0;
  int input = -1;
  int output = -1;
};

inline PipedChild spawn_piped(std::vector<std::string> arguments) {
  int in[2], out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  PipedChild child;
  EXPECT_EQ(::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  child.input = in[1];
  child.output = out[0];
  return child;
}

class DriverProcess {
 public:
  // `program`: the driver, or a link to it placed where a test wants it.
  explicit DriverProcess(const char* program = ORBALEN_CORE_DRIVER_PATH) {
    const PipedChild child = spawn_piped({program});
    pid_ = child.pid;
    input_ = child.input;
    output_ = ::fdopen(child.output, "r");
  }
  ~DriverProcess() {
    finish();
    if (output_ != nullptr) std::fclose(output_);
  }
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  void send_line(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line of its output without the line end; empty at the end.
  std::string read_line() {
    char buffer[4096];
    if (std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // The fixture items and project, into the vault.
  void seed() {
    send_line("seed");
    ASSERT_EQ(read_line(), "seeded");
  }
  // One scripted answer of the desktop user ("approve next", "deny all", ...).
  void script(const std::string& command) {
    send_line(command);
    ASSERT_EQ(read_line(), "ok") << command;
  }
  // The request frames its socket server has read so far.
  std::uint64_t requests_read() {
    send_line("requests");
    const std::string line = read_line();
    return line.starts_with("requests ") ? std::stoull(line.substr(9)) : 0;
  }
  // Its lines for the requests it answered so far.
  std::vector<std::string> answered() {
    send_line("answered");
    std::vector<std::string> lines;
    for (std::string line = read_line(); !line.empty() && line != "end"; line = read_line()) lines.push_back(line);
    return lines;
  }
  // SIGKILL, as a crash ends it: nothing of it runs after, the kernel alone
  // lets go of what it held.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    finish();
  }
  // Ends its input and waits: the exit status.
  int finish() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) pid_ = 0;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  std::FILE* output_ = nullptr;
  int status_ = 0;
};

}  // namespace safecore::test
