// The MCP server's surroundings as `orbalen mcp` wires them: the project
// file of the working directory and this program's own invocation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/mcp/tools.hpp"

namespace mcp_process_wiring_test {

namespace fs = std::filesystem;

TEST(McpProcessWiring, TheProcessEnvironmentReadsTheProjectFileAndNamesThisProgram) {
  const fs::path before = fs::current_path();
  std::string folder = (fs::temp_directory_path() / "mcp-wiring-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  fs::create_directories(fs::path(folder) / "src" / "deep");
  std::ofstream(fs::path(folder) / ".orbalen") << "project = \"shop\"\n";
  fs::current_path(fs::path(folder) / "src" / "deep");

  const cli::mcp::ToolEnvironment environment = cli::mcp::process_tool_environment();
  ASSERT_TRUE(environment.current_project);
  ASSERT_TRUE(environment.cli_invocation);
  const auto project = environment.current_project();
  const std::string invocation = environment.cli_invocation();
  fs::current_path(before);
  fs::remove_all(folder);

  EXPECT_EQ(project, "shop");
  EXPECT_FALSE(invocation.empty());
}

}  // namespace mcp_process_wiring_test
