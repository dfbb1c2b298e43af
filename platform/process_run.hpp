// Running a helper program to its end without a shell: the arguments go to
// it as a list, its standard input is the given text (or /dev/null), and
// its standard output and error come back with its exit status. A program
// that outlives the time-out is killed.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/secret.hpp"

namespace platform::process {

struct RunSpec {
  std::string program;  // a path, or a name looked up on PATH
  std::vector<std::string> args;
  std::optional<base::SecretString> input;  // none: standard input is /dev/null (may hold a secret)
  bool keep_output = true;                  // false: standard output goes to /dev/null
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

struct RunResult {
  int exit_code = 0;  // 128 + the signal for a child a signal ended
  std::string out;
  std::string err;
};

struct RunError {
  enum class Stage : std::uint8_t { start, input, wait };
  Stage stage = Stage::start;
  std::string message;
};

std::expected<RunResult, RunError> run_to_end(const RunSpec& spec);

}  // namespace platform::process
