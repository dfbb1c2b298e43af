#include "base/free_memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// What an unlock leaves behind: many small blocks made and freed on several
// threads, with a few kept alive among them so that no arena can simply
// shrink from its top. Returns the blocks still held.
std::vector<std::unique_ptr<char[]>> churn_on_threads(std::size_t bytes_per_thread) {
  constexpr int threads = 4;
  constexpr std::size_t block = 900;
  std::vector<std::vector<std::unique_ptr<char[]>>> kept(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      std::vector<std::unique_ptr<char[]>> made;
      for (std::size_t n = 0; n < bytes_per_thread / block; ++n) {
        made.push_back(std::make_unique<char[]>(block));
        made.back()[0] = 1;  // touched, so resident
      }
      for (std::size_t n = 0; n < made.size(); n += 100) kept[t].push_back(std::move(made[n]));
    });
  for (auto& worker : workers) worker.join();
  std::vector<std::unique_ptr<char[]>> all;
  for (auto& some : kept)
    for (auto& one : some) all.push_back(std::move(one));
  return all;
}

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
