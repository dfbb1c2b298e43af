// The MCP server's loop run in this process over files and pipes: framing,
// the envelope, the handshake, client names, read and write failures.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/scoped_env.hpp"
#include "cli/mcp/instructions.hpp"
#include "cli/tests/mcp_server_fixture.hpp"

namespace mcp_loop_test {

namespace json = base::json;
namespace mcp = cli::mcp;
using base::testing::ScopedEnv;
using nlohmann::ordered_json;

using cli::testing::McpServerFixture;
using cli::testing::Served;
using McpLoop = McpServerFixture;

struct LineCase {
  const char* name;
  std::string line;
  std::string expected;  // empty: nothing is written
};

TEST_F(McpLoop, AnswersEachKindOfLineAsTheProtocolSays) {
  const std::vector<LineCase> cases = {
      {"ping", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"blank", "", ""},
      {"spaces and a carriage return", "   \t \r", ""},
      {"ideographic space only", "\u3000", ""},
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       R"({"error":{"code":-32600,"message":"batches are not supported"},"id":null,"jsonrpc":"2.0"})"},
      {"empty batch", "[]", R"({"error":{"code":-32600,"message":"empty batch"},"id":null,"jsonrpc":"2.0"})"},
      {"number", "5", R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {"string", R"("ping")", R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {"empty object", "{}", R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})"},
      {"cut-off object", R"({"jsonrpc":"2.0","id":1,"meth)",
       R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"not json", "hello", R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})"},
      {"id null", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"invalid request: id must be a string or a number"},"id":null,"jsonrpc":"2.0"})"},
      {"id null on a notification's method", R"({"jsonrpc":"2.0","id":null,"method":"notifications/initialized"})",
       R"({"error":{"code":-32600,"message":"invalid request: id must be a string or a number"},"id":null,"jsonrpc":"2.0"})"},
      {"id missing", R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {"notification of an unknown method", R"({"jsonrpc":"2.0","method":"nope"})", ""},
      {"method a number", R"({"jsonrpc":"2.0","id":2,"method":5})",
       R"({"error":{"code":-32600,"message":"invalid request: method must be a string"},"id":2,"jsonrpc":"2.0"})"},
      {"method missing", R"({"jsonrpc":"2.0","id":2})",
       R"({"error":{"code":-32600,"message":"invalid request: method must be a string"},"id":2,"jsonrpc":"2.0"})"},
      {"a client's answer", R"({"jsonrpc":"2.0","id":2,"result":{}})", ""},
      {"params a number", R"({"jsonrpc":"2.0","id":2,"method":"ping","params":3})",
       R"({"error":{"code":-32602,"message":"params must be an object"},"id":2,"jsonrpc":"2.0"})"},
      {"unknown method", R"({"jsonrpc":"2.0","id":2,"method":"Ping"})",
       R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":2,"jsonrpc":"2.0"})"},
      {"jsonrpc of another version", R"({"jsonrpc":"1.0","id":3,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"invalid request: jsonrpc must be \"2.0\""},"id":3,"jsonrpc":"2.0"})"},
      {"jsonrpc not a string", R"({"jsonrpc":2,"id":3,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"invalid request: jsonrpc must be \"2.0\""},"id":3,"jsonrpc":"2.0"})"},
      {"jsonrpc missing", R"({"id":3,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"invalid request: jsonrpc must be \"2.0\""},"id":3,"jsonrpc":"2.0"})"},
      {"jsonrpc missing on a notification", R"({"method":"notifications/initialized"})",
       R"({"error":{"code":-32600,"message":"invalid request: jsonrpc must be \"2.0\""},"id":null,"jsonrpc":"2.0"})"},
      {"string id", R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})", R"({"id":"a-1","jsonrpc":"2.0","result":{}})"},
      {"fractional id", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
      {"whole fractional id", R"({"jsonrpc":"2.0","id":5.0,"method":"ping"})",
       R"({"id":5.0,"jsonrpc":"2.0","result":{}})"},
      {"negative id", R"({"jsonrpc":"2.0","id":-7,"method":"ping"})", R"({"id":-7,"jsonrpc":"2.0","result":{}})"},
      {"boolean id", R"({"jsonrpc":"2.0","id":false,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"invalid request: id must be a string or a number"},"id":null,"jsonrpc":"2.0"})"},
      {"object id", R"({"jsonrpc":"2.0","id":{"b":[1,"x"],"a":null},"method":"ping"})",
       R"({"error":{"code":-32600,"message":"invalid request: id must be a string or a number"},"id":null,"jsonrpc":"2.0"})"},
      {"array id", R"({"jsonrpc":"2.0","id":[],"method":"ping"})",
       R"({"error":{"code":-32600,"message":"invalid request: id must be a string or a number"},"id":null,"jsonrpc":"2.0"})"},
      {"surrounding white space", "  {\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"ping\"}  \r",
       R"({"id":4,"jsonrpc":"2.0","result":{}})"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(answer(c.line), c.expected) << c.name;
}

TEST_F(McpLoop, WritesOneCompactLineEndedByALineFeedPerResponse) {
  Served served = serve(
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}");
  ASSERT_TRUE(served.outcome);
  EXPECT_EQ(served.raw, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST_F(McpLoop, ReadsLinesLongerThanTheReadBuffer) {
  tools_.call_result = json::Object();
  const std::string name(100'000, 'n');
  Served served = serve(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name + "\"}}\n" +
                        R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  ASSERT_TRUE(served.outcome);
  ASSERT_EQ(served.lines.size(), 2u);
  ASSERT_EQ(tools_.seen_params.size(), 1u);
  EXPECT_EQ(tools_.seen_params[0], "{\"name\":\"" + name + "\"}");
  EXPECT_EQ(served.lines[1], R"({"id":2,"jsonrpc":"2.0","result":{}})");
}

TEST_F(McpLoop, EndOfInputEndsWithSuccessWithoutAHandshake) {
  Served served = serve("");
  EXPECT_TRUE(served.outcome);
  EXPECT_EQ(served.raw, "");
}

struct VersionCase {
  std::string params;
  std::string chosen;
};

TEST_F(McpLoop, InitializeNegotiatesTheVersionAndNeverFails) {
  const std::vector<VersionCase> cases = {
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"},
      {R"({"protocolVersion":"2025-6-18"})", "2025-11-25"},
      {R"({"protocolVersion":"2025-06-18 "})", "2025-11-25"},
      {R"({"protocolVersion":20250618})", "2025-11-25"},
      {R"({})", "2025-11-25"},
  };
  for (const VersionCase& c : cases) {
    ordered_json reply = answer_json(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + c.params + "}");
    EXPECT_EQ(reply["result"]["protocolVersion"], c.chosen) << c.params;
  }
  ordered_json bare = answer_json(R"({"jsonrpc":"2.0","id":"i","method":"initialize"})");
  EXPECT_EQ(bare["result"]["protocolVersion"], "2025-11-25");
  // Params that are neither an object nor an array are not params at all.
  ordered_json text = answer_json(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":"2025-06-18"})");
  EXPECT_EQ(text["error"]["code"], -32602);
  EXPECT_EQ(text["id"], 2);
}

TEST_F(McpLoop, InitializeDeclaresOnlyToolsAndSendsTheInstructions) {
  const std::string line =
      answer(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
  ordered_json reply = ordered_json::parse(line);
  const ordered_json& result = reply["result"];
  EXPECT_EQ(result["capabilities"].dump(), R"({"tools":{}})");
  EXPECT_EQ(result["serverInfo"].dump(), R"({"name":"orbalen","version":"1.12.4"})");
  EXPECT_EQ(result["instructions"], std::string(mcp::server_instructions(cli::ipc::Lang::en)));
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"capabilities", "instructions", "protocolVersion", "serverInfo"}));
  // The stateless version in "_meta" does not make "initialize" stateless.
  ordered_json meta = answer_json(
      R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})");
  EXPECT_EQ(meta["result"]["protocolVersion"], "2025-11-25");
}

TEST_F(McpLoop, ToolsListIsRebuiltEachTimeWithTheAnnotationTitleOnTop) {
  json::Object annotations;
  annotations.insert_or_assign("title", "Vault status");
  json::Object titled;
  titled.insert_or_assign("annotations", std::move(annotations));
  titled.insert_or_assign("name", "vault_status");
  json::Object plain;
  plain.insert_or_assign("name", "vault_list");
  tools_.catalogue = {json::Value(std::move(titled)), json::Value(std::move(plain)), json::Value("odd")};
  Served served = serve(
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/"
      "list\"}\n");
  ASSERT_EQ(served.lines.size(), 2u);
  EXPECT_EQ(served.lines[0], served.lines[1]);
  EXPECT_EQ(
      served.lines[0],
      R"({"id":1,"jsonrpc":"2.0","result":{"tools":[{"annotations":{"title":"Vault status"},"name":"vault_status",)"
      R"("title":"Vault status"},{"name":"vault_list"},"odd"]}})");
}

TEST_F(McpLoop, ToolsCallHandsTheParamsAndEndpointToTheDispatcher) {
  json::Object result;
  result.insert_or_assign("isError", false);
  tools_.call_result = std::move(result);
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"vault_list","arguments":{}}})"),
            R"({"id":9,"jsonrpc":"2.0","result":{"isError":false}})");
  ASSERT_EQ(tools_.seen_params.size(), 1u);
  EXPECT_EQ(tools_.seen_params[0], R"({"arguments":{},"name":"vault_list"})");
  EXPECT_EQ(tools_.seen_endpoints[0], cli::ipc::endpoint_label());
  EXPECT_FALSE(tools_.seen_endpoints[0].empty());
}

