/*
 * Reads and writes whole files and captures command output for the tests, and registers a global
 * test environment that shuts the core down once the tests have run. Linking this file in is
 * enough for that shutdown, as the registration happens during static initialisation.
 */
#include "safecore/tests/core_test_support.hpp"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "safecore/lifecycle/shutdown.hpp"

namespace safecore::test {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Reads until end of file, in blocks of up to 4096 bytes; the command's exit status is dropped, so
// a failing command still returns what it printed.
std::string run_command(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

namespace core_test_support {

// The suite ends as every program that embeds the core does: the process
// state's threads are joined before exit() runs.
class CoreShutdownAtExit final : public ::testing::Environment {
 public:
  void TearDown() override { lifecycle::shut_down_core(); }
};

// GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const core_shutdown_at_exit =
    ::testing::AddGlobalTestEnvironment(new CoreShutdownAtExit);

}  // namespace core_test_support

}  // namespace safecore::test
