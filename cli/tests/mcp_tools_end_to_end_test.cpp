// The tools through the official MCP SDK client against the real core and
// its socket server (the test driver), on an empty vault and on the
// driver's fixture items, with the desktop user's answers scripted.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/driver/fixture_items.hpp"

namespace mcp_tools_end_to_end_test {

// One node for the suite, serving the SDK client's runs one after another:
// loading the SDK is most of what a run costs. Each run still starts its
// own `orbalen mcp`, client and schema checks, so the cases stay apart.
class SdkServer {
 public:
  // None when node is not on PATH.
  static std::unique_ptr<SdkServer> start() {
    const std::string node = cli::testing::find_on_path("node");
    if (node.empty()) return nullptr;
    return std::unique_ptr<SdkServer>(new SdkServer(node));
  }
  ~SdkServer() {
    if (input_ >= 0) ::close(input_);
    if (output_ != nullptr) std::fclose(output_);
    if (pid_ > 0) (void)::waitpid(pid_, nullptr, 0);
  }
  SdkServer(const SdkServer&) = delete;
  SdkServer& operator=(const SdkServer&) = delete;

  // The results by tool name; null when the SDK is not installed.
  nlohmann::json run(const std::map<std::string, std::string>& env, const nlohmann::json& calls) {
    if (missing_) return nullptr;
    const std::string request = nlohmann::json{{"env", env}, {"calls", calls}}.dump() + "\n";
    const bool sent = ::write(input_, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    char* line = nullptr;
    std::size_t room = 0;
    const ssize_t length = sent ? ::getline(&line, &room, output_) : -1;
    const std::string reply = length > 0 ? std::string(line, static_cast<std::size_t>(length)) : std::string();
    std::free(line);
    if (reply.empty()) {
      int status = 0;
      if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = 0;
      missing_ = true;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 77)
        ADD_FAILURE() << "the SDK client ended (status " << status << ")";
      return nullptr;
    }
    auto answer = nlohmann::json::parse(reply);
    if (answer.contains("failure")) {
      ADD_FAILURE() << answer["failure"].get<std::string>();
      return nlohmann::json::object();
    }
    return std::move(answer["results"]);
  }

 private:
  explicit SdkServer(const std::string& node) {
    const safecore::test::PipedChild child = safecore::test::spawn_piped(
        {node, ORBALEN_SOURCE_DIR "/cli/tests/mcp_sdk/tool_calls.mjs", ORBALEN_BINARY_PATH, "--serve"});
    pid_ = child.pid;
    input_ = child.input;
    output_ = ::fdopen(child.output, "r");
  }

  pid_t pid_ = 0;
  int input_ = -1;
  std::FILE* output_ = nullptr;
  bool missing_ = false;
};

class McpToolsEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sdk_ = SdkServer::start(); }
  static void TearDownTestSuite() { sdk_.reset(); }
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
    if (!sdk_) return nullptr;
    return sdk_->run(env, calls);
  }

  static inline std::unique_ptr<SdkServer> sdk_;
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

// An unknown kind is named with the kinds there are, not listed as an
// empty vault; a locked read with waking off never claims that a window
// was shown.
TEST_F(McpToolsEndToEnd, RefusalsSayWhatReallyHappened) {
  driver_.seed();
  nlohmann::json results = call_tools(nlohmann::json::parse(R"([["vault_list", {"kind": "logins"}]])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  EXPECT_EQ(results["vault_list"]["isError"], true);
  const std::string kinds = results["vault_list"]["text"];
  EXPECT_NE(kinds.find("logins"), std::string::npos) << kinds;
  EXPECT_NE(kinds.find("login, password, secure_note"), std::string::npos) << kinds;
  EXPECT_EQ(kinds.find("vault_request_access"), std::string::npos) << kinds;

  driver_.send_line("lock");
  ASSERT_EQ(driver_.read_line(), "locked");
  results = call_tools(nlohmann::json::parse(R"([["vault_get", {"item": "GitHub"}]])"));
  EXPECT_EQ(results["vault_get"]["isError"], true);
  const std::string locked = results["vault_get"]["text"];
  EXPECT_TRUE(locked.starts_with("vault_locked: The vault is locked, and no unlock window could be shown")) << locked;
  EXPECT_EQ(locked.find("was shown"), std::string::npos) << locked;
}

// A call the core cannot carry out for what the assistant passed is told
// what to change, never in the reader's or the core's own error forms.
TEST_F(McpToolsEndToEnd, AFaultyCallIsToldWhatToChange) {
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"([
    ["password_generate", {"no_lowercase": true, "no_uppercase": true, "no_digits": true, "no_symbols": true}],
    ["vault_create", {"title": "Note", "type": "secure_note", "body": {"notes": "x"}}]
  ])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  EXPECT_EQ(results["password_generate"]["isError"], true);
  EXPECT_EQ(results["password_generate"]["text"], "Keep at least one kind of character");
  EXPECT_EQ(results["vault_create"]["isError"], true);
  EXPECT_EQ(results["vault_create"]["text"], "Couldn't parse body: a secure_note body needs content");
}