TEST_F(McpLoop, BuiltInToolsAnswerTheCatalogueAndUnknownTools) {
  std::unique_ptr<mcp::ToolBox> built_in = mcp::make_tool_box(context_, mcp::process_tool_environment());
  context_.set_request_text("an earlier call");
  const json::Value params = *json::parse_value(R"({"name":"Vault_Status"})");
  EXPECT_EQ(built_in->tool_catalogue().size(), 20u);
  EXPECT_EQ(json::write_value(built_in->call_tool("e", params)).view(),
            R"({"content":[{"text":"unknown tool: Vault_Status","type":"text"}],"isError":true})");
  EXPECT_EQ(context_.request_text(), std::nullopt);
  EXPECT_EQ(json::write_value(built_in->call_tool("e", json::Value())).view(),
            R"({"content":[{"text":"unknown tool: ","type":"text"}],"isError":true})");
  cli::ipc::ClientContext chinese(cli::ipc::Lang::zh, clock_);
  EXPECT_EQ(
      json::write_value(mcp::make_tool_box(chinese, mcp::process_tool_environment())->call_tool("e", params)).view(),
      R"({"content":[{"text":"没有这个工具:Vault_Status","type":"text"}],"isError":true})");
}

TEST_F(McpLoop, ClientNameFromTheEnvironmentIsKeptWholeAndWins) {
  ScopedEnv name("ORBALEN_MCP_CLIENT_NAME", "  Claude Desktop  ");
  serve(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"cursor"}}})"
        "\n");
  EXPECT_EQ(context_.caller_name(), "  Claude Desktop  ");
}

