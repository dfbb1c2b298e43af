// A probe program's exit status: the tests whose case needs a process of
// its own (glibc's malloc rather than the sanitizers', a fresh arena count)
// run it and read its verdict.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace base::testing {

// `probe` run with `argument` (none when empty); -1 when it did not exit.
inline int probe_status(const std::string& probe, const std::string& argument) {
  const std::string command = probe + (argument.empty() ? "" : " " + argument);
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace base::testing