// The tools that read and write projects and items the core serves in this
// build, each called with valid arguments on the seeded vault; the SDK and
// ajv have checked every structured result against the tool's schema.
TEST_F(McpToolsEndToEnd, EveryServedToolSucceedsOnTheSeededVault) {
  driver_.seed();
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"([
    ["vault_status", {}],
    ["vault_list", {"kind": "login"}],
    ["vault_search", {"query": "github"}],
    ["vault_get", {"item": "GitHub"}],
    ["vault_read_ref", {"reference": "op://GitHub/password"}],
    ["password_generate", {"length": 24}],
    ["project_list", {}],
    ["project_get", {"name": "shop", "stage": "prod"}],
    ["project_set_variable", {"name": "shop", "key": "APP_ENV", "literal": "production", "stage": "prod"}],
    ["project_set_environment", {"name": "shop", "stage": "qa", "base_url": "https://qa.shop.example"}],
    ["project_link_item", {"name": "shop", "stage": "prod", "item": "GitHub", "label": "deploy"}],
    ["project_unlink_item", {"name": "shop", "stage": "prod", "item": "GitHub"}],
    ["project_remove_variable", {"name": "shop", "key": "APP_ENV"}],
    ["project_get", {"name": "shop", "stage": "prod"}]
  ])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  for (const auto& [name, result] : results.items())
    EXPECT_EQ(result["isError"], false) << name << ": " << result["text"];
  EXPECT_EQ(results["vault_status"]["structured"]["unlocked"], true);
  const std::string listed = results["vault_list"]["structured"].dump();
  EXPECT_NE(listed.find("GitHub"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Shop DB"), std::string::npos) << "only logins: " << listed;
  EXPECT_NE(results["vault_search"]["structured"].dump().find("GitHub"), std::string::npos);
  const std::string got = results["vault_get"]["structured"].dump();
  EXPECT_NE(got.find("octocat"), std::string::npos) << got;
  EXPECT_NE(got.find(safecore::test::driver::github_password), std::string::npos) << "values shown: " << got;
  EXPECT_EQ(results["vault_read_ref"]["text"], safecore::test::driver::github_password);
  EXPECT_EQ(results["password_generate"]["text"].get<std::string>().size(), 24u);
  EXPECT_NE(results["project_list"]["structured"].dump().find("shop"), std::string::npos);
  const std::string prod = results["project_get"]["structured"].dump();
  EXPECT_NE(prod.find("DB_PASSWORD"), std::string::npos) << prod;
  EXPECT_NE(prod.find("Shop DB"), std::string::npos) << "the linked item: " << prod;
  EXPECT_EQ(results["project_set_variable"]["structured"]["action"], "created");
  EXPECT_EQ(results["project_remove_variable"]["structured"]["action"], "updated");
  EXPECT_EQ(results["project_get#2"]["structured"].dump().find("APP_ENV"), std::string::npos)
      << "removed again: " << results["project_get#2"]["structured"].dump();
  EXPECT_TRUE(driver_.answered().empty()) << "AI project writes and reads of open items ask nobody";
}

// With field, only that field and what names the item come back: the SDK
// has checked the result against the tool's schema.
// A project made by vault_create with a value of the empty stage the tool
// describes as shared: every environment reads it, and a variable without a
// value for the environment is named with what is missing.
TEST_F(McpToolsEndToEnd, AnEmptyStageInACreatedProjectIsSharedByAllEnvironments) {
  driver_.script("approve all");
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"([
    ["vault_create", {"title": "billing", "type": "project", "body": {
      "environments": [{"stage": "prod"}, {"stage": "dev"}],
      "variables": [
        {"key": "DB_PASSWORD", "secret": true,
         "values": [{"stage": "", "value": {"kind": "literal", "value": "shared-pass-61d2"}}]},
        {"key": "API_KEY", "values": [{"stage": "dev", "value": {"kind": "literal", "value": "dev-key"}}]}]}}],
    ["vault_read_ref", {"reference": "project://billing/prod/DB_PASSWORD"}]
  ])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  EXPECT_EQ(results["vault_create"]["isError"], false) << results["vault_create"]["text"];
  EXPECT_EQ(results["vault_read_ref"]["text"], "shared-pass-61d2");
  auto env = cli::testing::clean_environment((dir_ / "config").string());
  env["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
  env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
  env["ORBALEN_LANG"] = "en";
  env["ORBALEN_CALLER"] = "human";
  auto run = cli::testing::run_program(ORBALEN_BINARY_PATH, {"read", "project://billing/dev/DB_PASSWORD"}, env);
  EXPECT_EQ(run.out, "shared-pass-61d2\n") << run.err;
  run = cli::testing::run_program(ORBALEN_BINARY_PATH, {"read", "project://billing/prod/API_KEY"}, env);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: API_KEY has no value for this environment, nor one shared by all environments\n");
}

