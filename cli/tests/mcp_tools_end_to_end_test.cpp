// The read tools through the official MCP SDK client against the real core
// and its socket server (the test driver).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"
#include "safecore/tests/driver/driver_process.hpp"

namespace mcp_tools_end_to_end_test {

class McpToolsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.send_line("correct horse battery staple");
    const std::string ready = driver_.read_line();
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  }
  // The results by tool name, from the SDK client's run.
  nlohmann::json call_tools(const nlohmann::json& calls) {
    auto env = cli::testing::clean_environment((dir_ / "config").string());
    env["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
    env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
    env["ORBALEN_LANG"] = "en";
    env["ORBALEN_MCP_NO_WAKE"] = "1";
    const std::string node = cli::testing::find_on_path("node");
    if (node.empty()) return nullptr;
    const auto run = cli::testing::run_program(
        node, {ORBALEN_SOURCE_DIR "/cli/tests/mcp_sdk/tool_calls.mjs", ORBALEN_BINARY_PATH, calls.dump()}, env);
    if (run.status == 77) return nullptr;
    EXPECT_EQ(run.status, 0) << run.err;
    const auto last = run.out.find_last_of('\n', run.out.size() - 2);
    return nlohmann::json::parse(run.out.substr(last == std::string::npos ? 0 : last + 1));
  }

  base::testing::TempDir dir_{"orbalen-mcp-e2e"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  safecore::test::DriverProcess driver_;
};

TEST_F(McpToolsEndToEnd, ReadToolsAnswerFromTheCore) {
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"([
    ["vault_status", {}], ["vault_list", {}], ["vault_search", {"query": "mail"}],
    ["password_generate", {"length": 24, "no_symbols": true}], ["vault_get", {"item": "nothing here"}]
  ])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  EXPECT_EQ(results["vault_status"]["structured"]["running"], true);
  EXPECT_EQ(results["vault_status"]["structured"]["unlocked"], true);
  EXPECT_EQ(results["vault_list"]["structured"]["count"], 0);
  EXPECT_TRUE(results["vault_search"]["structured"]["hint"].get<std::string>().starts_with("Nothing found."));
  const std::string password = results["password_generate"]["text"];
  EXPECT_EQ(password.size(), 24u);
  EXPECT_EQ(results["password_generate"]["structured"]["password"], password);
  EXPECT_GT(results["password_generate"]["structured"]["entropy_bits"].get<double>(), 0);
  EXPECT_EQ(results["vault_get"]["isError"], true);
  EXPECT_FALSE(results["vault_get"]["text"].get<std::string>().empty());
}

TEST_F(McpToolsEndToEnd, AStatusWithTheVaultLockedCarriesTheHint) {
  driver_.send_line("lock");
  ASSERT_EQ(driver_.read_line(), "locked");
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"([["vault_status", {}]])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  EXPECT_EQ(results["vault_status"]["structured"]["unlocked"], false);
  EXPECT_TRUE(results["vault_status"]["structured"]["hint"].get<std::string>().starts_with("Locked is fine"));
}

// An assistant starts `orbalen mcp` with little of the user's environment:
// both the desktop side and the server find the socket without
// XDG_RUNTIME_DIR, by the data folder alone.
class McpToolsWithoutRuntimeDir : public ::testing::Test {
 protected:
  base::testing::TempDir dir_{"orbalen-mcp-env"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", nullptr};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  safecore::test::DriverProcess driver_;
};

TEST_F(McpToolsWithoutRuntimeDir, TheSdkDefaultEnvironmentReachesTheDesktop) {
  driver_.send_line("correct horse battery staple");
  const std::string ready = driver_.read_line();
  ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  const std::string node = cli::testing::find_on_path("node");
  if (node.empty()) GTEST_SKIP() << "node is not installed (scripts/setup)";
  auto env = cli::testing::clean_environment((dir_ / "config").string());
  env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
  env["MCP_TEST_DEFAULT_ENV"] = "1";
  const auto run = cli::testing::run_program(
      node, {ORBALEN_SOURCE_DIR "/cli/tests/mcp_sdk/tool_calls.mjs", ORBALEN_BINARY_PATH, R"([["vault_status", {}]])"},
      env);
  if (run.status == 77) GTEST_SKIP() << "the MCP SDK is not installed (scripts/setup)";
  ASSERT_EQ(run.status, 0) << run.err;
  const auto last = run.out.find_last_of('\n', run.out.size() - 2);
  const auto results = nlohmann::json::parse(run.out.substr(last == std::string::npos ? 0 : last + 1));
  EXPECT_EQ(results["vault_status"]["structured"]["running"], true);
  EXPECT_EQ(results["vault_status"]["structured"]["unlocked"], true);
}

}  // namespace mcp_tools_end_to_end_test
