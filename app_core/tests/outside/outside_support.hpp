// What the outside-service tests share: files, and running an outside tool
// with its output captured.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace outside_support {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

struct ToolRun {
  int status = -1;     // the exit status, -1 when it did not run
  std::string output;  // standard output and standard error
};
// Runs a shell command line (the caller quotes its arguments).
ToolRun run_tool(const std::string& command);
std::string quoted(const std::filesystem::path& path);
// Debian's python3.
std::string python3();

}  // namespace outside_support