TEST_F(McpToolsEndToEnd, GetWithAFieldReturnsThatFieldAlone) {
  driver_.seed();
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"([
    ["vault_get", {"item": "GitHub", "field": "username"}]
  ])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  const nlohmann::json& got = results["vault_get"];
  ASSERT_EQ(got["isError"], false) << got["text"];
  EXPECT_EQ(got["structured"]["selected_field"], "username");
  EXPECT_EQ(got["structured"]["selected_field_value"], "octocat");
  EXPECT_EQ(got["structured"]["title"], "GitHub");
  const std::string all = got.dump();
  EXPECT_EQ(all.find(safecore::test::driver::github_password), std::string::npos) << "no password: " << all;
  for (const char* member : {"password", "username", "totp_seed", "notes", "body", "custom_fields"})
    EXPECT_FALSE(got["structured"].contains(member)) << member;
}

// "Mail" and "Bank" are closed to AI clients: the access requests wait for
// the desktop user, whom the driver scripts to approve the first and deny
// the second.
TEST_F(McpToolsEndToEnd, AccessRequestsWaitForTheDesktopAnswer) {
  driver_.seed();
  driver_.script("approve next");
  driver_.script("deny next");
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"([
    ["vault_request_access", {"needs": [{"name": "Mail"}], "reason": "send the weekly report"}],
    ["vault_request_access", {"needs": [{"name": "Bank"}], "reason": "check the balance"}],
    ["vault_get", {"item": "Mail"}]
  ])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  const auto& granted = results["vault_request_access"];
  EXPECT_EQ(granted["isError"], false) << granted["text"];
  EXPECT_EQ(granted["structured"]["status"], "granted") << granted.dump();
  const auto& denied = results["vault_request_access#2"];
  EXPECT_EQ(denied["isError"], false) << denied["text"];
  EXPECT_EQ(denied["structured"]["status"], "denied") << denied.dump();
  const auto lines = driver_.answered();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ai_request open approved: Mail");
  EXPECT_EQ(lines[1], "ai_request open denied: Bank");
  // What the grant opened, for the rest of this unlock.
  const auto& read = results["vault_get"];
  EXPECT_EQ(read["isError"], false) << read["text"];
  EXPECT_NE(read["structured"].dump().find("mail@example.com"), std::string::npos) << read.dump();
}

