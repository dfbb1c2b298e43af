// Requests with their version in "_meta": the version and metadata checks,
// discovery, finished results, subscriptions and the hand-over variable.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/scoped_env.hpp"
#include "cli/mcp/instructions.hpp"
#include "cli/mcp/stateless.hpp"
#include "cli/tests/mcp_server_fixture.hpp"
#include "platform/process_launch.hpp"

namespace mcp_stateless_test {

namespace json = base::json;
namespace mcp = cli::mcp;
using base::testing::ScopedEnv;
using cli::testing::Served;
using nlohmann::ordered_json;
using McpStateless = cli::testing::McpServerFixture;

// A bare member without its braces, spliced into expected results. It comes first there because
// the expected objects list their keys in byte order, where "_" precedes the lowercase letters.
constexpr std::string_view server_meta =
    R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"orbalen","version":"1.12.4"}})";

// A stateless request line: the method, the "_meta" keys after the version,
// and further members of "params".
std::string stateless(const std::string& id, const std::string& method, const std::string& version = "2026-07-28",
                      const std::string& more_meta = R"(,"io.modelcontextprotocol/clientCapabilities":{})",
                      const std::string& more_params = "") {
  // The id goes in as raw JSON, so 1 is a number and a string id must bring its own quotes, as in
  // "\"t\"". The two "more" arguments must start with a comma when they are not empty. Passing an
  // empty more_meta leaves the client capabilities out, which is how the refusal cases are built.
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method +
         R"(","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":")" + version + "\"" + more_meta + "}" +
         more_params + "}}";
}

// Meant for literals that are valid JSON, as the parse result is dereferenced directly.
json::Value parsed(std::string_view text) { return *json::parse_value(text); }

struct ErrorCase {
  const char* name;
  std::string line;
  std::string expected;
};

TEST_F(McpStateless, RefusesOtherVersionsMissingCapabilitiesAndUnservedMethods) {
  // The second case breaks two rules at once, version "x" and no capabilities, and the code -32022
  // proves that the version is looked at first. "ping" is refused with -32601 here although the
  // legacy path answers it with an empty result, as the next test shows. The whole line is
  // compared, so the id must come back unchanged as well.
  const std::vector<ErrorCase> cases = {
      {"another version", stateless("1", "tools/list", "2025-11-25"),
       R"({"error":{"code":-32022,"data":{"requested":"2025-11-25","supported":["2026-07-28"]},)"
       R"("message":"Unsupported protocol version"},"id":1,"jsonrpc":"2.0"})"},
      {"version checked before capabilities", stateless("2", "tools/list", "x", ""),
       R"({"error":{"code":-32022,"data":{"requested":"x","supported":["2026-07-28"]},)"
       R"("message":"Unsupported protocol version"},"id":2,"jsonrpc":"2.0"})"},
      {"no client capabilities", stateless("3", "tools/list", "2026-07-28", ""),
       R"({"error":{"code":-32602,"message":"missing required _meta field: )"
       R"(io.modelcontextprotocol/clientCapabilities"},"id":3,"jsonrpc":"2.0"})"},
      {"ping", stateless("4", "ping"),
       R"({"error":{"code":-32601,"message":"method not found: ping"},"id":4,"jsonrpc":"2.0"})"},
      {"other method", stateless("5", "resources/list"),
       R"({"error":{"code":-32601,"message":"method not found: resources/list"},"id":5,"jsonrpc":"2.0"})"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(answer(c.line), c.expected) << c.name;
}

TEST_F(McpStateless, CapabilitiesOfAnyValueAndANonStringVersionCount) {
  // The capabilities are null here, so the check is for the presence of the key and not for its
  // value.
  EXPECT_NE(answer(stateless("1", "tools/list", "2026-07-28", R"(,"io.modelcontextprotocol/clientCapabilities":null)"))
                .find("\"resultType\":\"complete\""),
            std::string::npos);
  // A version that is not a string makes the request a legacy one.
  EXPECT_EQ(
      answer(
          R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":5}}})"),
      R"({"id":2,"jsonrpc":"2.0","result":{}})");
}