TEST_F(McpLoop, ClientNameFromTheClientIsTrimmedAndCutToSixtyFourCharacters) {
  const std::string long_name(69, 'x');
  serve("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\" \u00e9" +
        long_name + "\"}}}\n" +
        R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"clientInfo":{"name":"second"}}})");
  EXPECT_EQ(context_.caller_name(), "\u00e9" + std::string(63, 'x'));
}

TEST_F(McpLoop, BlankNamesAreNotRecordedSoALaterOfferCounts) {
  ScopedEnv name("ORBALEN_MCP_CLIENT_NAME", " \t ");
  serve(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"\u3000 "}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/clientInfo":{"name":" codex "}}}})"
      "\n");
  EXPECT_EQ(context_.caller_name(), "codex");
}

TEST_F(McpLoop, AStatelessRequestThatFailsItsVersionStillOffersItsName) {
  serve(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"1",)"
      R"("io.modelcontextprotocol/clientInfo":{"name":"windsurf"}}}})"
      "\n");
  EXPECT_EQ(context_.caller_name(), "windsurf");
}

TEST_F(McpLoop, NotificationsOfferNoName) {
  serve(
      R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{"_meta":{"io.modelcontextprotocol/clientInfo":{"name":"n"}}}})"
      "\n");
  EXPECT_EQ(context_.caller_name(), std::nullopt);
}

TEST_F(McpLoop, InvalidUtf8EndsTheServerAfterTheLinesBeforeIt) {
  Served served = serve(
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"\xff\"}\n{"
      "\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\n");
  ASSERT_FALSE(served.outcome);
  EXPECT_EQ(served.outcome.error(), "read stdin: stream did not contain valid UTF-8");
  EXPECT_EQ(served.lines, (std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})"}));
}

TEST_F(McpLoop, ReadAndWriteFailuresAreWordedInChinese) {
  cli::ipc::ClientContext chinese(cli::ipc::Lang::zh, clock_);
  const auto in_path = dir_.path() / "in";
  std::ofstream(in_path, std::ios::binary) << "\xc3\n";
  const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  auto outcome = mcp::serve(chinese, tools_, {in, STDOUT_FILENO});
  ::close(in);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "读取标准输入失败:stream did not contain valid UTF-8");
}

// The read end is gone, as when the client has exited.
class ClosedOutput {
 public:
  ClosedOutput() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    write_end_ = ends[1];
  }
  ~ClosedOutput() { ::close(write_end_); }
  int fd() const { return write_end_; }

 private:
  int write_end_ = -1;
};

TEST_F(McpLoop, AClosedOutputEndsTheServerWithTheWriteFailure) {
  const auto in_path = dir_.path() / "in";
  std::ofstream(in_path, std::ios::binary)
      << "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n";
  const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  ClosedOutput out;
  auto outcome = mcp::serve(context_, tools_, {in, out.fd()});
  ::close(in);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "write stdout: Broken pipe");
  // The broken pipe's signal was taken back and the mask restored, so a
  // child started later neither inherits a blocked SIGPIPE nor gets one.
  sigset_t blocked, pending;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&blocked, SIGPIPE), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(McpLoop, AnEndpointThatCannotBeFormedEndsTheServerBeforeAnyOutput) {
  const std::string deep = (dir_.path() / std::string(200, 'd')).string();
  ScopedEnv runtime("XDG_RUNTIME_DIR", deep.c_str());
  ScopedEnv hand_over("ORBALEN_MCP_REEXEC", R"({"legacy":true})");
  Served served = serve("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  ASSERT_FALSE(served.outcome);
  EXPECT_EQ(served.outcome.error(), "IPC socket path too long");
  EXPECT_EQ(served.raw, "");
}

}  // namespace mcp_loop_test
