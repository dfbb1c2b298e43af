/*
 * Starts a program on three pipes, feeds its input while collecting what it writes, then waits for
 * it and turns its end into one status number. run_program owns the pipes and calls exchange
 * between the spawn and the wait; exchange fills the text of the same ProgramRun whose status is
 * set last. The order matters: the parent drops its copies of the program's ends before it reads,
 * and reads to the end before it waits.
 */
#include "cli/tests/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace cli::testing {

namespace {

// An end of -1 is closed or was never opened, so closing twice does nothing and a failed pipe2
// leaves nothing to close. O_CLOEXEC means the started program keeps only the copies made on 0, 1
// and 2.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Feeds the input and drains both outputs without either side blocking,
// until the program closes them. A program may be silent for long on a busy
// machine; giving up on silence would leave it blocked on a full pipe while
// we wait for its exit. The test's own timeout bounds a program that hangs.
// Returns false when the pipes could no longer be watched.
bool exchange(Pipe& in, Pipe& out, Pipe& err, const std::string& input, ProgramRun& run) {
  std::size_t written = 0;
  if (input.empty()) in.close_write();
  while (out.read >= 0 || err.read >= 0) {
    // poll skips a negative descriptor and reports no events for it, so closed ends can stay in
    // the array and the indexes keep their meaning.
    std::array<pollfd, 3> fds{{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    char buffer[8192];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      Pipe& pipe = i == 0 ? out : err;
      ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
      if (n <= 0)
        pipe.close_read();
      else
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
    }
    if (fds[2].revents != 0 && in.write >= 0) {
      ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
      // A failed write counts as the whole input written, so the end is closed and the loop goes
      // on with the outputs alone.
      written += n > 0 ? static_cast<std::size_t>(n) : input.size();
      if (written >= input.size()) in.close_write();
    }
  }
  return true;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment, const std::string& input) {
  ProgramRun run;
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : environment) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The program has its own copies by now. While the parent still held a write end, reading that
  // pipe would never reach its end and exchange would not return.
  in.close_read();
  out.close_write();
  err.close_write();
  if (spawned != 0) return run;
  // Without the kill, waitpid could wait forever for a program blocked on a pipe that is no longer
  // drained.
  if (!exchange(in, out, err, input, run)) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that exits with 3 gives 3; one ended by SIGKILL, signal 9, gives 137. A failed spawn
  // returned earlier with -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::map<std::string, std::string> clean_environment(const std::string& config_home) {
  std::map<std::string, std::string> env;
  // A variable the caller lacks is left out, not set to an empty text.
  for (const char* name : {"PATH", "HOME", "TMPDIR"})
    if (const char* value = std::getenv(name)) env[name] = value;
  env["XDG_CONFIG_HOME"] = config_home;
  return env;
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::stringstream folders(path);
  // Folders are tried in PATH order and the first one with an executable entry of that name wins.
  for (std::string folder; std::getline(folders, folder, ':');) {
    auto candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

}  // namespace cli::testing
