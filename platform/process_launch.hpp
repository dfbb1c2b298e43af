// Starting a helper program without a shell and without waiting for it:
// the arguments go to it as a list, so no text in them is ever interpreted.
#pragma once

#include <sys/types.h>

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

}  // namespace platform::process
