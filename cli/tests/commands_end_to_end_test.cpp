// The real `orbalen` against the real core and its socket server, through
// the test driver: a new vault at the client-minimum key cost.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/driver/fixture_items.hpp"

namespace commands_end_to_end_test {

using cli::testing::ProgramRun;

class CommandsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.send_line("correct horse battery staple");
    const std::string ready = driver_.read_line();
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  }
  ProgramRun orbalen(const std::vector<std::string>& arguments, const std::string& lang = "en",
                     const std::string& caller = "human", const std::string& input = {}) {
    auto env = cli::testing::clean_environment((dir_ / "config").string());
    env["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
    env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
    env["ORBALEN_LANG"] = lang;
    env["ORBALEN_CALLER"] = caller;
    env["ORBALEN_MCP_NO_WAKE"] = "1";
    return cli::testing::run_program(ORBALEN_BINARY_PATH, arguments, env, input);
  }

  base::testing::TempDir dir_{"orbalen-cmd-e2e"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  safecore::test::DriverProcess driver_;
};

TEST_F(CommandsEndToEnd, StatusFollowsTheLock) {
  auto run = orbalen({"status"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Running:  yes\nUnlocked: yes\nProtocol: v1\n");
  driver_.send_line("lock");
  ASSERT_EQ(driver_.read_line(), "locked");
  run = orbalen({"--json", "status"}, "zh");
  EXPECT_EQ(run.out, "{\"protocol_version\":1,\"running\":true,\"unlocked\":false}\n");
  run = orbalen({"status"}, "zh");
  EXPECT_EQ(run.out, "在运行:是\n已解锁:否\n协议版本:v1\n");
}

TEST_F(CommandsEndToEnd, GenerateIsAnsweredByTheCore) {
  auto run = orbalen({"generate", "-l", "24", "--no-symbols"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.size(), 25u) << "24 characters and the line end";
  for (char c : run.out.substr(0, 24)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
  run = orbalen({"generate", "--json"});
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["password"].get<std::string>().size(), 20u) << "the core's default length";
  EXPECT_GT(json["entropy_bits"].get<double>(), 0);
}

TEST_F(CommandsEndToEnd, AnEmptyVaultListsNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string lang;
    std::string caller;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"list"}, "en", "human", "(no items)\n"},
      {{"list"}, "zh", "agent", "(没有条目)\n"},
      {{"list", "--json"}, "en", "human", "[]\n"},
      {{"search", "mail"}, "en", "human", "(no items)\n"},
      {{"search", "mail", "--json"}, "zh", "agent", "[]\n"},
  };
  for (const auto& c : cases) {
    auto run = orbalen(c.arguments, c.lang, c.caller);
    EXPECT_EQ(run.status, 0) << c.arguments[0] << run.err;
    EXPECT_EQ(run.out, c.out) << c.arguments[0];
  }
}

TEST_F(CommandsEndToEnd, MissingItemsFailWithTheCodeSentence) {
  auto run = orbalen({"get", "nothing"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: Item not found\n");
  run = orbalen({"get", "nothing"}, "zh");
  EXPECT_EQ(run.err, "orbalen: 没找到这个条目\n");
  EXPECT_TRUE(run.out.empty());
}

TEST_F(CommandsEndToEnd, ProjectReadsAndReferencesAreAnsweredByTheCore) {
  auto run = orbalen({"project", "list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "(no projects)\n");
  run = orbalen({"read", "op://GitHub"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.err, "orbalen: expected op://item/field or op://vault/item/field\n");
  run = orbalen({"read", "project://shop/prod/KEY"}, "zh", "agent");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("没找到这个项目"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty());
}

// A terminal's project writes wait for the desktop user's confirmation: the
// driver approves the change of a variable and denies its removal.
TEST_F(CommandsEndToEnd, ProjectWritesFromATerminalWaitForTheDesktopAnswer) {
  driver_.seed();
  driver_.script("approve next");
  driver_.script("deny next");
  auto run = orbalen({"project", "set", "shop", "LOG_LEVEL", "--stage", "prod", "--value", "warn", "--plain"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = orbalen({"project", "unset", "shop", "LOG_LEVEL"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("declined"), std::string::npos) << run.err;
  run = orbalen({"read", "project://shop/prod/LOG_LEVEL"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "warn\n") << "the approved change stays, the denied one never ran";
  run = orbalen({"read", "project://shop/prod/DB_PASSWORD"});
  EXPECT_EQ(run.out, std::string(safecore::test::driver::shop_db_password) + "\n") << run.err;
  driver_.send_line("answered");
  EXPECT_TRUE(driver_.read_line().starts_with("confirm update approved: "));
  EXPECT_TRUE(driver_.read_line().starts_with("confirm update denied: "));
  EXPECT_EQ(driver_.read_line(), "end");
}

// The item writes end to end, each confirmed at the desktop: what `create`
// made is read back by reference, `edit` changes one field, `delete` moves
// the item to the trash, and a write the desktop user declines changes
// nothing.
TEST_F(CommandsEndToEnd, ItemWritesAreCarriedOutByTheCore) {
  driver_.seed();
  driver_.script("approve all");
  struct Step {
    std::vector<std::string> arguments;
    std::string lang;
    std::string input;
    std::string out;  // a pattern: ids are the core's
  };
  const std::vector<Step> steps = {
      {{"create", "Staging", "--username", "ops", "--password-stdin", "--url", "https://staging.example"},
       "en",
       "pw-staging-1\n",
       R"(Created: Staging \(\S+\)\n)"},
      {{"read", "op://Staging/password"}, "en", "", "pw-staging-1\n"},
      {{"edit", "Staging", "username", "ops2"}, "en", "", R"(Updated: Staging · username \(\S+\)\n)"},
      {{"edit", "Staging", "password"}, "zh", "pw-staging-2\n", R"(已更新:Staging · password \(\S+\)\n)"},
      {{"read", "op://Staging/username"}, "en", "", "ops2\n"},
      {{"read", "op://Staging/password"}, "en", "", "pw-staging-2\n"},
      {{"delete", "Staging"}, "zh", "", R"(已移入回收站:Staging \(\S+\)\n)"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.arguments[0] + " " + step.arguments[1]);
    const auto run = orbalen(step.arguments, step.lang, "human", step.input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(step.out))) << run.out;
  }
  auto gone = orbalen({"get", "Staging"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "orbalen: Item not found\n");

  auto created = orbalen({"create", "Build box", "--password", "pw-box", "--json"});
  ASSERT_EQ(created.status, 0) << created.err;
  const auto json = nlohmann::json::parse(created.out);
  EXPECT_EQ(json["title"], "Build box");
  EXPECT_FALSE(json["id"].get<std::string>().empty());
  auto deleted = orbalen({"delete", json["id"].get<std::string>(), "--json"});
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(nlohmann::json::parse(deleted.out)["id"], json["id"]);
}

TEST_F(CommandsEndToEnd, DeclinedItemWritesChangeNothing) {
  driver_.seed();
  driver_.script("deny all");
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"edit", "GitHub", "username", "someone-else"},
                                                                     {"delete", "GitHub"},
                                                                     {"create", "Mail copy", "--password", "x"}}) {
    SCOPED_TRACE(arguments[0]);
    const auto run = orbalen(arguments);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(run.err.empty());
  }
  auto kept = orbalen({"read", "op://GitHub/username"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, "octocat\n");
  EXPECT_EQ(orbalen({"get", "Mail copy"}).status, 1);
  driver_.send_line("answered");
  for (const char* action : {"edit", "delete", "create"}) {
    const std::string line = driver_.read_line();
    EXPECT_TRUE(line.starts_with(std::string("confirm ") + action + " denied: ")) << line;
  }
  EXPECT_EQ(driver_.read_line(), "end");
}

}  // namespace commands_end_to_end_test
