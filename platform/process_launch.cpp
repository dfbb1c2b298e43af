/*
 * Starts programs in two ways. A detached child gets /dev/null streams and is collected later by
 * polling with reap_finished; a supervised one goes through start_child and wait_child, which
 * blocks until it ends and passes signals on meanwhile. WaitSignals must be alive on the waiting
 * thread during wait_child, because a signalfd delivers only signals that are blocked. The
 * remaining functions move the terminal between process groups and clean up what a child's group
 * leaves behind.
 */
#include "platform/process_launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include <fmt/format.h>

extern char** environ;

namespace platform::process {

namespace {

// Pairs init with destroy on every return path. Not copyable, since two copies would destroy the
// same actions twice.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

std::expected<pid_t, LaunchError> launch_detached(const std::string& program, const std::vector<std::string>& args) {
  FileActions actions;
  // These opens happen in the child, so the caller's own descriptors 0 and 1 stay as they are.
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The array borrows the strings' buffers, so `program` and `args` must stay unchanged until the
  // spawn returns. The null pointer ends the list.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (error != 0)
    return std::unexpected(LaunchError{error, fmt::format("start {}: {}", program, std::strerror(error))});
  return pid;
}

std::vector<pid_t> reap_finished(const std::vector<pid_t>& children) {
  std::vector<pid_t> running;
  for (const pid_t child : children) {
    int status = 0;
    // Zero means still running. A collected child and one that waitpid refuses (no longer ours)
    // both leave the list, so a stale pid is not asked about again.
    if (::waitpid(child, &status, WNOHANG) == 0) running.push_back(child);
  }
  return running;
}

}  // namespace platform::process

namespace platform::process {

namespace {

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

sigset_t forwarded_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

// Ignored signals and the blocked mask both survive exec. Without this reset a child started under
// WaitSignals would ignore Ctrl-C and never be ended by a forwarded SIGTERM.
void set_child_signals(posix_spawnattr_t* attributes, bool own_group) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTTOU, SIGPIPE}) sigaddset(&defaults, signal);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  posix_spawnattr_setsigmask(attributes, &empty);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's pid, so the returned pid also serves as
    // the group id.
    posix_spawnattr_setpgroup(attributes, 0);
  }
  posix_spawnattr_setflags(attributes, flags);
}

// A descriptor of -1 is closed or handed over, so close_all can run again without closing a number
// that has since been reused.
struct OutputPipes {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  void close_all() {
    for (int* fd : {&out[0], &out[1], &err[0], &err[1]})
      if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }
};

int wait_status_code(int status) {
  // A child ended by SIGTERM (15) gives 143; one that exits with 3 gives 3.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// tcsetpgrp from a background group raises SIGTTOU, which would stop this process; with the signal
// blocked the call goes through. The earlier mask is put back as it was, so a signal the caller
// already held stays held.
void with_ttou_held(const std::function<void()>& action) {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  action();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

WaitSignals::WaitSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int_);
  sigaction(SIGQUIT, &ignore, &old_quit_);
  // SIGPIPE too: a pump writing to a closed stream gets EPIPE and goes on.
  // SIGINT is held too (held signals are queued even while ignored), so
  // one sent to this process alone reaches the child: see wait_child.
  sigset_t held = forwarded_signals();
  sigaddset(&held, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &held, &old_mask_);
}

WaitSignals::~WaitSignals() {
  // The mask goes first: a SIGINT still pending is then discarded because it is still ignored. In
  // the other order it would meet the restored action.
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
}