TEST_F(McpStateless, ToolsListCarriesTheLegacyArrayAndIsFinished) {
  json::Object tool;
  tool.insert_or_assign("name", "vault_status");
  tools_.catalogue = {json::Value(std::move(tool))};
  // A string id returns with its quotes. The stateless result adds "_meta", "cacheScope",
  // "resultType" and "ttlMs" around the same "tools" array.
  EXPECT_EQ(
      answer(stateless("\"t\"", "tools/list")),
      std::string(R"({"id":"t","jsonrpc":"2.0","result":{)") + std::string(server_meta) +
          R"(,"cacheScope":"private","resultType":"complete","tools":[{"name":"vault_status"}],"ttlMs":3600000}})");
  // The same method and id without "_meta" take the legacy path, and the result holds nothing but
  // the array.
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":"t","method":"tools/list"})"),
            R"({"id":"t","jsonrpc":"2.0","result":{"tools":[{"name":"vault_status"}]}})");
}

TEST_F(McpStateless, DiscoveryIsTheSameWithAndWithoutMetadata) {
  // Both requests use the id 7, so the two answers can be compared as whole lines.
  const std::string legacy = answer(R"({"jsonrpc":"2.0","id":7,"method":"server/discover"})");
  EXPECT_EQ(legacy, answer(stateless("7", "server/discover")));
  // Must not be const: operator[] on a mutable object yields null for a missing member, so an
  // absent field fails its comparison below and does not end the test early.
  ordered_json result = ordered_json::parse(legacy)["result"];
  EXPECT_EQ(result["supportedVersions"].dump(), R"(["2026-07-28"])");
  EXPECT_EQ(result["capabilities"].dump(), R"({"tools":{}})");
  EXPECT_EQ(result["ttlMs"], 3600000);
  EXPECT_EQ(result["cacheScope"], "private");
  EXPECT_EQ(result["resultType"], "complete");
  EXPECT_EQ(result["_meta"].dump(), R"({"io.modelcontextprotocol/serverInfo":{"name":"orbalen","version":"1.12.4"}})");
  // The instructions are compared with those of "initialize" and not with a literal, so their
  // wording can change freely as long as both methods give the same text.
  const std::string initialize = answer(R"({"jsonrpc":"2.0","id":8,"method":"initialize"})");
  EXPECT_EQ(result["instructions"], ordered_json::parse(initialize)["result"]["instructions"]);
  // The server's identity sits under "_meta" in a discovery result, not in a top-level member, and
  // the tools have to be listed by a request of their own.
  EXPECT_FALSE(result.contains("tools"));
  EXPECT_FALSE(result.contains("serverInfo"));
}

TEST_F(McpStateless, ToolCallResultsAreFinishedOnlyWhenStateless) {
  // The scripted answer already has a "_meta" and a "resultType", to show what becomes of them. In
  // the stateless answer "trace" survives beside the added serverInfo and "partial" is overwritten
  // by "complete"; the legacy answer passes both through untouched.
  tools_.call_result = parsed(R"({"_meta":{"trace":"k"},"isError":false,"resultType":"partial"})");
  EXPECT_EQ(answer(stateless("1", "tools/call", "2026-07-28", R"(,"io.modelcontextprotocol/clientCapabilities":{})",
                             R"(,"name":"vault_status")")),
            R"({"id":1,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"orbalen",)"
            R"("version":"1.12.4"},"trace":"k"},"isError":false,"resultType":"complete"}})");
  // The dispatcher gets the whole params, "_meta" included.
  ASSERT_EQ(tools_.seen_params.size(), 1u);
  // The handler sees the request's metadata too, so it must tolerate a "_meta" key beside "name".
  EXPECT_NE(tools_.seen_params[0].find("\"_meta\""), std::string::npos);
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"vault_status"}})"),
            R"({"id":2,"jsonrpc":"2.0","result":{"_meta":{"trace":"k"},"isError":false,"resultType":"partial"}})");
}

struct FinishCase {
  const char* result;
  const char* finished;
};

