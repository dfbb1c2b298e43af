#include "base/cores.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace base {

void stand_back_this_thread() noexcept {
  // On Linux the nice value belongs to the thread, and threads it starts inherit it.
  constexpr int lowest = 19;
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  (void)::setpriority(PRIO_PROCESS, thread, lowest);
}

}  // namespace base
