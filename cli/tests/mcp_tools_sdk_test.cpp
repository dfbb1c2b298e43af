// The official MCP SDK client calls each of the 20 tools of the built
// `orbalen mcp` against the scripted core; every structured result must pass
// the tool's output schema (checked by the SDK itself and by ajv).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/tests/client_fixture.hpp"
#include "cli/tests/program_run.hpp"
#include "platform/tests/fake_core.hpp"

namespace mcp_tools_sdk_test {

namespace fake = cli::testing;

// One item shared by the list and access replies. Its null username and empty arrays make the
// output schemas accept those shapes too.
constexpr std::string_view summary =
    R"({"id":"gh","title":"GitHub","kind":"login","username":null,"urls":[],"updated_at":1,"tags":[],"ai_readable":true})";
// Shared by the set-variable, link and unlink replies. It carries both an action and an address,
// and the tool's text is built from these: "updated: shop/prod/APP_ENV".
constexpr std::string_view write = R"({"id":"gh","title":"GitHub","action":"updated","address":"shop/prod/APP_ENV"})";

// Picks a canned reply by the request's type alone; the arguments are not looked at. It keeps no
// state, so the tools may call in whatever order they like.
platform::testing::Answer scripted_reply(std::string_view request) {
  const std::string type = platform::testing::request_type(request);
  // The replies deliberately differ in shape: some leave out the action, one has an empty warning,
  // others hold null titles or a zero port. The checks on the results below depend on these exact
  // values, so change both together.
  const std::map<std::string, std::string> replies = {
      {"get_status", R"({"running":true,"unlocked":true,"protocol_version":1})"},
      {"cli_list", R"({"items":[)" + std::string(summary) + R"(],"count":1})"},
      {"cli_search", R"({"items":[],"count":0})"},
      {"ai_request_access",
       R"({"status":"granted","request_id":"r1","items":[)" + std::string(summary) +
           R"(],"needs":[{"query":"GitHub","status":"granted","item_ids":["gh"]}],"hint":"use it"})"},
      {"cli_get",
       R"({"id":"gh","title":"GitHub","kind":"login","username":"ci","password":"pw","urls":[],"tags":[],)"
       R"("ai_readable":true,"ai_use_only":false,"body":null,"custom_fields":[{"label":"pin","type":"password","value":"1"}]})"},
      {"ai_fill_login", R"({"item_id":"gh","title":"GitHub","url":"https://github.com","queued":true,"note":"ok"})"},
      {"ai_fill_app",
       R"({"item_id":"gh","title":"GitHub","device":"emulator-5554","model":"Pixel","app":"com.github","field":"password","filled":true,"note":"ok"})"},
      {"cli_resolve_ref", R"({"value":"s3cret"})"},
      {"cli_generate", R"({"password":"abc","entropy_bits":61.5})"},
      {"cli_create", R"({"id":"gh","title":"GitHub","warning":""})"},
      {"cli_update", R"({"id":"gh","title":"GitHub"})"},
      {"cli_delete", R"({"id":"gh","title":"GitHub"})"},
      {"project_list",
       R"({"items":[{"id":"p","title":"shop","repo":null,"version":3,"ai_readable":true,"stages":[{"stage":"prod","protected":false,"keys":["K"]}]}],"count":1})"},
      {"project_get",
       R"({"project_id":"p","project":"shop","stage":"prod","protected":false,"repo":"r","variables":[{"key":"K","secret":true,"also_set_in":[]}],)"
       R"("links":[{"item_id":"gh","label":"deploy","title":null,"port":0}]})"},
      {"project_set_var", std::string(write)},
      {"project_set_env", R"({"id":"p","title":"shop"})"},
      {"project_capture",
       R"j({"id":"db","title":"DB (prod)","action":"needs_decision","hint":"wait","retry_after_seconds":30})j"},
      {"project_link", std::string(write)},
      {"project_unlink", std::string(write)},
      {"project_remove_var", R"({"id":"p","title":"shop","action":"updated"})"},
  };
  const auto found = replies.find(type);
  // An unknown type gets an error that names it, so a tool sending a new kind of request shows up
  // as a failed call and not as a hang.
  return found == replies.end() ? platform::testing::reply_error("unexpected " + type)
                                : platform::testing::reply_data(found->second);
}

class McpToolsSdk : public fake::ClientFixture {};

TEST_F(McpToolsSdk, EveryToolAnswersWithinItsSchema) {
  const std::string node = fake::find_on_path("node");
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  platform::testing::FakeCore core;
  core.set_script(scripted_reply);
  // Starts from a cleaned environment, so settings of the machine running the test don't leak into
  // the program. The language is pinned because the texts are compared word for word.
  std::map<std::string, std::string> environment = fake::clean_environment((dir_ / "config").string());
  environment["XDG_RUNTIME_DIR"] = dir_.path().string();
  environment["ORBALEN_LANG"] = "en";
  environment["ORBALEN_MCP_NO_WAKE"] = "1";
  // The script's path is joined by literal concatenation, so ORBALEN_SOURCE_DIR must be a string
  // literal. No list of calls is passed here, unlike in call_tools.
  const fake::ProgramRun run = fake::run_program(
      node, {ORBALEN_SOURCE_DIR "/cli/tests/mcp_sdk/tool_calls.mjs", ORBALEN_BINARY_PATH}, environment);
  // Exit status 77 means the SDK is missing. It has to be tested before the assertion on 0, or a
  // machine without the SDK would fail instead of skipping.
  if (run.status == 77) GTEST_SKIP() << "MCP SDK not installed (scripts/setup)";
  ASSERT_EQ(run.status, 0) << run.err;
  // The results are the last line of output. The search starts at size - 2 to step over the final
  // newline: in "log\n{}\n", 7 characters long, it starts at 5, finds the newline at 3, and the
  // text from 4 on is parsed. With no earlier newline the whole output is taken.
  const auto last = run.out.find_last_of('\n', run.out.size() - 2);
  const nlohmann::json results = nlohmann::json::parse(run.out.substr(last == std::string::npos ? 0 : last + 1));
  ASSERT_EQ(results.size(), 20u);
  EXPECT_EQ(results["vault_read_ref"]["text"], "s3cret");
  EXPECT_EQ(results["password_generate"]["structured"]["entropy_bits"], 61.5);
  EXPECT_EQ(results["password_generate"]["text"], "abc");
  EXPECT_EQ(results["vault_get"]["structured"]["body"], nullptr);
  // The scripted warning is empty but present, so the note line appears with nothing after it; a
  // reply without a warning has no such line.
  EXPECT_EQ(results["vault_create"]["text"], "created (ai-readable): GitHub (gh)\nNote: ");
  EXPECT_EQ(results["fill_login"]["text"],
            "The user approved; \"GitHub\" (https://github.com) is queued for filling. ok");
  EXPECT_EQ(results["fill_app"]["text"], "\"GitHub\": ok");
  EXPECT_EQ(results["project_set_variable"]["text"], "updated: shop/prod/APP_ENV");
  EXPECT_EQ(results["project_capture"]["text"], "needs_decision: DB (prod)\nwait");
  // The scripted link has no kind, and it comes back as an explicit null; the port of 0 is kept
  // and not treated as unset.
  EXPECT_EQ(results["project_get"]["structured"]["links"][0],
            nlohmann::json::parse(R"({"item_id":"gh","kind":null,"label":"deploy","port":0,"title":null})"));
  // The core's reply does hold a repo, so this shows that the tool drops it. contains is used
  // because indexing a missing key would insert it.
  EXPECT_FALSE(results["project_get"]["structured"].contains("repo"));
  EXPECT_EQ(results["project_list"]["structured"]["items"][0]["version"], 3);
  EXPECT_TRUE(results["vault_search"]["structured"]["hint"].get<std::string>().starts_with("Nothing found."));
  EXPECT_EQ(results["vault_status"]["structured"]["unlocked"], true);
  // Twenty tools gave twenty requests, so no tool asked the core twice or answered without asking
  // it.
  EXPECT_EQ(core.request_types().size(), 20u);
}

// The results by tool name of the SDK client's calls, with whatever serves
// the endpoint now.
nlohmann::json call_tools(const std::filesystem::path& dir, const nlohmann::json& calls) {
  std::map<std::string, std::string> environment = fake::clean_environment((dir / "config").string());
  environment["XDG_RUNTIME_DIR"] = dir.string();
  environment["ORBALEN_LANG"] = "en";
  environment["ORBALEN_MCP_NO_WAKE"] = "1";
  // The path of node is not checked here; the caller must have made sure that it is installed.
  const fake::ProgramRun run = fake::run_program(
      fake::find_on_path("node"),
      {ORBALEN_SOURCE_DIR "/cli/tests/mcp_sdk/tool_calls.mjs", ORBALEN_BINARY_PATH, calls.dump()}, environment);
  // GTEST_SKIP can't be used in a function that returns a value, so a missing SDK is reported as a
  // JSON null, which the caller must test for before reading results.
  if (run.status == 77) return nullptr;
  // For the same reason this is EXPECT and not ASSERT: the parse below still runs after a failure.
  EXPECT_EQ(run.status, 0) << run.err;
  const auto last = run.out.find_last_of('\n', run.out.size() - 2);
  return nlohmann::json::parse(run.out.substr(last == std::string::npos ? 0 : last + 1));
}

// Only a socket this program could not reach is "not running": a core that
// answers with a text of the same words (its own relay could not connect)
// is running, and its text is passed on.
TEST_F(McpToolsSdk, OnlyAnUnreachableSocketIsNotRunning) {
  if (fake::find_on_path("node").empty()) GTEST_SKIP() << "node is not installed";
  const std::string relay_en = "Can't connect to Orbalen (/run/relay.sock): Connection refused";
  const std::string relay_zh = "连不上 Orbalen(/run/relay.sock):Connection refused";
  const auto calls = nlohmann::json::parse(R"([["vault_search", {"query": "gh"}], ["vault_get", {"item": "gh"}]])");
  // Declared outside the block so that the results outlive the fake core, whose lifetime the block
  // limits.
  nlohmann::json results;
  {
    platform::testing::FakeCore core;
    // The script holds references to the two relay texts; they are declared before the core and so
    // outlive it.
    core.set_script([&](std::string_view request) {
      const std::string type = platform::testing::request_type(request);
      if (type == "cli_search") return platform::testing::reply_error(relay_en);
      if (type == "cli_get") return platform::testing::reply_error(relay_zh);
      return scripted_reply(request);
    });
    results = call_tools(dir_.path(), calls);
    if (results.is_null()) GTEST_SKIP() << "MCP SDK not installed (scripts/setup)";
  }
  // Both texts must arrive word for word, in either language, though the program itself runs in
  // English: a match on the wording would turn one of them into the not_running message.
  EXPECT_EQ(results["vault_search"]["isError"], true);
  EXPECT_EQ(results["vault_search"]["text"], relay_en);
  EXPECT_EQ(results["vault_get"]["isError"], true);
  EXPECT_EQ(results["vault_get"]["text"], relay_zh);

  // The fake core is gone by now, so the same calls find nobody at the endpoint and must give the
  // program's own message.
  results = call_tools(dir_.path(), calls);
  for (const char* tool : {"vault_search", "vault_get"}) {
    EXPECT_EQ(results[tool]["isError"], true) << tool;
    EXPECT_EQ(results[tool]["text"],
              "not_running: The Orbalen desktop app isn't running. Ask the user to open and unlock Orbalen, then retry "
              "this call")
        << tool;
  }
}

}  // namespace mcp_tools_sdk_test
