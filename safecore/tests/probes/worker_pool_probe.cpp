// A fresh process of glibc's malloc held to three arenas, as the desktop
// program is on two cores: six jobs held until all six run, so that each
// runs on a worker of its own. Exit status 0 when none of them allocated
// from the main arena (the window's thread's), 1 when one did. With
// --plain, the same six jobs on plain threads, which should meet it.
#include <malloc.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "base/arena_threads.hpp"
#include "safecore/bridge/worker_pool.hpp"

namespace {

constexpr int jobs = 6;

}  // namespace

int main(int argc, char** argv) {
  (void)::mallopt(M_ARENA_MAX, 3);
  (void)base::allocates_from_main_heap();  // this thread's, as the window's is
  std::latch all_running(jobs);
  std::atomic<int> on_main{0};
  const auto job = [&] {
    if (base::allocates_from_main_heap()) ++on_main;
    all_running.arrive_and_wait();
  };
  if (argc > 1 && std::string(argv[1]) == "--plain") {
    std::vector<std::jthread> threads;
    for (int i = 0; i < jobs; ++i) threads.emplace_back(job);
  } else {
    safecore::bridge::WorkerPool pool(jobs, [&](safecore::bridge::QueuedJob) { job(); });
    for (int i = 0; i < jobs; ++i) pool.submit(safecore::bridge::QueuedJob{});
    all_running.wait();  // while the pool runs: a stopping pool starts no thread in a worker's place
  }
  return on_main.load() == 0 ? 0 : 1;
}
