// Every file the AI client setup writes, read by Python's json and tomllib.
#include <gtest/gtest.h>

#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/tests/outside/outside_support.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"

namespace mcp_setup_external {

namespace fs = std::filesystem;
using app_core::services::AiClient;
using app_core::services::McpSetupService;

// Prints, per file, what its reader found of the "orbalen" entry.
constexpr const char* read_all = R"(
import json, sys, tomllib
for path in sys.argv[1:]:
    if path.endswith(".toml"):
        with open(path, "rb") as f:
            entry = tomllib.load(f)["mcp_servers"]["orbalen"]
    else:
        with open(path, encoding="utf-8") as f:
            root = json.load(f)
        if "mcp" in root:
            entry = root["mcp"]["servers"]["orbalen"]
        else:
            entry = (root.get("mcpServers") or root.get("servers"))["orbalen"]
    print(entry["command"], entry["args"], entry.get("type", "-"))
)";

// One loop builds both the argument list and the expected output, so line n of the output always
// belongs to the nth file. A reader that fails on any file ends Python with a non-zero status,
// which is checked before the text.
TEST(McpSetupExternal, PythonReadsEveryConfiguration) {
  base::testing::TempDir dir("mcp-external");
  base::testing::ScopedEnv home("HOME", (dir / "home").c_str());
  base::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
  // These variables can move a client's folder, so they are cleared; a value set on the
  // developer's machine would otherwise lead the writes out of the temporary home.
  base::testing::ScopedEnv kimi("KIMI_CODE_HOME", nullptr);
  base::testing::ScopedEnv minimax("MINIMAX_DATA_DIR", nullptr);
  base::testing::ScopedEnv buddy("WORKBUDDY_CONFIG_DIR", nullptr);
  // A command path that needs escaping in both languages.
  const fs::path cli = "/opt/my \"tools\"\\orbalen";
  std::string files;
  std::string expected;
  for (AiClient client : app_core::services::all_ai_clients()) {
    // Claude Desktop has its own call because connect_with refuses it. The others also write a
    // rules file, hence the minimal block between its two markers.
    if (client == AiClient::ClaudeDesktop) {
      ASSERT_EQ(McpSetupService::install_host_with(cli).status, app_core::services::McpSetupStatus::Ok);
    } else {
      ASSERT_EQ(
          McpSetupService::connect_with(cli, client, "<!-- orbalen:start -->\nx\n<!-- orbalen:end -->", false).status,
          app_core::services::McpSetupStatus::Ok);
    }
    // The outer layer tells whether the lookup worked, the inner one whether there is a file; both
    // are tested before the path is used.
    const auto file = McpSetupService::server_file(client);
    ASSERT_TRUE(file && *file);
    files += " " + outside_support::quoted((*file)->path);
    // Python prints the decoded command, so the quotes and the backslash must come back exactly as
    // in cli, with no escapes left. Only the VS Code entry carries a type; the script prints "-"
    // for the rest.
    expected += cli.string() + " ['mcp'] " + (client == AiClient::Vscode ? "stdio" : "-") + "\n";
  }
  outside_support::write_file(dir / "read.py", read_all);
  const auto run =
      outside_support::run_tool(outside_support::python3() + " " + outside_support::quoted(dir / "read.py") + files);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, expected);
}

}  // namespace mcp_setup_external