std::expected<StartedChild, LaunchError> start_child(const ChildSpec& spec) {
  OutputPipes pipes;
  FileActions actions;
  if (spec.pipe_output) {
    if (::pipe2(pipes.out, O_CLOEXEC) != 0 || ::pipe2(pipes.err, O_CLOEXEC) != 0) {
      // Saved before close_all, whose close calls may overwrite errno.
      const int error = errno;
      pipes.close_all();
      return std::unexpected(LaunchError{error, std::strerror(error)});
    }
    // The duplicate on 1 or 2 stays open across exec while the O_CLOEXEC originals close, so the
    // child keeps no spare pipe ends.
    posix_spawn_file_actions_adddup2(actions.get(), pipes.out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), pipes.err[1], STDERR_FILENO);
  }
  SpawnAttributes attributes;
  set_child_signals(attributes.get(), spec.own_group);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, spec.program.c_str(), actions.get(), attributes.get(), argv.data(), spec.envp);
  if (error != 0) {
    pipes.close_all();
    return std::unexpected(LaunchError{error, std::strerror(error)});
  }
  // Taking the read ends out first leaves close_all only the write ends. Those must be closed
  // here, or a reader would never see the end of the output.
  StartedChild child{pid, std::exchange(pipes.out[0], -1), std::exchange(pipes.err[0], -1)};
  pipes.close_all();
  return child;
}

std::expected<int, LaunchError> wait_child(pid_t pid, pid_t forward_to) {
  const sigset_t held = forwarded_signals();
  const int signals = ::signalfd(-1, &held, SFD_CLOEXEC);
  // A pidfd turns readable when the process ends, so one poll can wait for the child and for
  // signals. If it cannot be opened, the poll is skipped and the waitpid below blocks instead.
  const int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    // Built anew on each pass with revents at zero, so a poll broken off by EINTR matches neither
    // check below and simply starts over.
    pollfd fds[2] = {{child, POLLIN, 0}, {signals, POLLIN, 0}};
    if (child >= 0 && ::poll(fds, signals >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    if (signals >= 0 && (fds[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      // The terminal's Ctrl-C (sent by the kernel) reaches the child's
      // group itself; a SIGINT another process sent to us alone is passed on.
      if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
          !(info.ssi_signo == SIGINT && info.ssi_code == SI_KERNEL))
        ::kill(forward_to, static_cast<int>(info.ssi_signo));
    }
    // Only a signal or an interruption woke the poll; the child still runs, and waitpid here would
    // block and stop the forwarding.
    if (child >= 0 && (fds[0].revents & POLLIN) == 0) continue;
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, 0);
    if (done < 0 && errno == EINTR) continue;
    const int error = errno;
    if (signals >= 0) ::close(signals);
    if (child >= 0) ::close(child);
    if (done < 0) return std::unexpected(LaunchError{error, std::strerror(error)});
    return wait_status_code(status);
  }
  const int error = errno;
  if (signals >= 0) ::close(signals);
  if (child >= 0) ::close(child);
  return std::unexpected(LaunchError{error, std::strerror(error)});
}

bool hand_terminal_to(pid_t group) {
  // Only a foreground program may hand the terminal on; from the background
  // it would take it from the shell.
  if (::isatty(STDIN_FILENO) == 0 || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return false;
  bool handed = false;
  // Called from the foreground group, but the group may lose that place between the check and this
  // call.
  with_ttou_held([group, &handed] { handed = ::tcsetpgrp(STDIN_FILENO, group) == 0; });
  return handed;
}

void take_terminal_back() {
  // After handing the terminal on, this process is in the background, exactly where an unblocked
  // SIGTTOU would stop it.
  with_ttou_held([] { ::tcsetpgrp(STDIN_FILENO, ::getpgrp()); });
}

void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

// Signal 0 delivers nothing and only tests for existence. EPERM means that members exist but may
// not be signalled, so it counts as alive.
bool group_alive(pid_t group) { return ::kill(-group, 0) == 0 || errno == EPERM; }

void reap_group_members(pid_t group, pid_t leader) {
  for (;;) {
    siginfo_t info{};
    // WNOWAIT only looks: the ended process stays collectable, so its pid can be compared with
    // `leader` before waitpid below removes it. An error, such as no children left in the group,
    // ends the loop.
    if (::waitid(P_PGID, static_cast<id_t>(group), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
    if (info.si_pid == 0 || info.si_pid == leader) return;
    ::waitpid(info.si_pid, nullptr, 0);
  }
}

}  // namespace platform::process
