// Helpers of the session-layer tests: scratch folders, environment variables and log lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/tests/log_capture.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"

namespace safecore::test {

using TempDir = base::testing::TempDir;
using ScopedEnv = base::testing::ScopedEnv;
using LogCapture = base::testing::LogCapture;

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view text);
// Standard output of a shell command (empty when it failed to start).
std::string run_command(const std::string& command);

}  // namespace safecore::test
