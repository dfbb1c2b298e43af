// `orbalen mcp` as the built program: exit statuses, the error line and the
// process language reaching the instructions.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"
#include "cli/mcp/instructions.hpp"
#include "cli/tests/program_run.hpp"

namespace mcp_program_test {

using cli::testing::run_program;

class McpProgram : public ::testing::Test {
 protected:
  std::map<std::string, std::string> environment(const char* lang) {
    auto env = cli::testing::clean_environment((dir_.path() / "config").string());
    env["XDG_RUNTIME_DIR"] = dir_.path().string();
    env["ORBALEN_LANG"] = lang;
    return env;
  }
  base::testing::TempDir dir_{"orbalen-mcp-program"};
};

TEST_F(McpProgram, EndOfInputExitsWithSuccessAndWritesNothingElse) {
  auto run = run_program(ORBALEN_BINARY_PATH, {"mcp"}, environment("en"),
                         "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(run.err, "");
}

struct FailureCase {
  const char* lang;
  const char* line;
};

TEST_F(McpProgram, InvalidUtf8EndsWithStatusOneAndOneErrorLine) {
  const std::vector<FailureCase> cases = {
      {"en", "orbalen: read stdin: stream did not contain valid UTF-8\n"},
      {"zh", "orbalen: 读取标准输入失败:stream did not contain valid UTF-8\n"},
  };
  for (const FailureCase& c : cases) {
    auto run = run_program(ORBALEN_BINARY_PATH, {"mcp"}, environment(c.lang),
                           "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n\xfe\n");
    EXPECT_EQ(run.status, 1) << c.lang;
    EXPECT_EQ(run.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n") << c.lang;
    EXPECT_EQ(run.err, c.line);
  }
}

TEST_F(McpProgram, InstructionsFollowTheProcessLanguageAndNameNoPath) {
  for (const auto& [lang, expected] : {std::pair{"en", cli::ipc::Lang::en}, std::pair{"zh", cli::ipc::Lang::zh}}) {
    auto run = run_program(ORBALEN_BINARY_PATH, {"mcp"}, environment(lang),
                           "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\"}\n{\"jsonrpc\":\"2.0\",\"id\":2,"
                           "\"method\":\"server/discover\"}\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto first_end = run.out.find('\n');
    const auto initialize = nlohmann::json::parse(run.out.substr(0, first_end));
    const auto discover = nlohmann::json::parse(run.out.substr(first_end + 1));
    EXPECT_EQ(initialize["result"]["instructions"], std::string(cli::mcp::server_instructions(expected)));
    EXPECT_EQ(initialize["result"]["instructions"], discover["result"]["instructions"]);
    EXPECT_EQ(run.out.find(ORBALEN_BINARY_PATH), std::string::npos);
  }
}

}  // namespace mcp_program_test
