#include "base/free_memory.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/tests/heap_churn.hpp"
#include "base/tests/narrowed_cores.hpp"

namespace {

using base::testing::churn_on_threads;
using base::testing::resident_bytes;

struct Release {
  const char* name;
  std::function<void()> run;
};

TEST(FreeMemory, FreedPagesGoBackToTheSystemDirectlyAndInTheBackground) {
  // This file may be built without the sanitizer while the library is not:
  // the library's answer tells.
  if (!base::release_free_memory())
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks in its quarantine";
  const std::vector<Release> releases = {
      {"on the calling thread", [] { (void)base::release_free_memory(); }},
      {"in the background, the releaser's end waiting for it",
       [] {
         std::optional<base::FreeMemoryReleaser> releaser(std::in_place);
         releaser->release_soon();
         releaser->release_soon();  // a second pass after the first
         releaser.reset();
       }},
  };
  constexpr std::size_t per_thread = 32u << 20;
  for (const Release& release : releases) {
    const auto held = churn_on_threads(per_thread);
    const std::size_t before = resident_bytes();
    release.run();
    const std::size_t after = resident_bytes();
    // About 128 MiB were freed; at least half of it must have left.
    EXPECT_LT(after + 2 * per_thread, before) << release.name << ": " << before << " → " << after << " bytes";
  }
}

// The in-process check above is skipped under the address sanitizer, as
// the tests are built: the probe runs glibc's malloc, held as the desktop
// program holds it (four arenas, large blocks mapped alone).
TEST(FreeMemory, AReleaseOnTheDesktopsMallocReturnsTheFreedPages) {
  const int status = std::system(FREE_MEMORY_PROBE);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A pass the test holds until it lets go, counting the passes that ran.
namespace held_pass {
std::atomic<int> passes{0};
std::atomic<bool> entered{false};
std::atomic<bool> let_go{false};

void run() {
  ++passes;
  entered = true;
  entered.notify_all();
  let_go.wait(false);
}
}  // namespace held_pass

// Blocks freed while a pass runs may lie on pages the pass has gone by: a
// request then must not be dropped, and the requests that came during one
// pass are served by a single pass after it.
TEST(FreeMemory, RequestsWhileAPassRunsAreServedByOneMorePassAfterIt) {
  held_pass::passes = 0;
  held_pass::entered = false;
  held_pass::let_go = false;
  {
    base::FreeMemoryReleaser releaser(held_pass::run);
    releaser.release_soon();
    held_pass::entered.wait(false);
    releaser.release_soon();
    releaser.release_soon();
    held_pass::let_go = true;
    held_pass::let_go.notify_all();
  }  // waits for the passes to end
  EXPECT_EQ(held_pass::passes, 2);

  held_pass::passes = 0;
  {
    base::FreeMemoryReleaser releaser(held_pass::run);
    releaser.release_soon();
  }
  EXPECT_EQ(held_pass::passes, 1) << "a request alone: one pass";
}

}  // namespace

namespace free_memory_test {

// On a thread held to the first `count` cores this process may use: the
// threads for work beside the window and for work that allocates.
std::pair<std::size_t, std::size_t> threads_on_cores(std::size_t count) {
  std::pair<std::size_t, std::size_t> seen{0, 0};
  std::jthread([&] {
    const auto narrowed = base::testing::NarrowedCores::to(static_cast<int>(count));
    if (!narrowed) return;
    seen = {base::desktop_threads_beside_window(), base::desktop_allocating_threads()};
  }).join();
  return seen;
}

// Work the window's frames would wait behind leaves the window's thread one
// of the cores the process may use (on two cores, both taken held frames of
// the rows' entrance back), and has one thread at least.
TEST(FreeMemory, WorkBesideTheWindowLeavesItACoreOfThoseAllowed) {
  struct Case {
    std::size_t cores, beside_window, allocating;
  };
  const std::size_t allowed = base::cores_in_mask();
  for (const Case c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 3}, Case{7, 6, 7}, Case{9, 7, 7}}) {
    if (c.cores > allowed) continue;
    EXPECT_EQ(free_memory_test::threads_on_cores(c.cores), std::make_pair(c.beside_window, c.allocating)) << c.cores;
  }
}

}  // namespace free_memory_test
