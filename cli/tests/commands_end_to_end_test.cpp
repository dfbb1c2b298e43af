// The real `orbalen` against the real core and its socket server, through
// the test driver: a new vault at the client-minimum key cost.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/ipc/transport.hpp"
#include "cli/tests/program_run.hpp"
#include "platform/ipc_endpoint.hpp"
#include "safecore/tests/crowding_process.hpp"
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
  std::map<std::string, std::string> environment(const std::string& lang, const std::string& caller) const {
    auto env = cli::testing::clean_environment((dir_ / "config").string());
    env["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
    env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
    env["ORBALEN_LANG"] = lang;
    env["ORBALEN_CALLER"] = caller;
    env["ORBALEN_MCP_NO_WAKE"] = "1";
    return env;
  }
  ProgramRun orbalen(const std::vector<std::string>& arguments, const std::string& lang = "en",
                     const std::string& caller = "human", const std::string& input = {}) {
    return cli::testing::run_program(ORBALEN_BINARY_PATH, arguments, environment(lang, caller), input);
  }
  // In a session of its own, so without a controlling terminal, as a script
  // started by a service runs, whatever terminal the tests run in.
  ProgramRun orbalen_without_terminal(std::vector<std::string> arguments, const std::string& input = {}) {
    arguments.insert(arguments.begin(), {"-w", ORBALEN_BINARY_PATH});
    return cli::testing::run_program(cli::testing::find_on_path("setsid"), arguments, environment("en", "human"),
                                     input);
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
  EXPECT_EQ(run.status, 4) << "locked has its own exit status";
  run = orbalen({"status"}, "zh");
  EXPECT_EQ(run.out, "在运行:是\n已解锁:否\n协议版本:v1\n");
  EXPECT_EQ(run.status, 4);
  run = orbalen({"man"});
  EXPECT_NE(run.out.find(".SH \"EXIT STATUS\"\n"), std::string::npos);
  std::string page = run.out;
  std::replace(page.begin(), page.end(), '\n', ' ');
  EXPECT_NE(page.find("4 status found Orbalen locked"), std::string::npos) << "the page wraps lines";
}

// Eight other processes of the user, connecting in a tight loop and never
// sending or holding all they may after one request, keep no answer from
// the user.
TEST_F(CommandsEndToEnd, StatusIsAnsweredWhileOtherProcessesCrowdTheSocket) {
  const auto where = platform::ipc_endpoint::current_endpoint();
  ASSERT_TRUE(where);
  std::ifstream token_file(where->token);
  const std::string token((std::istreambuf_iterator<char>(token_file)), std::istreambuf_iterator<char>());
  const std::string request = R"({"token":")" + token + R"(","id":"cli","type":"get_status"})";
  for (const std::string mode : {"churn", "hold"}) {
    SCOPED_TRACE(mode);
    std::vector<std::unique_ptr<safecore::test::CrowdingProcess>> crowd;
    for (int i = 0; i < 8; ++i)
      crowd.push_back(
          std::make_unique<safecore::test::CrowdingProcess>(where->socket, mode, mode == "churn" ? 64 : 16, request));
    for (auto& process : crowd) ASSERT_EQ(process->ready(), "ready");
    for (int i = 0; i < 5; ++i) {
      auto run = orbalen({"status"});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "Running:  yes\nUnlocked: yes\nProtocol: v1\n");
    }
  }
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

TEST_F(CommandsEndToEnd, MissingItemsFailWithTheCoreSentence) {
  auto run = orbalen({"get", "nothing"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: no item matches\n");
  run = orbalen({"get", "nothing"}, "zh");
  EXPECT_EQ(run.err, "orbalen: 没有匹配的条目\n");
  EXPECT_TRUE(run.out.empty());
}

// A selector that matches nothing is answered as no match at any length the
// socket takes (a 900 KiB one comes through inject's template, as no argument
// can be that long), by title or by an id no vault holds; an AI client gets
// its own not-found text.
TEST_F(CommandsEndToEnd, ASelectorThatMatchesNothingIsNoMatchAtAnyLength) {
  driver_.seed();
  cli::ipc::ClientContext context{cli::ipc::Lang::en};
  const std::string absent_id = "0190c3a1-0000-7000-8000-000000000001";
  for (const std::string& name : {std::string("Nothing"), std::string(900 << 10, 'x'), absent_id}) {
    SCOPED_TRACE(name.size());
    const cli::ipc::CliRequest asks[] = {
        cli::ipc::CliGet{name, std::string("password")},
        cli::ipc::CliResolveRef{base::SecretString("op://" + name + "/password")},
    };
    for (const auto& ask : asks) {
      for (const char* source : {"cli", "mcp"}) {
        auto reply = cli::ipc::exchange(context, cli::ipc::endpoint_label(), ask, source);
        ASSERT_TRUE(reply) << reply.error();
        const auto error = nlohmann::json::parse(reply->view())["error"].get<std::string>();
        if (std::string_view(source) == "cli")
          EXPECT_EQ(error, "not_found: no item matches");
        else
          EXPECT_TRUE(error.starts_with("not_found: No such item, or it isn't open to you")) << error;
      }
    }
    auto run = orbalen({"inject"}, "en", "human", "A={{ op://" + name + "/password }}\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orbalen: Couldn't fill in op://" + name + "/password: no item matches\n");
  }
  for (const std::string& name : {std::string("Nothing"), absent_id}) {
    auto run = orbalen({"read", "op://" + name + "/password"}, "zh");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orbalen: 没有匹配的条目\n");
  }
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

// `project open` asks the desktop user, then the environment stays open to
// AI clients until its time is up or the vault locks.
TEST_F(CommandsEndToEnd, ProjectOpenGrantsTheEnvironmentUntilTheLock) {
  driver_.seed();
  driver_.script("approve next");
  const auto granted_until = [&](const std::string& stage) {
    const auto run = orbalen({"project", "list", "--json"}, "en", "agent");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& project : nlohmann::json::parse(run.out))
      if (project["title"] == "shop")
        for (const auto& listed : project["stages"])
          if (listed["stage"] == stage) return listed["granted_until"];
    ADD_FAILURE() << "no shop " << stage << " in " << run.out;
    return nlohmann::json();
  };
  EXPECT_TRUE(granted_until("prod").is_null());
  auto run = orbalen({"project", "open", "shop", "PROD", "--for", "30m"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Opened shop · prod for 30 minutes (locking or quitting Orbalen also closes it)\n");
  EXPECT_TRUE(granted_until("prod").is_number_integer());
  EXPECT_TRUE(granted_until("staging").is_null());
  driver_.send_line("answered");
  const std::string answered = driver_.read_line();
  EXPECT_TRUE(answered.starts_with("confirm update approved: ")) << answered;
  EXPECT_EQ(driver_.read_line(), "end");

  driver_.send_line("lock");
  ASSERT_EQ(driver_.read_line(), "locked");
  driver_.send_line("unlock");
  ASSERT_EQ(driver_.read_line(), "unlocked");
  EXPECT_TRUE(granted_until("prod").is_null()) << "locking ends the grant";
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
  EXPECT_EQ(gone.err, "orbalen: no item matches\n");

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

// The seeded items read in both languages and as JSON.
TEST_F(CommandsEndToEnd, SeededItemsReadInBothLanguagesAndAsJson) {
  driver_.seed();
  struct Case {
    std::vector<std::string> arguments;
    std::string lang;
    std::string caller;
    int status;
    std::string out;  // a pattern
    std::string err;
  };
  const std::string gh = safecore::test::driver::github_password;
  const std::vector<Case> cases = {
      {{"get", "GitHub", "--field", "password"}, "en", "human", 0, gh + "\n", ""},
      {{"get", "GitHub", "--field", "username"}, "zh", "agent", 0, "octocat\n", ""},
      {{"read", "op://GitHub/password"}, "zh", "human", 0, gh + "\n", ""},
      // A login without notes: the field is known, only empty.
      {{"get", "GitHub", "--field", "notes"}, "en", "human", 1, "", "orbalen: Field notes is empty\n"},
      {{"get", "GitHub", "--field", "notes"}, "zh", "agent", 1, "", "orbalen: 字段 notes 是空的\n"},
      {{"get", "GitHub", "--field", "shoe size"},
       "en",
       "human",
       1,
       "",
       "orbalen: unknown field: shoe size (available: username/password/url/totp/notes/title, any field of this item "
       "type's body, or a custom field name)\n"},
      {{"get", "GitHub"},
       "en",
       "human",
       0,
       "ID:       \\S+\nTitle:    GitHub\nKind:     Login\nUsername: octocat\nPassword: 16 characters \\(use --field "
       "password to print it\\)\nURL:      https://github.com\n[\\s\\S]*",
       ""},
      {{"get", "GitHub"},
       "zh",
       "human",
       0,
       "ID:     \\S+\n标题:   GitHub\n类型:   登录信息\n用户名: octocat\n密码:   16 个字符\\(用 --field password "
       "取明文\\)\n网址:   https://github.com\n验证码: 已设置\\(用 --field totp 取当前验证码\\)\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang + " " + c.caller + ": " + c.arguments[0] + " " + c.arguments[1]);
    const auto run = orbalen(c.arguments, c.lang, c.caller);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
  auto run = orbalen({"get", "GitHub", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["title"], "GitHub");
  EXPECT_EQ(json["username"], "octocat");
  EXPECT_EQ(json["urls"], nlohmann::json::array({"https://github.com"}));
  run = orbalen({"list", "--json"}, "zh", "human");
  ASSERT_EQ(run.status, 0) << run.err;
  json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json.size(), 6u) << "five items and the project";
  run = orbalen({"search", "github", "--json"}, "en", "agent");
  ASSERT_EQ(run.status, 0) << run.err;
  json = nlohmann::json::parse(run.out);
  ASSERT_EQ(json.size(), 1u) << run.out;
  EXPECT_EQ(json[0]["title"], "GitHub");
}

// "Mail" and "Bank" are closed to AI clients: an agent's read asks the
// desktop user, whose denial is exit 1 (and is repeated without asking
// again) and whose approval reads the value.
TEST_F(CommandsEndToEnd, AnAgentMeetsTheOpenRequest) {
  driver_.seed();
  driver_.script("deny next");
  auto run = orbalen({"get", "Mail", "--field", "password"}, "en", "agent");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_TRUE(run.err.starts_with("[orbalen] \"Mail\" isn't open to AI; asked the user to decide in Orbalen…\n"))
      << run.err;
  run = orbalen({"get", "Mail", "--field", "password"}, "zh", "agent");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("用户没有允许在命令里使用「Mail」"), std::string::npos) << run.err;
  driver_.script("approve next");
  run = orbalen({"get", "Bank", "--field", "password"}, "zh", "agent");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(safecore::test::driver::bank_password) + "\n");
  EXPECT_NE(run.err.find("「Bank」没开放给 AI"), std::string::npos) << run.err;
  const auto lines = driver_.answered();
  ASSERT_EQ(lines.size(), 2u) << "the repeated denial asked no one";
  EXPECT_TRUE(lines[0].starts_with("ai_request open denied: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("ai_request open approved: ")) << lines[1];
}

// In a build without the relay service (as the tests' core is) a locked
// agent's read parks nothing for a phone: the wake link asks the desktop to
// unlock, with no approval id, and once the vault is unlocked the read is
// answered.
TEST_F(CommandsEndToEnd, WithoutARelayALockedAgentReadWakesTheDesktopToUnlock) {
  driver_.seed();
  driver_.send_line("lock");
  ASSERT_EQ(driver_.read_line(), "locked");
  const std::filesystem::path bin = dir_ / "bin";
  const std::filesystem::path opened = dir_ / "opened-link";
  std::filesystem::create_directories(bin);
  {
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '" << opened.string()
           << ".part' '" << opened.string() << "'\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  auto env = environment("en", "agent");
  env.erase("ORBALEN_MCP_NO_WAKE");
  env["PATH"] = bin.string() + ":" + env["PATH"];
  env["ORBALEN_REMOTE_WAIT_SECS"] = "5";

  std::optional<ProgramRun> run;
  std::thread reader([&] {
    run = cli::testing::run_program(ORBALEN_BINARY_PATH, {"get", "GitHub", "--field", "username"}, env);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool woke = std::filesystem::exists(opened);
  if (woke) {
    driver_.send_line("unlock");
    EXPECT_EQ(driver_.read_line(), "unlocked");
  }
  reader.join();
  ASSERT_TRUE(woke) << "no wake link was opened";
  std::ifstream link_file(opened);
  const std::string link((std::istreambuf_iterator<char>(link_file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(link.starts_with("orbalen://unlock?source=mcp")) << link;
  EXPECT_EQ(link.find("remote="), std::string::npos) << "nothing waits for a phone: " << link;
  // The panel shows "<client> wants to <request>": the caller is named once,
  // and what it asks is said as a request, not as a second command line.
  EXPECT_NE(link.find("&client=orbalen%20run&request=read%20GitHub"), std::string::npos) << link;
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 0) << run->err;
  EXPECT_EQ(run->out, "octocat\n");
  EXPECT_EQ(run->err.find("phone"), std::string::npos) << run->err;
}

// An agent in a shell is pointed to `orbalen request`, the command it
// has, and never to the MCP tool it cannot call.
TEST_F(CommandsEndToEnd, AnAgentsInjectNamesTheCommandToAskWith) {
  driver_.seed();
  const auto run = orbalen({"inject"}, "en", "agent", "A={{ op://Mail/password }}\n");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("orbalen request --name"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("vault_request_access"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// `inject` resolves op:// references in the core and passes project://
// placeholders through; its file ends up private over an existing file and
// over a planted link, which is replaced rather than followed.
TEST_F(CommandsEndToEnd, InjectResolvesInTheCoreIntoAPrivateFile) {
  driver_.seed();
  const std::string template_text = "A={{ op://GitHub/password }}\nB={{project://shop/prod/DB_PASSWORD}}\n";
  const std::string expected =
      "A=" + std::string(safecore::test::driver::github_password) + "\nB={{project://shop/prod/DB_PASSWORD}}\n";
  auto run = orbalen({"inject"}, "en", "human", template_text);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);

  const auto template_file = dir_ / "t.tpl";
  std::ofstream(template_file) << template_text;
  const auto existing = dir_ / "existing.env";
  std::ofstream(existing) << "old\n";
  ::chmod(existing.c_str(), 0644);
  const auto victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep\n";
  const auto link = dir_ / "link.env";
  std::filesystem::create_symlink(victim, link);
  for (const auto& target : {existing, link}) {
    SCOPED_TRACE(target.string());
    run = orbalen({"inject", "-i", template_file.string(), "-o", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
  }
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep\n") << "the link's target is untouched";
}

// What scripts rely on: --json prints JSON for every read, references are
// URIs (percent-escapes decoded), an unknown kind is named rather than
// listed as nothing, and a zero duration opens nothing.
TEST_F(CommandsEndToEnd, ScriptsGetJsonDecodedReferencesAndNamedRefusals) {
  driver_.seed();
  const std::string github = safecore::test::driver::github_password;
  auto run = orbalen({"read", "op://Deploy%20token/token"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(safecore::test::driver::deploy_token) + "\n");
  run = orbalen({"read", "--json", "op://GitHub/password"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{"reference", "op://GitHub/password"}, {"value", github}}));
  run = orbalen({"--json", "inject"}, "en", "human", "A={{ op://GitHub/password }}\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{"text", "A=" + github + "\n"}}));
  const auto written = dir_ / "out.env";
  run = orbalen({"--json", "inject", "-o", written.string()}, "en", "human", "A={{ op://GitHub/password }}\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{"path", written.string()}}));

  // The manual page's exit statuses are the ones the program exits with.
  run = orbalen({"get", "GitHub", "--field", "notes"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  std::string page = orbalen({"man"}).out;
  std::replace(page.begin(), page.end(), '\n', ' ');
  EXPECT_NE(page.find("1 a failure (get of an empty field included)"), std::string::npos) << page;

  run = orbalen({"list", "--kind", "logins"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("logins"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("login, password, secure_note"), std::string::npos) << run.err;

  for (const char* zero : {"0m", "0"}) {
    run = orbalen({"project", "open", "shop", "prod", "--for", zero});
    EXPECT_EQ(run.status, 1) << zero;
    EXPECT_EQ(run.err, std::string("orbalen: Invalid duration: ") + zero + " (e.g. 30m / 2h)\n");
  }
  driver_.script("approve next");
  run = orbalen({"--json", "project", "open", "shop", "prod", "--for", "30m"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto opened = nlohmann::json::parse(run.out);
  EXPECT_EQ(opened["project"], "shop");
  EXPECT_EQ(opened["stage"], "prod");
  EXPECT_TRUE(opened["until"].is_number_integer());
}

// Two items of one title: addressing them by it names both ids, so either
// can be taken by its id.
TEST_F(CommandsEndToEnd, TwinTitlesAreAmbiguousWithTheirIds) {
  driver_.seed();
  driver_.script("approve all");
  std::vector<std::string> ids;
  for (const char* user : {"first", "second"}) {
    const auto made = orbalen({"--json", "create", "Twin", "--username", user});
    ASSERT_EQ(made.status, 0) << made.err;
    ids.push_back(nlohmann::json::parse(made.out)["id"].get<std::string>());
  }
  const auto run = orbalen({"get", "Twin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("2 matches"), std::string::npos) << run.err;
  for (const auto& id : ids) EXPECT_NE(run.err.find(id), std::string::npos) << id << ": " << run.err;
  const auto by_id = orbalen({"get", ids[1], "--field", "username"});
  EXPECT_EQ(by_id.status, 0) << by_id.err;
  EXPECT_EQ(by_id.out, "second\n");
}

// A token file others can read is refused as an open folder is, before
// anything is sent.
TEST_F(CommandsEndToEnd, ATokenFileOpenToOthersIsRefused) {
  driver_.seed();
  auto token = platform::ipc_endpoint::token_path();
  ASSERT_TRUE(token.has_value());
  ASSERT_TRUE(std::filesystem::exists(*token));
  ::chmod(token->c_str(), 0644);
  auto run = orbalen({"read", "op://GitHub/username"});
  EXPECT_EQ(run.status, 1);
  // It says what to do, not to check whether Orbalen runs.
  EXPECT_EQ(run.err, "orbalen: Orbalen's token file " + token->string() + " is not private to you: run chmod 600 " +
                         token->string() + "\n")
      << run.err;
  EXPECT_EQ(run.out, "");
  ::chmod(token->c_str(), 0600);
  run = orbalen({"read", "op://GitHub/username"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// The core's failures reach the user as sentences, naming what failed: a
// raw error form never shows, `inject` names its reference, and a request
// above the server's limit is refused before the server drops it.
TEST_F(CommandsEndToEnd, FailuresAreSentencesThatNameWhatFailed) {
  driver_.seed();
  auto run = orbalen({"generate", "-l", "0"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: The length must be between 1 and 256\n");
  run = orbalen({"generate", "-l", "0"}, "zh");
  EXPECT_EQ(run.err, "orbalen: 长度要在 1 到 256 之间\n");
  run = orbalen({"inject"}, "en", "human", "A={{ op://GitHub/password }}\nB={{ op://Nothing/password }}\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(run.err, "orbalen: Couldn't fill in op://Nothing/password: no item matches\n");
  run = orbalen({"edit", "GitHub", "notes"}, "en", "human", std::string(2 << 20, 'n'));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: Request too large\n");
}

// `inject` asks the core once for all its references, as many round trips as
// one `read`; a failing reference stops the run there, naming it, and the
// ones after it are never read (nobody is asked about them).
TEST_F(CommandsEndToEnd, InjectReadsAllItsReferencesInOneRequest) {
  driver_.seed();
  std::uint64_t before = driver_.requests_read();
  auto run = orbalen({"read", "op://GitHub/password"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::uint64_t one_read = driver_.requests_read() - before;
  std::string text, expected;
  for (int i = 0; i < 20; ++i) {
    text += "K" + std::to_string(i) + "={{ op://GitHub/password }}\n";
    expected += "K" + std::to_string(i) + "=" + safecore::test::driver::github_password + "\n";
  }
  before = driver_.requests_read();
  run = orbalen({"inject"}, "en", "human", text);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(driver_.requests_read() - before, one_read);
  // An agent's inject is one request as well, against one of its reads.
  before = driver_.requests_read();
  run = orbalen({"read", "op://GitHub/password"}, "en", "agent");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::uint64_t one_agent_read = driver_.requests_read() - before;
  before = driver_.requests_read();
  run = orbalen({"inject"}, "en", "agent", text);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(driver_.requests_read() - before, one_agent_read);

  driver_.script("deny all");
  run =
      orbalen_without_terminal({"inject"}, "{{op://GitHub/password}} {{op://Nothing/password}} {{op://Mail/password}}");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(run.err, "orbalen: Couldn't fill in op://Nothing/password: no item matches\n");
  EXPECT_TRUE(driver_.answered().empty()) << "Mail, after the failure, was never read, so nobody was asked";
}

// Without a terminal (a script), one approval covers the one process that
// asked: an `inject` of three closed items' references is one card, which
// says so, and the next command is asked again.
TEST_F(CommandsEndToEnd, OneApprovalCoversOneInjectWithoutATerminal) {
  driver_.seed();
  driver_.script("approve next");
  driver_.script("deny all");
  const std::string text = "{{op://Mail/password}} {{op://Bank/password}} {{op://Mail/password}}";
  auto run = orbalen_without_terminal({"inject"}, text);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(safecore::test::driver::mail_password) + " " + safecore::test::driver::bank_password +
                         " " + safecore::test::driver::mail_password);
  run = orbalen_without_terminal({"read", "op://Mail/password"});
  EXPECT_EQ(run.status, 1) << "a new process is asked again";
  const auto lines = driver_.answered();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("confirm read approved: ")) << lines[0];
  // The card is in the desktop's language (the driver's core keeps Chinese).
  EXPECT_NE(lines[0].find("允许后\t这个命令运行期间(最多 10 分钟)不再询问"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("confirm read denied: ")) << lines[1];
}

// A database item shows its own fields; its secrets only by length.
TEST_F(CommandsEndToEnd, GetShowsTheFieldsOfADatabase) {
  driver_.seed();
  driver_.script("approve all");
  const auto run = orbalen({"get", "Shop DB"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Host:     db.shop.example\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Password: 16 characters (use --field password to print it)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(safecore::test::driver::shop_db_password), std::string::npos);
}

// A project's variables, one of them awkward for a shell, exported by the
// core and read back by `sh`.
TEST_F(CommandsEndToEnd, ExportedVariablesReadBackWithAShell) {
  driver_.seed();
  driver_.script("approve all");
  const std::string awkward = "a b$HOME`id`;\"q\" 'x' \\ \n中文";
  auto run = orbalen({"project", "set", "shop", "AWKWARD", "--stage", "prod", "--value", awkward, "--plain"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto target = dir_ / "x.env";
  run = orbalen({"project", "export", "shop", "prod", "-o", target.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string script = "cd '" + dir_.path().string() +
                             "' && set -a && . ./x.env && printf '%s\\0' \"$AWKWARD\" \"$DB_PASSWORD\" \"$LOG_LEVEL\"";
  auto shell = cli::testing::run_program("/bin/sh", {"-c", script}, {});
  ASSERT_EQ(shell.status, 0) << shell.err;
  EXPECT_EQ(shell.out, awkward + '\0' + safecore::test::driver::shop_db_password + '\0' + "info" + '\0');
}

}  // namespace commands_end_to_end_test

namespace commands_end_to_end_test {

// `run` with a "Use, hidden" item: the desktop program hands its value only
// to the orbalen of its own installation. The driver in the build tree has
// none beside it, so the value is masked and `run` must refuse to start the
// command; linked into a folder with our orbalen beside it (the installed
// layout), the real value is injected.
class RunHidden : public ::testing::Test {
 protected:
  // A link to the driver where a link can be made (the temporary folder may
  // be on another file system), else a copy.
  static std::filesystem::path driver_program(const std::filesystem::path& folder, bool installed) {
    if (!installed) return ORBALEN_CORE_DRIVER_PATH;
    std::filesystem::create_directories(folder);
    const auto driver = folder / "Orbalen";
    std::error_code failed;
    std::filesystem::create_hard_link(ORBALEN_CORE_DRIVER_PATH, driver, failed);
    if (failed) std::filesystem::copy_file(ORBALEN_CORE_DRIVER_PATH, driver);
    std::filesystem::create_symlink(ORBALEN_BINARY_PATH, folder / "orbalen");
    return driver;
  }
  // `cmake --install` of this build's command-line program into a fresh
  // prefix, the driver standing in for the desktop program where the install
  // puts that one too (bin/, beside orbalen).
  static std::filesystem::path installed_into(const std::filesystem::path& prefix) {
    const auto installed = cli::testing::run_program(ORBALEN_CMAKE_COMMAND,
                                                     {"--install", ORBALEN_CLI_BUILD_DIR, "--prefix", prefix.string()},
                                                     cli::testing::clean_environment((prefix / "config").string()));
    EXPECT_EQ(installed.status, 0) << installed.out << installed.err;
    const auto driver = prefix / "bin" / "Orbalen";
    std::filesystem::copy_file(ORBALEN_CORE_DRIVER_PATH, driver);
    std::filesystem::permissions(driver, std::filesystem::perms::owner_all);
    return driver;
  }
  void start(bool installed) { start_program(driver_program(dir_ / "programs", installed)); }
  void start_program(std::filesystem::path program) {
    program_ = std::move(program);
    driver_.emplace(program_.c_str());
    driver_->send_line("correct horse battery staple");
    ASSERT_TRUE(driver_->read_line().starts_with("ready "));
    driver_->send_line("seed hidden");
    ASSERT_EQ(driver_->read_line(), "seeded hidden");
  }
  ProgramRun run_hidden(const std::filesystem::path& orbalen = ORBALEN_BINARY_PATH) {
    auto env = cli::testing::clean_environment((dir_ / "config").string());
    env["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
    env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
    env["ORBALEN_LANG"] = "en";
    env["ORBALEN_CALLER"] = "agent";
    env["ORBALEN_MCP_NO_WAKE"] = "1";
    const std::string check = std::string("test \"$SECRET\" = '") + safecore::test::driver::hidden_password +
                              "' && echo real value || echo other value";
    return cli::testing::run_program(orbalen.string(),
                                     {"run", "Hidden token", "--env-var", "SECRET", "--", "sh", "-c", check}, env, {});
  }

  base::testing::TempDir dir_{"orbalen-run-hidden"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  std::filesystem::path program_;
  std::optional<safecore::test::DriverProcess> driver_;
};

TEST_F(RunHidden, WithoutOurOrbalenBesideTheDesktopProgramNothingRuns) {
  start(false);
  const auto run = run_hidden();
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "") << "the command never started";
  EXPECT_NE(run.err.find("Orbalen didn't hand over the hidden value of SECRET"), std::string::npos) << run.err;
}

TEST_F(RunHidden, InTheInstalledLayoutTheRealValueIsInjected) {
  start(true);
  const auto run = run_hidden();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "real value\n") << run.err;
}

TEST_F(RunHidden, InstalledByCmakeTheInstalledOrbalenGetsTheRealValue) {
  const auto program = installed_into(dir_ / "prefix");
  if (HasFailure()) return;
  start_program(program);
  const auto run = run_hidden(dir_ / "prefix" / "bin" / "orbalen");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "real value\n") << run.err;
}

// A vault whose listing is above what one reply may hold (20,000 logins list
// in about 4.5 MB against a reply's 4 MiB): `list` and `search` read it
// whole, a page at a time, each item once. The MCP tools answer a bounded
// first result that names the whole number, and their cursors read a
// listing to its end, each item once. The long form goes to 100,000.
class LargeVault : public CommandsEndToEnd {
 protected:
  void seed_open_logins(std::size_t count) {
    driver_.send_line("seed open " + std::to_string(count));
    ASSERT_EQ(driver_.read_line(), "seeded open");
  }
  static void expect_every_login(const nlohmann::json& items, std::size_t count) {
    ASSERT_TRUE(items.is_array());
    ASSERT_EQ(items.size(), count);
    std::set<std::string> ids;
    std::set<std::string> titles;
    for (const auto& item : items) {
      ids.insert(item["id"].get<std::string>());
      titles.insert(item["title"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), count) << "an item read twice";
    EXPECT_EQ(titles.count("Login 0") + titles.count("Login " + std::to_string(count - 1)), 2u);
  }
  // The structured result of each tool call, in order, from `orbalen mcp`.
  std::vector<nlohmann::json> mcp_results(const std::vector<std::string>& calls) {
    std::string input = R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                        R"("capabilities":{},"clientInfo":{"name":"tester","version":"1"}}})"
                        "\n";
    for (std::size_t i = 0; i < calls.size(); ++i)
      input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 1) + R"(,"method":"tools/call","params":)" + calls[i] +
               "}\n";
    const auto run = orbalen({"mcp"}, "en", "agent", input);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<nlohmann::json> results(calls.size());
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      const auto reply = nlohmann::json::parse(line);
      const auto id = reply.value("id", 0);
      if (id >= 1 && static_cast<std::size_t>(id) <= calls.size())
        results[id - 1] = reply["result"].value("structuredContent", nlohmann::json());
    }
    return results;
  }
  // How many whole listings the core has made so far.
  std::uint64_t listings_made() {
    driver_.send_line("listings");
    const std::string line = driver_.read_line();
    EXPECT_TRUE(line.starts_with("listings ")) << line;
    return line.starts_with("listings ") ? std::stoull(line.substr(9)) : 0;
  }
  void check_reads_whole(std::size_t count) {
    seed_open_logins(count);
    // Each read is one listing, its pages cut from it.
    std::uint64_t listings = listings_made();
    auto run = orbalen({"list", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(run.out.size(), cli::ipc::max_reply_bytes) << "the listing fits one reply: nothing is paged";
    expect_every_login(nlohmann::json::parse(run.out), count);
    EXPECT_EQ(listings_made() - listings, 1u);
    listings = listings_made();
    run = orbalen({"search", "login", "--json"}, "en", "agent");
    ASSERT_EQ(run.status, 0) << run.err;
    expect_every_login(nlohmann::json::parse(run.out), count);
    EXPECT_EQ(listings_made() - listings, 1u);
    const auto results = mcp_results(
        {R"({"name":"vault_list","arguments":{}})", R"({"name":"vault_search","arguments":{"query":"user"}})"});
    for (const auto& result : results) {
      ASSERT_TRUE(result.is_object()) << result.dump().substr(0, 300);
      EXPECT_EQ(result["count"], 50);
      EXPECT_EQ(result["items"].size(), 50u);
      EXPECT_EQ(result["total"], count);
      EXPECT_TRUE(result.contains("next_cursor"));
    }
    // The cursors read a listing of this vault to its end, each item once:
    // a search of a few items, a few at a time, as a walk of every page of
    // the whole vault would take minutes.
    const std::string node = cli::testing::find_on_path("node");
    if (node.empty()) GTEST_SKIP() << "node is not installed (scripts/setup)";
    const auto walked =
        cli::testing::run_program(node,
                                  {ORBALEN_SOURCE_DIR "/cli/tests/mcp_sdk/list_pages.mjs", ORBALEN_BINARY_PATH,
                                   "vault_search", R"({"query":"user1999","limit":4})"},
                                  environment("en", "agent"));
    if (walked.status == 77) GTEST_SKIP() << "the MCP SDK is not installed (scripts/setup)";
    ASSERT_EQ(walked.status, 0) << walked.err;
    const auto pages = nlohmann::json::parse(walked.out);
    const std::size_t total = pages["total"];
    EXPECT_GE(total, 11u) << "user1999 and user19990 to user19999";
    EXPECT_EQ(pages["pages"], (total + 3) / 4);
    std::set<std::string> ids;
    for (const auto& item : pages["items"]) ids.insert(item["id"].get<std::string>());
    EXPECT_EQ(pages["items"].size(), total);
    EXPECT_EQ(ids.size(), total) << "an item read twice";
  }
};

TEST_F(LargeVault, ListSearchAndTheMcpToolsReadTwentyThousandItems) { check_reads_whole(20'000); }

class LargeVaultLong : public LargeVault {};

TEST_F(LargeVaultLong, ListSearchAndTheMcpToolsReadOneHundredThousandItems) { check_reads_whole(100'000); }

}  // namespace commands_end_to_end_test
