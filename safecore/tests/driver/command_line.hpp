// What the driver's command sets share: a command line split into words and
// the one answer line each command prints.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::test::driver {

// The process's one core state, which every command works on.
inline session::CoreState& state() { return session::core_state(); }

inline void answer(std::string_view line) {
  fmt::print("{}\n", line);
  std::fflush(stdout);
}

// The words of a line, split at blanks.
inline std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.emplace_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Prints "error <text>" for a failed result.
template <class T>
bool failed(const CoreResult<T>& result) {
  if (result) return false;
  answer("error " + result.error().describe());
  return true;
}

}  // namespace safecore::test::driver