TEST(McpFinish, FinishesObjectsAndLeavesOtherValuesAndMetas) {
  // The rules in order: an empty object gains both members; a "_meta" that is not an object is
  // kept as it stands, while "resultType" is still added; a serverInfo set by the tool is
  // replaced; and a result that is not an object, such as an array or a string, is left alone.
  const std::vector<FinishCase> cases = {
      {R"({})", R"({"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"orbalen","version":"1.12.4"}},)"
                R"("resultType":"complete"})"},
      {R"({"_meta":null})", R"({"_meta":null,"resultType":"complete"})"},
      {R"({"_meta":[1]})", R"({"_meta":[1],"resultType":"complete"})"},
      {R"({"_meta":{"io.modelcontextprotocol/serverInfo":1}})",
       R"({"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"orbalen","version":"1.12.4"}},)"
       R"("resultType":"complete"})"},
      {R"([1])", R"([1])"},
      {R"("text")", R"("text")"},
  };
  for (const FinishCase& c : cases) {
    // A fresh value for each case, because finish_stateless_result changes its argument in place.
    json::Value value = parsed(c.result);
    mcp::finish_stateless_result(value);
    EXPECT_EQ(json::write_value(value).view(), c.finished) << c.result;
  }
}

struct SameCase {
  const char* a;
  const char* b;
  bool same;
};

TEST(McpSubscriptionIds, IntegersAndFractionsAreDifferentIds) {
  // 5 and 5.0 are equal as numbers but differ as ids, because the written form of a number counts.
  // The same rule reaches into arrays and objects, so [5] and [5.0] differ too. An array that is
  // only the beginning of another is not the same, nor are an empty object and an empty array.
  const std::vector<SameCase> cases = {
      {"5", "5", true},
      {"5", "5.0", false},
      {"5", "\"5\"", false},
      {"5.0", "5.0", true},
      {"-5", "-5", true},
      {"-5", "5", false},
      {"null", "null", true},
      {"true", "true", true},
      {"[5]", "[5.0]", false},
      {"[5,1]", "[5,1]", true},
      {"[5]", "[5,1]", false},
      {"{\"a\":5}", "{\"a\":5}", true},
      {"{\"a\":5}", "{\"a\":5.0}", false},
      {"{\"a\":5}", "{\"b\":5}", false},
      {"{}", "[]", false},
  };
  for (const SameCase& c : cases) EXPECT_EQ(mcp::same_json(parsed(c.a), parsed(c.b)), c.same) << c.a << " " << c.b;
}

TEST(McpSubscriptionIds, TheListKeepsOrderAndNoIdTwice) {
  mcp::Subscriptions list;
  // Four adds leave three ids: the second 5 is a duplicate and is dropped, while 5.0 counts as
  // new.
  list.add(parsed("5"));
  list.add(parsed("\"a\""));
  list.add(parsed("5"));
  list.add(parsed("5.0"));
  ASSERT_EQ(list.ids().size(), 3u);
  // The string "5" matches neither the integer nor the fraction, so removing it changes nothing.
  list.remove(parsed("\"5\""));
  EXPECT_EQ(list.ids().size(), 3u);
  list.remove(parsed("5"));
  ASSERT_EQ(list.ids().size(), 2u);
  // Taking out the first id moves the others up without reordering them.
  EXPECT_EQ(json::write_value(list.ids()[0]).view(), "\"a\"");
  EXPECT_EQ(json::write_value(list.ids()[1]).view(), "5.0");
}

TEST_F(McpStateless, ListenIsAnsweredByAnAcknowledgementOnly) {
  const std::string listen_true =
      stateless("5", "subscriptions/listen", "2026-07-28", R"(,"io.modelcontextprotocol/clientCapabilities":{})",
                R"(,"notifications":{"toolsListChanged":true})");
  const std::string listen_false =
      stateless("6", "subscriptions/listen", "2026-07-28", R"(,"io.modelcontextprotocol/clientCapabilities":{})",
                R"(,"notifications":{"toolsListChanged":false})");
  // A value that is not a boolean is treated like false: the acknowledgement comes with an empty
  // "notifications" object and no error.
  const std::string listen_odd =
      stateless("7", "subscriptions/listen", "2026-07-28", R"(,"io.modelcontextprotocol/clientCapabilities":{})",
                R"(,"notifications":{"toolsListChanged":"yes"})");
  // A notification without an id, so no line answers it. Its requestId is the string "5", while
  // the subscription was opened under the number 5.
  const std::string cancel = R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"5"}})";
  // Five input lines give four output lines. The repeated id 5 is acknowledged a second time and
  // not refused, and none of the listen requests gets an ordinary result with an "id".
  Served served =
      serve(listen_true + "\n" + listen_true + "\n" + cancel + "\n" + listen_false + "\n" + listen_odd + "\n");
  ASSERT_TRUE(served.outcome);
  const std::string acknowledged = R"({"jsonrpc":"2.0","method":"notifications/subscriptions/acknowledged","params":)";
  EXPECT_EQ(served.lines,
            (std::vector<std::string>{
                acknowledged + R"({"_meta":{"io.modelcontextprotocol/subscriptionId":5},)"
                               R"("notifications":{"toolsListChanged":true}}})",
                acknowledged + R"({"_meta":{"io.modelcontextprotocol/subscriptionId":5},)"
                               R"("notifications":{"toolsListChanged":true}}})",
                acknowledged + R"({"_meta":{"io.modelcontextprotocol/subscriptionId":6},"notifications":{}}})",
                acknowledged + R"({"_meta":{"io.modelcontextprotocol/subscriptionId":7},"notifications":{}}})",
            }));
}