// `orbalen mcp` on pipes, written and read a JSON-RPC line at a time, as
// an AI client drives it.
class McpLines {
 public:
  McpLines() {
    const safecore::test::PipedChild child = safecore::test::spawn_piped({ORBALEN_BINARY_PATH, "mcp"});
    pid_ = child.pid;
    input_ = child.input;
    output_ = child.output;
  }
  ~McpLines() {
    end_input();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  McpLines(const McpLines&) = delete;
  McpLines& operator=(const McpLines&) = delete;

  void send(const nlohmann::json& message) {
    const std::string line = message.dump() + "\n";
    EXPECT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  void end_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // As a client that died: both pipes closed.
  void hang_up() {
    end_input();
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }
  // The next message within `within`; null when none came (or the output ended).
  nlohmann::json next(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      if (const auto end = buffered_.find('\n'); end != std::string::npos) {
        const std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return nlohmann::json::parse(line);
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      pollfd readable{output_, POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(left.count())) != 1) return nullptr;
      char chunk[4096];
      const ssize_t got = ::read(output_, chunk, sizeof chunk);
      if (got <= 0) return nullptr;
      buffered_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // Whether the program ended within `within`.
  bool exited_within(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::string buffered_;
};

// An assistant that gives up on an access request the user has not
// answered: the session ends that wait at once, never answers the
// cancelled call, and answers the next request; an assistant that goes
// away (both pipes closed) while a call waits ends the session.
TEST_F(McpToolsEndToEnd, ACancelledAccessRequestEndsItsWaitAndTheNextRequestIsAnswered) {
  driver_.seed();  // nothing scripted: the request waits for the user
  base::testing::ScopedEnv lang("ORBALEN_LANG", "en");
  base::testing::ScopedEnv no_wake("ORBALEN_MCP_NO_WAKE", "1");
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "input ended");
    McpLines mcp;
    mcp.send({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params",
               {{"protocolVersion", "2025-06-18"},
                {"capabilities", nlohmann::json::object()},
                {"clientInfo", {{"name", "test-agent"}, {"version", "1"}}}}}});
    const auto initialized = mcp.next(std::chrono::seconds(30));
    ASSERT_EQ(initialized.value("id", 0), 1) << initialized.dump();
    mcp.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    const auto before = driver_.requests_read();
    mcp.send(
        nlohmann::json::parse(R"({"jsonrpc":"2.0","id":2,"method":"tools/call",)"
                              R"("params":{"name":"vault_request_access","arguments":{"needs":[{"name":"Mail"}]}}})"));
    // The request reached the core, which waits for the user.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (driver_.requests_read() == before && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(driver_.requests_read(), before);
    if (!cancel) {
      mcp.hang_up();
      EXPECT_TRUE(mcp.exited_within(std::chrono::seconds(10))) << "still waiting for a client that is gone";
      continue;
    }
    mcp.send({{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 2}}}});
    mcp.send({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "ping"}});
    // Well before the core's own wait (45 s for this client) ends.
    const auto answered = mcp.next(std::chrono::seconds(10));
    ASSERT_FALSE(answered.is_null()) << "the session still waits for the cancelled call";
    EXPECT_EQ(answered.value("id", 0), 3) << answered.dump();
    mcp.end_input();
    EXPECT_TRUE(mcp.next(std::chrono::seconds(5)).is_null()) << "the cancelled call is never answered";
  }
  EXPECT_TRUE(driver_.answered().empty());
}

// The item writes, the project capture and the website fill succeed within
// their schemas (the SDK and ajv check each result). A device fill needs adb
// and a device, which a test machine lacks: it must say so, never answer a
// malformed result.
TEST_F(McpToolsEndToEnd, WriteAndFillToolsAnswerWithinTheirSchemas) {
  driver_.seed();
  driver_.script("approve all");
  const nlohmann::json results = call_tools(nlohmann::json::parse(R"j([
    ["fill_login", {"item": "GitHub", "open": false}],
    ["fill_app", {"item": "GitHub", "field": "password"}],
    ["vault_create", {"title": "Staging DB", "type": "database", "body": {"host": "db.staging.example"}}],
    ["vault_edit", {"item": "GitHub", "field": "notes", "value": "rotated"}],
    ["vault_delete", {"item": "Deploy token"}],
    ["project_capture", {"name": "shop", "stage": "staging", "title": "Cache (staging)", "type": "database",
                         "body": {"host": "cache.staging.example"}, "label": "cache"}],
    ["project_get", {"name": "shop", "stage": "staging"}]
  ])j"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  ASSERT_EQ(results.size(), 7u);
  for (const char* name : {"fill_login", "vault_create", "vault_edit", "vault_delete", "project_capture"})
    EXPECT_EQ(results[name]["isError"], false) << name << ": " << results[name]["text"];
  const std::string device_fill = results["fill_app"]["text"];
  if (results["fill_app"]["isError"] == true) {
    EXPECT_NE(device_fill.find("adb (Android SDK platform-tools) wasn't found"), std::string::npos) << device_fill;
  }
  // The capture is created in the core and linked to the environment.
  const auto& captured = results["project_capture"]["structured"];
  EXPECT_EQ(captured["action"], "created") << captured.dump();
  EXPECT_EQ(captured["address"], "shop/staging/cache");
  EXPECT_EQ(captured["stage"], "staging");
  bool found = false;
  for (const auto& link : results["project_get"]["structured"]["links"])
    found = found || (link["item_id"] == captured["id"] && link["label"] == "cache" &&
                      link["title"] == "Cache (staging)" && link["kind"] == "database");
  EXPECT_TRUE(found) << results["project_get"].dump();
}

