// What identifies a local process beyond its pid, which the system reuses:
// its start time, session, controlling terminal and executable, as /proc
// shows them. Read right after a connection is accepted, so later decisions
// can be keyed on the process itself and never on what a client says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct ProcessIdentity {
  pid_t pid = 0;
  uid_t uid = 0;
  // Clock ticks after boot at which the process started; with the pid it
  // names one process for the whole uptime.
  std::optional<std::uint64_t> start_time;
  std::optional<pid_t> session;
  std::optional<int> terminal;  // the tty's device number, 0 when it has none
  std::optional<pid_t> parent;
  std::optional<std::string> executable;

  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The pid and uid as given; each other member as far as /proc/<pid> could be
// read (a process that has already exited leaves them empty).
ProcessIdentity read_process_identity(pid_t pid, uid_t uid);

// The start time, session, terminal and parent out of the text of
// /proc/<pid>/stat; empty members when the text is not of that form.
struct StatFields {
  std::optional<std::uint64_t> start_time;
  std::optional<pid_t> session;
  std::optional<int> terminal;
  std::optional<pid_t> parent;
};
StatFields parse_proc_stat(std::string_view text);

}  // namespace platform
