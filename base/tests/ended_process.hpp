// The id of a process that has ended and been reaped: what a killed
// writer's leftovers name, known to belong to no live process.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace base::testing {

inline pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace base::testing
