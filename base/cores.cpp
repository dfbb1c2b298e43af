#include "base/cores.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

namespace {

constexpr int lowest_nice = 19;
// Five steps give the window's thread three times the share of a core of
// each of them; ten made its stops no shorter, and the first rows later.
constexpr int steps_behind_main_thread = 5;

id_t this_thread() noexcept { return static_cast<id_t>(::syscall(SYS_gettid)); }

}  // namespace

void stand_back_this_thread() noexcept {
  // On Linux the nice value belongs to the thread, and threads it starts inherit it.
  (void)::setpriority(PRIO_PROCESS, this_thread(), lowest_nice);
}

int behind_main_thread_nice() noexcept {
  errno = 0;
  const int main_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  return std::min(main_nice + steps_behind_main_thread, lowest_nice);
}

void stand_behind_main_thread() noexcept {
  const int behind = behind_main_thread_nice();
  errno = 0;
  if (::getpriority(PRIO_PROCESS, this_thread()) < behind) (void)::setpriority(PRIO_PROCESS, this_thread(), behind);
}

}  // namespace base
