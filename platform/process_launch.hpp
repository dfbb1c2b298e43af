// Starting a helper program without a shell and without waiting for it:
// the arguments go to it as a list, so no text in them is ever interpreted.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <expected>
#include <string>
#include <vector>

namespace platform::process {

struct LaunchError {
  int os_error = 0;
  std::string message;
};

// Starts `program` (looked up on PATH) with `args`. Its standard input and
// output are /dev/null, so it can neither read nor write a channel the
// caller speaks on (the MCP server's); standard error is inherited.
std::expected<pid_t, LaunchError> launch_detached(const std::string& program, const std::vector<std::string>& args);

// Collects the exit status of those children that have ended; returns the
// ones still running, for a later call.
std::vector<pid_t> reap_finished(const std::vector<pid_t>& children);

// A child that the caller waits for, with an environment block of the
// caller's making (nothing is set in this process's own environment).
struct ChildSpec {
  std::string program;            // looked up on PATH, no shell
  std::vector<std::string> args;  // after the program's own name
  char* const* envp = nullptr;
  bool pipe_output = false;  // standard output and error become pipes
  bool own_group = false;    // a process group of its own (and the terminal)
};

struct StartedChild {
  pid_t pid = -1;
  int out_fd = -1;  // read ends when piped, else -1; the caller closes them
  int err_fd = -1;
};

// While a child runs: SIGINT and SIGQUIT ignored (the terminal's Ctrl-C
// reaches the child, we wait for its status), SIGTERM, SIGHUP and a SIGINT
// sent to us alone held for forwarding. Made before any thread that should not receive them starts;
// restores everything when it ends.
class WaitSignals {
 public:
  WaitSignals();
  ~WaitSignals();
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
  sigset_t old_mask_{};
};

// Starts the child with default signal handling and an empty signal mask.
std::expected<StartedChild, LaunchError> start_child(const ChildSpec& spec);

// The exit status the way a shell reports it: the code, or 128 + the
// signal that ended the child. SIGTERM, SIGHUP and SIGINT that arrive
// meanwhile are passed to `forward_to` (the child, or its group as a
// negative id), but for the terminal's own SIGINT, which reached the
// foreground group already.
std::expected<int, LaunchError> wait_child(pid_t pid, pid_t forward_to);

// The terminal on standard input goes to the group and back, SIGTTOU held
// meanwhile. Nothing happens when standard input is no terminal or we are
// not its foreground group; take it back only when it was handed on.
bool hand_terminal_to(pid_t group);
void take_terminal_back();

// Orphaned descendants of our children are reparented to us rather than
// to init, so they stay in reach.
void become_subreaper();

// Whether any process of the group still exists.
bool group_alive(pid_t group);

// Reaps the ended members of the group that were reparented to us (as a
// subreaper), leaving `leader` to the one who waits for it; without this
// their zombies would keep the group in existence.
void reap_group_members(pid_t group, pid_t leader);

}  // namespace platform::process