TEST_F(McpStateless, AFailedAcknowledgementEndsTheServer) {
  const auto in_path = dir_.path() / "in";
  std::ofstream(in_path, std::ios::binary)
      << stateless("5", "subscriptions/listen", "2026-07-28", R"(,"io.modelcontextprotocol/clientCapabilities":{})",
                   R"(,"notifications":{"toolsListChanged":true})")
      << "\n";
  int ends[2];
  // With the read end closed, the first write fails with EPIPE. Such a write also raises SIGPIPE,
  // so the test depends on that signal not having its default effect in this process, which would
  // end the whole test program.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  // Calls the server directly, since the fixture's serve() writes to a file and could not make the
  // write fail.
  auto outcome = mcp::serve(context_, tools_, {in, ends[1]});
  ::close(in);
  ::close(ends[1]);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "write stdout: Broken pipe");
}

struct HandOverCase {
  const char* value;
  bool legacy;
  const char* subs;
};

TEST(McpHandOver, ReadsTheVariableLeniently) {
  // "legacy" must be the boolean true: the string "true" and the number 1 both read as false.
  // "subs" must be an array, whose entries may be of mixed types and keep their order. Text that
  // is not a JSON object gives the empty state, with no error to handle.
  const std::vector<HandOverCase> cases = {
      {R"({"legacy":true,"subs":[5,"6",{"a":1}]})", true, R"([5,"6",{"a":1}])"},
      {R"({"legacy":"true","subs":{"a":1}})", false, "[]"},
      {R"({"legacy":1})", false, "[]"},
      {R"([true])", false, "[]"},
      {"not json", false, "[]"},
      {"", false, "[]"},
  };
  for (const HandOverCase& c : cases) {
    const mcp::HandOver state = mcp::read_hand_over(c.value);
    EXPECT_EQ(state.legacy, c.legacy) << c.value;
    // Wrapped into an array value so that the ids can be compared as one text, types included: 5
    // and "6" stay distinct.
    EXPECT_EQ(json::write_value(json::Value(json::Array(state.subs))).view(), c.subs) << c.value;
  }
}

