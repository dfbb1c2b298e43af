/*
 * Runs a program to its end, feeding its input and collecting its output under one deadline. A
 * single poll loop serves all the pipes, so neither side can block the other by filling one, and
 * the child is waited for once they are closed. A failed input write is reported only after the
 * child has ended, while a timeout or a poll error kills the child first.
 */
#include "platform/process_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

extern char** environ;

namespace platform::process {

namespace {

// Sole owner of a descriptor, with -1 for none. The destructor closes whatever an early return
// leaves open, and reset may be called repeatedly.
struct RunFd {
  int fd = -1;
  RunFd() = default;
  explicit RunFd(int value) : fd(value) {}
  RunFd(const RunFd&) = delete;
  RunFd& operator=(const RunFd&) = delete;
  ~RunFd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct RunPipe {
  RunFd read_end, write_end;
  bool open() {
    int ends[2];
    // Without O_CLOEXEC the child would also inherit the write end of its own input pipe and never
    // see that input end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read_end.fd = ends[0];
    write_end.fd = ends[1];
    return true;
  }
};

std::string errno_text(int error) { return std::strerror(error); }

// A write into a pipe whose reader has gone must fail with EPIPE, not end
// this process: SIGPIPE is held on this thread and a pending one dropped.
class HeldPipeSignal {
 public:
  HeldPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~HeldPipeSignal() {
    // The zero timeout makes this a check, not a wait. A SIGPIPE left pending would be delivered
    // as soon as the old mask returns.
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HeldPipeSignal(const HeldPipeSignal&) = delete;
  HeldPipeSignal& operator=(const HeldPipeSignal&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t old_{};
};

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::expected<RunResult, RunError> run_to_end(const RunSpec& spec) {
  using Stage = RunError::Stage;
  RunPipe in, out, err;
  // Standard error is always piped, the other two only on request. The chain stops at the first
  // pipe that fails, so errno belongs to it.
  if ((spec.input && !in.open()) || (spec.keep_output && !out.open()) || !err.open())
    return std::unexpected(RunError{Stage::start, errno_text(errno)});

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.input)
    posix_spawn_file_actions_adddup2(&actions, in.read_end.fd, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (spec.keep_output)
    posix_spawn_file_actions_adddup2(&actions, out.write_end.fd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err.write_end.fd, STDERR_FILENO);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::unexpected(RunError{Stage::start, errno_text(started)});
  // The child has its own copies. Keeping a write end here would hold back the end of its output;
  // keeping the read end would stop a write from failing with EPIPE once the child has closed its
  // input.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();

  // Held only after the spawn, since the child inherits the mask of the starting thread and would
  // otherwise run with SIGPIPE blocked.
  HeldPipeSignal held;
  RunResult result;
  std::size_t written = 0;
  const std::string_view input = spec.input ? spec.input->view() : std::string_view();
  // With nothing to send, closing at once gives the child its end of input.
  if (spec.input && input.empty()) in.write_end.reset();
  // A blocking write of more than the pipe holds would stall here while the child waits for its
  // output to be read.
  if (in.write_end.fd >= 0) ::fcntl(in.write_end.fd, F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + spec.timeout;
  std::optional<RunError> failure;

  while (out.read_end.fd >= 0 || err.read_end.fd >= 0 || in.write_end.fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remainder is cut to whole milliseconds, so 0.9 ms left already counts as timed out.
    if (left.count() <= 0) {
      failure = RunError{Stage::wait, "timed out"};
      break;
    }
    // poll skips negative descriptors and leaves their revents at zero, so closed pipes keep their
    // slots and the indexes below stay fixed.
    std::array<pollfd, 3> fds{
        {{out.read_end.fd, POLLIN, 0}, {err.read_end.fd, POLLIN, 0}, {in.write_end.fd, POLLOUT, 0}}};
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      failure = RunError{Stage::wait, errno_text(errno)};
      break;
    }
    char buffer[4096];
    const auto drain = [&](pollfd& p, RunFd& fd, std::string& into) {
      // A hang-up can come with data still in the pipe, so reading goes on until read returns 0.
      if (fd.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
      const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
      if (got > 0)
        into.append(buffer, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR)
        fd.reset();
    };
    drain(fds[0], out.read_end, result.out);
    drain(fds[1], err.read_end, result.err);
    if (in.write_end.fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t sent = ::write(in.write_end.fd, input.data() + written, input.size() - written);
      if (sent > 0) written += static_cast<std::size_t>(sent);
      // A full pipe or an interruption is retried on the next pass. Other errors end only the
      // input; the loop keeps draining the output.
      if (sent < 0 && errno != EINTR && errno != EAGAIN) {
        failure = RunError{Stage::input, errno_text(errno)};
        in.write_end.reset();
      }
      if (written == input.size()) in.write_end.reset();
    }
  }
  // The child may still be running here, so it is killed and collected to leave no zombie.
  if (failure && failure->stage == RunError::Stage::wait) {
    kill_and_reap(pid);
    return std::unexpected(std::move(*failure));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    return std::unexpected(RunError{Stage::wait, errno_text(errno)});
  }
  if (failure) return std::unexpected(std::move(*failure));
  result.exit_code = exit_code_of(status);
  return result;
}

}  // namespace platform::process
