// Death test style for this project's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

namespace base::testing {

// A death test in the "threadsafe" style executes the whole test binary
// again for each statement, which costs seconds under the sanitizers. A plain
// fork ("fast") is as sound while this process runs a single thread, which
// it does when CTest runs one case in its own process; with more threads
// (a whole binary run by hand) the threadsafe style stays.
inline void use_fastest_sound_death_test_style() {
  std::error_code error;
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task", error);
  const bool single_thread = !error && std::distance(tasks, std::filesystem::directory_iterator{}) == 1;
  GTEST_FLAG_SET(death_test_style, single_thread ? "fast" : "threadsafe");
}

}  // namespace base::testing
