// What an unlock leaves in the heap, for the free memory checks: many small
// blocks made and freed on several threads, with a few kept alive among them
// so that no arena can simply shrink from its top.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace base::testing {

inline std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

inline constexpr int churn_threads = 4;

// Makes `bytes_per_thread` of blocks on each thread and frees all but one
// in a hundred, which it returns.
inline std::vector<std::unique_ptr<char[]>> churn_on_threads(std::size_t bytes_per_thread) {
  constexpr std::size_t block = 900;
  std::vector<std::vector<std::unique_ptr<char[]>>> kept(churn_threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < churn_threads; ++t)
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

}  // namespace base::testing
