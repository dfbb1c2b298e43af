// Run by the arena threads' test, built without the sanitizers so that
// malloc is glibc's: in this fresh process held to four arenas, two threads
// take arenas first; then threads started one at a time are handed the
// arenas in glibc's turn, and the third would take the first's. Exits 0 when
// the arena threads, asked for four, kept three, each allocating from a heap
// of its own and none from the main arena's (this thread's); 1 when fewer
// or more were kept, two share a heap or one the main arena; 2 when plain
// threads started the same way would not have shared one (the case shows
// nothing here).
//
// With --plain-main, four plain threads started one at a time the same
// way: exits 0 when one at least was handed the main arena, 2 when none
// (the next case shows nothing). With --off-main, four started by
// start_off_main_heap: exits 0 when none allocates from the main arena, 1
// when one does.
//
// With --unwaited, on one core, four threads started by start_off_main_heap
// as above: exits 0 when the starting thread never waited for one (no
// voluntary switch away from it), 1 when it did.
//
// With --sizes, prints what the process sizes its parallel work to from
// the cores it may run on: "<cores> <malloc arenas> <allocating threads>
// <arena threads kept>", the arenas bounded as the desktop program does.
//
// With --ready N or --made N, the process's arena threads are readied to
// grow N MiB, or only made: exits 0 when each of their heaps that glibc
// mapped (all but the first arena's, one at least) is writable over N MiB
// at least, 1 when one is not; 3 where the system takes back the room of
// a heap that shrinks (strict overcommit), which nothing can keep then.
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/arena_threads.hpp"
#include "base/cores.hpp"
#include "base/free_memory.hpp"
#include "base/tests/arena_holders.hpp"

namespace {

bool apart(std::vector<std::uintptr_t> heaps) {
  std::ranges::sort(heaps);
  return std::ranges::adjacent_find(heaps) == heaps.end();
}

// The length of the writable mapping that starts at `start`; 0 with none.
std::uintptr_t writable_from(std::uintptr_t start) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::string perms;
    fields >> std::hex >> from >> dash >> to >> perms;
    if (from == start && perms.starts_with("rw")) return to - from;
  }
  return 0;
}

int heaps_writable_over(std::uintptr_t bytes) {
  const base::ArenaThreads* threads = base::process_arena_threads();
  if (threads == nullptr) return 1;
  std::size_t mapped = 0;
  for (const std::uintptr_t heap : threads->heaps()) {
    const std::uintptr_t length = writable_from(heap << base::heap_granule_bits);
    if (length != 0 && length < bytes) return 1;
    mapped += length != 0 ? 1 : 0;
  }
  return mapped > 0 ? 0 : 1;
}

// Four threads started off the main heap one at a time, each living on
// while the next starts: 0 when none allocates from the main arena.
int off_main_heap_threads() {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::vector<bool> on_main_heap;
  std::vector<std::jthread> threads;
  for (std::size_t started = 1; started <= 4; ++started) {
    threads.push_back(base::start_off_main_heap([&](const std::stop_token& stop) {
      std::unique_lock lock(mutex);
      on_main_heap.push_back(base::allocates_from_main_heap());
      changed.notify_all();
      changed.wait(lock, stop, [] { return false; });
    }));
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return on_main_heap.size() == started; });
  }
  const std::lock_guard lock(mutex);
  return std::ranges::count(on_main_heap, true) == 0 ? 0 : 1;
}

// This thread's voluntary switches away so far; -1 when unreadable.
long voluntary_switches() {
  std::ifstream status("/proc/thread-self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("voluntary_ctxt_switches:"))
      return std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
  return -1;
}

// On one core, a thread that waited for the threads it starts would switch
// away until each ran: the threads started off the main heap start
// without it.
int unwaited_off_main_heap_threads() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(::sched_getcpu(), &one);
  if (::sched_setaffinity(0, sizeof one, &one) != 0) return 2;
  std::vector<std::jthread> threads;
  threads.reserve(4);
  const long before = voluntary_switches();
  for (int started = 0; started < 4; ++started)
    threads.push_back(base::start_off_main_heap([](const std::stop_token& stop) {
      std::mutex mutex;
      std::condition_variable_any stopped;
      std::unique_lock lock(mutex);
      stopped.wait(lock, stop, [] { return false; });
    }));
  const long after = voluntary_switches();
  return before >= 0 && after == before ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--sizes") {
    (void)::mallopt(M_ARENA_MAX, base::desktop_malloc_arenas());
    const base::ArenaThreads* threads = base::process_arena_threads();
    std::printf("%zu %d %zu %zu\n", base::cores_in_mask(), base::desktop_malloc_arenas(),
                base::desktop_allocating_threads(), threads == nullptr ? std::size_t{0} : threads->size());
    return 0;
  }
  (void)::mallopt(M_ARENA_MAX, 4);
  if (argc > 2 && (std::string(argv[1]) == "--ready" || std::string(argv[1]) == "--made")) {
    std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
    if (int mode = 0; overcommit >> mode && mode == 2) return 3;
    const std::uintptr_t bytes = std::strtoul(argv[2], nullptr, 10) << 20;
    if (std::string(argv[1]) == "--ready")
      base::ready_arena_threads(bytes);
    else
      (void)base::process_arena_threads();
    return heaps_writable_over(bytes);
  }
  const base::testing::ArenaHolders holders(2);
  void* own = std::malloc(64);
  const std::uintptr_t main_heap = base::heap_of(own);
  std::free(own);
  if (argc > 1 && std::string(argv[1]) == "--plain-main") {
    base::testing::ArenaHolders plain(4);
    return std::ranges::count(plain.heaps(), main_heap) > 0 ? 0 : 2;
  }
  if (argc > 1 && std::string(argv[1]) == "--off-main") return off_main_heap_threads();
  if (argc > 1 && std::string(argv[1]) == "--unwaited") return unwaited_off_main_heap_threads();
  if (argc > 1 && std::string(argv[1]) == "--plain") {
    base::testing::ArenaHolders plain(4);
    return apart(plain.heaps()) ? 2 : 0;
  }
  const base::ArenaThreads threads(4);
  return threads.size() == 3 && apart(threads.heaps()) && !std::ranges::count(threads.heaps(), main_heap) ? 0 : 1;
}