// A listing of a large vault comes a bounded page at a time, with the whole
// number, a cursor that reads the rest in order and a hint to narrow it; a
// cursor from before the vault changed, or none this tool gave, is refused.
TEST_F(McpToolsEndToEnd, ListingsComeInBoundedPagesWithACursor) {
  driver_.send_line("seed open 130");
  ASSERT_EQ(driver_.read_line(), "seeded open");
  nlohmann::json results = call_tools(nlohmann::json::parse(R"([
    ["vault_list", {}], ["vault_search", {"query": "login", "limit": 100}],
    ["vault_list", {"limit": 101}], ["vault_list", {"cursor": "not one"}]
  ])"));
  if (results.is_null()) GTEST_SKIP() << "node or the MCP SDK is not installed (scripts/setup)";
  const nlohmann::json first = results["vault_list"]["structured"];
  ASSERT_EQ(results["vault_list"]["isError"], false) << results["vault_list"]["text"];
  EXPECT_EQ(first["count"], 50);
  EXPECT_EQ(first["items"].size(), 50u);
  EXPECT_EQ(first["total"], 130);
  EXPECT_TRUE(first["hint"].get<std::string>().starts_with("Showing 50 of 130 items.")) << first["hint"];
  const nlohmann::json& found = results["vault_search"]["structured"];
  EXPECT_EQ(found["count"], 100);
  EXPECT_EQ(found["total"], 130);
  EXPECT_TRUE(found["hint"].get<std::string>().starts_with("Showing 100 of 130 matches.")) << found["hint"];
  EXPECT_EQ(results["vault_list#2"]["isError"], true);
  EXPECT_EQ(results["vault_list#3"]["isError"], true);
  EXPECT_TRUE(results["vault_list#3"]["text"].get<std::string>().starts_with("This cursor isn't a next_cursor"))
      << results["vault_list#3"]["text"];

  // The rest through the cursors: every item once, the last page without a cursor or hint.
  std::set<std::string> seen;
  for (const auto& item : first["items"]) seen.insert(item["id"].get<std::string>());
  std::string cursor = first["next_cursor"];
  for (int page = 0; page < 3 && !cursor.empty(); ++page) {
    nlohmann::json calls = nlohmann::json::array();
    calls.push_back({"vault_list", {{"cursor", cursor}, {"limit", 60}}});
    results = call_tools(calls);
    const nlohmann::json& next = results["vault_list"]["structured"];
    ASSERT_EQ(results["vault_list"]["isError"], false) << results["vault_list"]["text"];
    EXPECT_EQ(next["total"], 130);
    for (const auto& item : next["items"]) EXPECT_TRUE(seen.insert(item["id"].get<std::string>()).second);
    cursor = next.value("next_cursor", "");
    EXPECT_EQ(next.contains("hint"), !cursor.empty());
  }
  EXPECT_TRUE(cursor.empty());
  EXPECT_EQ(seen.size(), 130u);

  const std::string kept = first["next_cursor"];
  driver_.send_line("seed open 1");
  ASSERT_EQ(driver_.read_line(), "seeded open");
  nlohmann::json stale = nlohmann::json::array();
  stale.push_back({"vault_list", {{"cursor", kept}}});
  results = call_tools(stale);
  EXPECT_EQ(results["vault_list"]["isError"], true);
  EXPECT_TRUE(results["vault_list"]["text"].get<std::string>().starts_with("The vault changed since this cursor"))
      << results["vault_list"]["text"];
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