// The server on a thread with its input held open, so that what it writes
// before reading can be seen while it waits for input.
class HeldInput {
 public:
  // The server reads in_[0] and writes out_[1]; the test keeps the other two ends.
  HeldInput() {
    EXPECT_EQ(::pipe2(in_, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out_, O_CLOEXEC), 0);
    // From here on the stream owns out_[0], so the destructor closes it with fclose and not a
    // second time by number.
    output_ = ::fdopen(out_[0], "r");
  }
  ~HeldInput() {
    // The order matters. The server returns at end of input, so joining with the input still open
    // would wait forever. The ends used by the thread are closed after the join, when it can no
    // longer touch them.
    close_input();
    if (thread_.joinable()) thread_.join();
    std::fclose(output_);
    ::close(out_[1]);
    ::close(in_[0]);
  }
  void start(cli::ipc::ClientContext& context, mcp::ToolBox& tools) {
    // The context and the tools are captured by reference and must outlive the thread. The two
    // descriptors are copied.
    thread_ = std::thread([&, in = in_[0], out = out_[1]] { outcome_ = mcp::serve(context, tools, {in, out}); });
  }
  std::string read_line() {
    char buffer[4096];
    // Blocks until a line arrives. This object holds out_[1] open as well, so waiting for a line
    // the server does not write never meets end of file. A line of more than 4095 bytes would come
    // back in pieces.
    if (std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  void close_input() {
    if (in_[1] >= 0) ::close(in_[1]);
    // The -1 marks the end as closed, so that the destructor after finish() does not close a
    // number that may by then belong to another file.
    in_[1] = -1;
  }
  std::expected<void, std::string> finish() {
    // Call it once and after start(): joining a thread that is not running throws.
    close_input();
    thread_.join();
    return outcome_;
  }

 private:
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::FILE* output_ = nullptr;
  std::thread thread_;
  // Written by the server thread and read after the join, which is what makes the access free of a
  // data race.
  std::expected<void, std::string> outcome_;
};

TEST_F(McpStateless, AHandOverIsAnnouncedBeforeAnyInputIsRead) {
  // Set before the server starts, because the variable is handled ahead of the first read.
  ScopedEnv hand_over("ORBALEN_MCP_REEXEC", R"({"legacy":true,"subs":[5,6]})");
  HeldInput server;
  server.start(context_, tools_);
  // The legacy flag gives one notification without params, and then each subscription gets its own
  // in list order. The three lines are read while the input is still open and empty, so the server
  // cannot have been waiting for a request.
  EXPECT_EQ(server.read_line(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
  EXPECT_EQ(server.read_line(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed",)"
                                R"("params":{"_meta":{"io.modelcontextprotocol/subscriptionId":5}}})");
  EXPECT_EQ(server.read_line(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed",)"
                                R"("params":{"_meta":{"io.modelcontextprotocol/subscriptionId":6}}})");
  EXPECT_TRUE(server.finish());
  // The server runs in this process, so its removal of the variable can be seen here.
  EXPECT_EQ(::getenv("ORBALEN_MCP_REEXEC"), nullptr);
}

TEST_F(McpStateless, AChildStartedByTheServerDoesNotSeeTheHandOver) {
  ScopedEnv hand_over("ORBALEN_MCP_REEXEC", R"({"legacy":false})");
  const auto seen = dir_.path() / "seen";
  tools_.on_call = [&] {
    // "${NAME-absent}" prints "absent" only when the variable is unset; an empty value would print
    // nothing. The path is passed as $0, so it needs no quoting inside the script.
    auto child = platform::process::launch_detached(
        "sh", {"-c", "printf '%s' \"${ORBALEN_MCP_REEXEC-absent}\" > \"$0\"", seen.string()});
    ASSERT_TRUE(child);
    int status = 0;
    // Without the wait, the file could be read before the shell has written it. A failed ASSERT
    // leaves only this hook, and the server goes on with the call.
    ASSERT_EQ(::waitpid(*child, &status, 0), *child);
  };
  Served served = serve(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x"}})"
                        "\n");
  ASSERT_TRUE(served.outcome);
  EXPECT_EQ(served.lines.size(), 1u);  // a false flag and no subscriptions announce nothing
  EXPECT_EQ(cli::testing::read_whole(seen), "absent");
}

TEST_F(McpStateless, AHandOverThatIsNotJsonAnnouncesNothing) {
  ScopedEnv hand_over("ORBALEN_MCP_REEXEC", "{legacy");
  Served served = serve(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                        "\n");
  ASSERT_TRUE(served.outcome);
  // The bad value costs nothing but the announcement: the request is answered as usual and the
  // variable is still removed.
  EXPECT_EQ(served.lines, (std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})"}));
  EXPECT_EQ(::getenv("ORBALEN_MCP_REEXEC"), nullptr);
}

TEST_F(McpStateless, AFailedAnnouncementEndsTheServer) {
  ScopedEnv hand_over("ORBALEN_MCP_REEXEC", R"({"legacy":true})");
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  // Standard input serves as a placeholder. The announcement fails before the first read, so the
  // test does not depend on what is connected there.
  auto outcome = mcp::serve(context_, tools_, {STDIN_FILENO, ends[1]});
  ::close(ends[1]);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "write stdout: Broken pipe");
}

}  // namespace mcp_stateless_test
