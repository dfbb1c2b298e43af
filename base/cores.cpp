#include "base/cores.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace base {

namespace {

constexpr int lowest_nice = 19;
// Five steps give the window's thread three times the share of a core of
// each of them; ten made its stops no shorter, and the first rows later.
constexpr int steps_behind_main_thread = 5;

id_t this_thread() noexcept { return static_cast<id_t>(::syscall(SYS_gettid)); }

// The kernel's sched_attr as it was first laid out; glibc has no wrapper.
struct SchedulingAttributes {
  std::uint32_t size = sizeof(SchedulingAttributes);
  std::uint32_t policy = SCHED_OTHER;
  std::uint64_t flags = 0;
  std::int32_t nice = 0;
  std::uint32_t priority = 0;
  std::uint64_t runtime_ns = 0;
  std::uint64_t deadline_ns = 0;
  std::uint64_t period_ns = 0;
};

// The shortest turn the scheduler grants. A thread keeps the core it has
// for the whole of its turn even when the window's thread wakes: with the
// usual turn of about 3 ms, each wake of the window's thread in a frame
// could wait that long for a core.
constexpr std::uint64_t short_turn_ns = 100'000;

void ask_for_short_turns() noexcept {
  SchedulingAttributes attributes;
  errno = 0;
  attributes.nice = ::getpriority(PRIO_PROCESS, this_thread());
  if (errno != 0) return;
  attributes.runtime_ns = short_turn_ns;
  // A kernel without requested turns leaves the thread as it was.
  (void)::syscall(SYS_sched_setattr, 0, &attributes, 0u);
}

}  // namespace

void stand_back_this_thread() noexcept {
  // On Linux the nice value belongs to the thread, and threads it starts inherit it.
  (void)::setpriority(PRIO_PROCESS, this_thread(), lowest_nice);
  ask_for_short_turns();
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
  ask_for_short_turns();
}

std::chrono::nanoseconds requested_turn() noexcept {
  SchedulingAttributes attributes;
  if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0u) != 0) return {};
  return std::chrono::nanoseconds(attributes.runtime_ns);
}

}  // namespace base
