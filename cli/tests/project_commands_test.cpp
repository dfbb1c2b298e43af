// `orbalen project`: the views, the .env export read back by a shell and
// by python3-dotenv, the duration forms, and the requests each sends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/commands/project_commands.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/tests/command_fixture.hpp"

namespace project_commands_test {

namespace ipc = cli::ipc;
using platform::testing::FakeCore;
using platform::testing::reply_data;
using platform::testing::reply_error;
using platform::testing::request_type;

// Wraps a reply record, written by the project's own record writer, as a successful answer of the
// fake core.
template <class R>
platform::testing::Answer record_reply(const R& record) {
  return reply_data(ipc::write_record(record).view());
}

// With neither value nor error the variable stands for one the core sent without its value; the
// views and the export treat that case differently. Variables are secret unless the test says
// otherwise.
ipc::ProjectVariableReply variable(std::string key, std::optional<std::string> value,
                                   std::optional<std::string> error = std::nullopt, bool secret = true) {
  ipc::ProjectVariableReply v;
  v.key = std::move(key);
  if (value) v.value = base::SecretString(*value);
  v.error = std::move(error);
  v.secret = secret;
  return v;
}

// The project and stage are the same in each test, so expected texts can begin with `shop · dev`.
ipc::ProjectGetReply environment(std::vector<ipc::ProjectVariableReply> variables) {
  ipc::ProjectGetReply reply;
  reply.project_id = "p-1";
  reply.project = "shop";
  reply.stage = "dev";
  reply.variables = std::move(variables);
  return reply;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A number alone means seconds; s, m and h are accepted with blanks around the number and unit and
// with a leading plus. A fraction, a minus sign, or a missing number gives no duration.
TEST(Duration, Forms) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> seconds;
  };
  // The last four cases mark the 64-bit limit from both sides. 18446744073709551615 is the largest
  // value that fits. 5124095576030431 hours is 18446744073709551600 seconds, 15 below it, while
  // one hour more overflows and must be refused, not wrapped.
  const std::vector<Case> cases = {
      {"90m", 5400},
      {"30s", 30},
      {"2 h", 7200},
      {" 1h ", 3600},
      {"45", 45},
      {"+5m", 300},
      {"1.5h", std::nullopt},
      {"", std::nullopt},
      {"h", std::nullopt},
      {"+", std::nullopt},
      {"-5m", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"5124095576030432h", std::nullopt},  // the product needs more than 64 bits
      {"5124095576030431h", 5124095576030431ull * 3600},
  };
  // The text is quoted in the message so that blanks in a failing case can be seen.
  for (const auto& c : cases) EXPECT_EQ(cli::parse_duration(c.text), c.seconds) << "'" << c.text << "'";
}

TEST(EnvExport, NamesValuesAndUnresolved) {
  // GONE has the error `unset`: it is left out of the file and doesn't fail the export. PLAIN
  // needs no quotes, an empty value gets double quotes, and the backslash in BACK is enough to
  // call for single quotes.
  auto text = cli::env_file_text(ipc::Lang::en,
                                 environment({variable("PLAIN", "abc-1.2/x:y@z%+,="), variable("EMPTY", ""),
                                              variable("BACK", "a\\b"), variable("GONE", std::nullopt, "unset")}));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->view(), "# Orbalen · shop · dev\nPLAIN=abc-1.2/x:y@z%+,=\nEMPTY=\"\"\nBACK='a\\b'\n");

  // An error other than `unset`, or a missing value with no error at all, stops the whole export.
  // The message lists each such key, with the error in brackets only where there is one.
  auto failed = cli::env_file_text(
      ipc::Lang::en, environment({variable("A", std::nullopt, "field_empty"), variable("B", std::nullopt)}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Some variables couldn't be resolved: A(field_empty), B");
  failed = cli::env_file_text(ipc::Lang::zh, environment({variable("A", std::nullopt, "broken_ref")}));
  EXPECT_EQ(failed.error(), "有变量取不到值:A(broken_ref)");

  // The key becomes the left side of a line that a shell runs, so a key with shell characters is
  // refused even though its value is present.
  failed = cli::env_file_text(ipc::Lang::en, environment({variable("X;rm -rf ~", "secret-value")}));
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("X;rm -rf ~"), std::string::npos);
  EXPECT_EQ(failed.error().find("secret-value"), std::string::npos) << "names the key, never a value";

  // The project name goes into the comment on the first line. A line break kept there would end
  // the comment and leave `rm -rf x` as a command of its own, so it has to become a space.
  auto reply = environment({});
  reply.project = "evil\nrm -rf x";
  text = cli::env_file_text(ipc::Lang::en, reply);
  EXPECT_EQ(text->view(), "# Orbalen · evil rm -rf x · dev\n") << "a name never starts a line";
}

class ProjectCommands : public cli::testing::CommandFixture {};

// Values a shell sourcing the file and python3-dotenv must both read back
// byte for byte (dotenv's exceptions are listed with the test below).
const std::vector<std::pair<std::string, std::string>>& export_table() {
  // SEMI and SUBST would create a file named `pwned` if a shell ran them, which the export test
  // looks for afterwards. DOLLAR and BACKTICK would come back changed if the shell expanded them.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"SPACE", "two words"},
      {"DOLLAR", "pa$$word $HOME ${PATH}"},
      {"BACKTICK", "a`id`b"},
      {"SEMI", "a; touch pwned"},
      {"DQUOTE", "say \"hi\""},
      {"BACKSLASH", "C:\\dir\\file"},
      {"NEWLINE", "line1\nline2"},
      {"CJK", "密码 テスト"},
      {"HASH", "a #not a comment"},
      {"SUBST", "$(touch pwned)"},
      {"PLAIN", "abc_1-2./:@%+,="},
      {"EMPTY", ""},
      {"TAB", "a\tb"},
      {"SQUOTE", "it's"},
  };
  return table;
}

// Exports the whole table through the real program into a file, then reads that file with two
// independent readers. The shell part comes first, so it has been checked even where the dotenv
// part is skipped.
TEST_F(ProjectCommands, ExportReadsBackWithAShellAndDotenv) {
  FakeCore core;
  std::vector<ipc::ProjectVariableReply> variables;
  for (const auto& [key, value] : export_table()) variables.push_back(variable(key, value));
  // The script answers any request with the same environment; the lambda holds `variables` by
  // reference, so the vector must outlive the run.
  core.set_script([&](std::string_view) { return record_reply(environment(variables)); });
  const auto target = dir_ / "x.env";
  auto run = run_orbalen({{"project", "export", "shop", "dev", "-o", target.string()}});
  ASSERT_EQ(run.status, 0) << run.err;
  // The export has to ask for the values explicitly; without them there would be nothing to write.
  EXPECT_EQ(last_request(core, "project_get")["with_values"], true);
  // The file holds secrets in plain text, so its mode must be exactly 0600: read and write for the
  // owner, nothing for others.
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The shell: each value printed NUL-terminated, nothing run from a value.
  std::string script = "cd '" + dir_.path().string() + "' && set -a && . ./x.env && printf '%s\\0'";
  // Double quotes around each `$KEY` stop the shell from splitting or globbing the value. printf
  // repeats its format for each argument, so each value ends in a NUL and NEWLINE's own line break
  // can't be taken for a separator.
  for (const auto& entry : export_table()) script += " \"$" + entry.first + "\"";
  auto shell = cli::testing::run_program("/bin/sh", {"-c", script}, command_environment({}));
  ASSERT_EQ(shell.status, 0) << shell.err;
  std::string expected;
  // The NUL is added as a one-character string, since appending the literal "\0" would add
  // nothing.
  for (const auto& entry : export_table()) expected += entry.second + std::string(1, '\0');
  EXPECT_EQ(shell.out, expected);
  // The script changed into this folder before sourcing the file, so a `touch pwned` run from a
  // value would have left its file here.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));

  const std::string python = "/usr/bin/python3";
  auto probe = cli::testing::run_program(python, {"-c", "import dotenv"}, command_environment({}));
  // A missing python3 also ends here, as it gives a status other than 0 too.
  if (probe.status != 0) GTEST_SKIP() << "python3-dotenv is not installed (scripts/setup installs it)";
  // Interpolation is off so that `${PATH}` in DOLLAR comes back as written. Passing the result as
  // JSON keeps line breaks and non-ASCII text intact on the way.
  auto dotenv = cli::testing::run_program(python,
                                          {"-c",
                                           "import sys, json, dotenv\n"
                                           "print(json.dumps(dotenv.dotenv_values(sys.argv[1], interpolate=False)))",
                                           target.string()},
                                          command_environment({}));
  ASSERT_EQ(dotenv.status, 0) << dotenv.err;
  const auto read = nlohmann::json::parse(dotenv.out);
  for (const auto& [key, value] : export_table()) {
    // dotenv cannot read the shell's '\'' form of a single quote.
    if (key == "SQUOTE") continue;
    ASSERT_TRUE(read.contains(key)) << key;
    EXPECT_EQ(read[key], value) << key;
  }
}

// Without -o the file text goes to standard output, and --json doesn't change its form. B is unset
// and leaves no line.
TEST_F(ProjectCommands, ExportToStandardOutputAndItsFailure) {
  FakeCore core;
  core.queue(record_reply(environment({variable("A", "1"), variable("B", std::nullopt, "unset")})));
  auto run = run_orbalen({{"project", "export", "shop", "dev", "--json"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "# Orbalen · shop · dev\nA=1\n");
  // A variable that can't be resolved must fail the command before the target is created, so no
  // partial file is left behind.
  core.queue(record_reply(environment({variable("A", std::nullopt, "field_empty")})));
  const auto target = dir_ / "never.env";
  run = run_orbalen({{"project", "export", "shop", "dev", "-o", target.string()}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: Some variables couldn't be resolved: A(field_empty)\n");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ProjectCommands, GetViewsInBothLanguages) {
  FakeCore core;
  // The four variables cover the forms a line can take: a secret without its value, a plain one
  // without its value, one that is unset, and one filled from a reference. The indexes below rely
  // on this order.
  auto reply = environment({variable("SECRET", std::nullopt), variable("PLAIN", std::nullopt, std::nullopt, false),
                            variable("ELSE", std::nullopt, "unset"), variable("REF", "v")});
  reply.variables[2].also_set_in = {"staging", "prod"};
  reply.variables[3].ref_item_id = "item-1";
  reply.variables[3].ref_field = "password";
  reply.base_url = "https://dev.shop";
  ipc::ProjectLinkReply db;
  db.item_id = "item-2";
  db.label = "db";
  db.title = "Postgres";
  db.kind = "database";
  db.port = 5432;
  // With no title and no kind, the link stands for an item that no longer exists, and the view
  // says so while still printing its label and id.
  ipc::ProjectLinkReply missing;
  missing.item_id = "item-3";
  missing.label = "old";
  reply.links = {db, missing};
  // The core sends REF's value `v` to either form of the command. The dots in the first view are
  // therefore put there by the client, and --values is what makes it print `v`.
  core.set_script([&](std::string_view) { return record_reply(reply); });

  auto run = run_orbalen({{"project", "get", "shop", "dev"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "shop · dev\nURL: https://dev.shop\nSECRET=••••••\nPLAIN=(use --values to see it)\n"
            "ELSE=<unset>  ← value is set in staging / prod\nREF=••••••  ← ref:password\n"
            "Linked items:\n  db: Postgres [database] item-2\n  old: <item missing> item-3\n");
  run = run_orbalen({{"project", "get", "shop", "dev", "--values"}, "zh"});
  EXPECT_NE(run.out.find("入口地址:https://dev.shop\n"), std::string::npos);
  EXPECT_NE(run.out.find("REF=v  ← ref:password\n"), std::string::npos);
  EXPECT_NE(run.out.find("  ← 值在 staging / prod 里"), std::string::npos);
  EXPECT_NE(run.out.find("  old: <条目已不在> item-3"), std::string::npos);
  EXPECT_EQ(last_request(core, "project_get")["with_values"], true);

  // The JSON form has two ways to show absence: a variable's missing value is null, while `repo`
  // and the missing item's `host` are left out.
  run = run_orbalen({{"project", "get", "shop", "dev", "--json"}});
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_FALSE(json.contains("repo"));
  EXPECT_EQ(json["links"][0]["port"], 5432);
  EXPECT_FALSE(json["links"][1].contains("host"));
  EXPECT_TRUE(json["variables"][0]["value"].is_null());
}

TEST_F(ProjectCommands, ListViews) {
  FakeCore core;
  ipc::ProjectListReply listing;
  ipc::ProjectSummary project;
  project.id = "p-1";
  project.title = "shop";
  project.ai_readable = true;
  // `prod` has no keys, so its line in the text view ends right after the colon and a space.
  project.stages = {{"dev", false, std::nullopt, {"A", "B"}}, {"prod", false, std::nullopt, {}}};
  listing.items = {project};
  listing.count = 1;
  // Each queued reply answers one request, so it has to be queued before the run that uses it. An
  // empty listing prints a line of its own, not nothing.
  core.queue(record_reply(ipc::ProjectListReply{}));
  auto run = run_orbalen({{"project", "list"}, "zh"});
  EXPECT_EQ(run.out, "(没有项目)\n");
  core.queue(record_reply(listing));
  run = run_orbalen({{"project", "list"}, "en", "agent"});
  EXPECT_EQ(run.out, "shop [AI]\n  dev: A B\n  prod: \n");
  // A run as an agent identifies itself with the id `mcp` in its request.
  EXPECT_EQ(last_request(core, "project_list")["id"], "mcp");
  core.queue(record_reply(listing));
  run = run_orbalen({{"project", "list", "--json"}});
  const auto json = nlohmann::json::parse(run.out);
  // The JSON output is the bare array of projects, without the count, and an absent repository is
  // null here.
  EXPECT_TRUE(json[0]["repo"].is_null());
  EXPECT_EQ(json[0]["stages"][0]["keys"][1], "B");
}

// Runs the write commands against one scripted core, first for what they print, then for the
// fields each request carried.
TEST_F(ProjectCommands, WritesSendTheirFieldsAndPrintTheirLines) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    // A grant is answered with its own record; the other writes share one reply form. Only setting
    // a variable fills the address and the warning, which the client prints as the `Note:` line.
    if (request_type(request) == "project_grant")
      return reply_data(R"({"project_id":"p-1","project":"shop","stage":"dev","until":1})");
    ipc::CliWriteReply reply;
    reply.id = "p-1";
    reply.title = "shop";
    if (request_type(request) == "project_set_var") {
      reply.address = "shop/*/DEV_URL";
      reply.warning = "DEV_URL looks like it belongs to dev";
    }
    return record_reply(reply);
  });
  struct Case {
    std::vector<std::string> arguments;
    std::string type;
    std::string out;
  };
  // The `until` in the grant's answer is 1, yet the line says 90 minutes, so that figure comes
  // from the requested 5400 seconds and not from the reply.
  const std::vector<Case> cases = {
      {{"project", "set", "shop", "DEV_URL", "--value", "x", "--plain"},
       "project_set_var",
       "Set: shop/*/DEV_URL\nNote: DEV_URL looks like it belongs to dev\n"},
      {{"project", "unset", "shop", "K"}, "project_remove_var", "Removed: shop · K\n"},
      {{"project", "link", "shop", "dev", "Postgres"}, "project_link", "Linked: shop ← shop\n"},
      {{"project", "unlink", "shop", "dev", "Postgres"}, "project_unlink", "Unlinked:  ← shop\n"},
      {{"project", "env", "shop", "dev", "--url", "https://d"}, "project_set_env", "Environment saved: shop · dev\n"},
      {{"project", "open", "shop", "dev", "--for", "90m"},
       "project_grant",
       "Opened shop · dev for 90 minutes (locking or quitting Orbalen also closes it)\n"},
  };
  for (const auto& c : cases) {
    auto run = run_orbalen({c.arguments});
    EXPECT_EQ(run.status, 0) << c.type << run.err;
    EXPECT_EQ(run.out, c.out) << c.type;
  }
  auto sent = last_request(core, "project_set_var");
  EXPECT_EQ(sent["literal"], "x");
  EXPECT_EQ(sent["secret"], false);
  // No stage was given, so the field is absent, not empty. --plain is what put `secret` false into
  // the request.
  EXPECT_FALSE(sent.contains("stage"));
  // Without --as the item's name serves as the label; the last run below shows --as replacing it.
  EXPECT_EQ(last_request(core, "project_link")["label"], "Postgres");
  EXPECT_EQ(last_request(core, "project_set_env")["base_url"], "https://d");
  EXPECT_EQ(last_request(core, "project_grant")["seconds"], 5400);

  // A value on the command line still works but brings a hint on standard error. Without --plain
  // the request leaves `secret` out altogether.
  auto run = run_orbalen({{"project", "set", "shop", "K", "--value", "secret"}, "en", "agent"});
  EXPECT_NE(run.err.find("leave out --value to read it from stdin"), std::string::npos);
  sent = last_request(core, "project_set_var");
  EXPECT_FALSE(sent.contains("secret"));
  EXPECT_EQ(sent["id"], "mcp") << "the confirmation names the agent";
  // With no --value the value is read from standard input; the final line break isn't part of it,
  // and no hint is printed.
  run = run_orbalen({{"project", "set", "shop", "K"}, "en", "human", "from-pipe\n"});
  EXPECT_EQ(last_request(core, "project_set_var")["literal"], "from-pipe");
  EXPECT_TRUE(run.err.empty()) << run.err;
  // The count is taken first because an empty input must fail without sending a request. Checking
  // the last request alone would find the one from the run before.
  const auto before = core.requests().size();
  run = run_orbalen({{"project", "set", "shop", "K"}, "zh", "human", ""});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: 没有读到值:用管道传入,或在提示后输入\n");
  EXPECT_EQ(core.requests().size(), before);
  run = run_orbalen({{"project", "link", "shop", "dev", "Postgres", "--as", "db"}});
  EXPECT_EQ(last_request(core, "project_link")["label"], "db");
}

TEST_F(ProjectCommands, OpenDurations) {
  FakeCore core;
  core.set_script(
      [](std::string_view) { return reply_data(R"({"project_id":"p-1","project":"shop","stage":"dev","until":1})"); });
  struct Case {
    std::string duration;
    std::string lang;
    int status;
    std::optional<std::uint64_t> seconds;
    std::string text;
  };
  // Minutes are whole and rounded down: 30 seconds prints 0 and 7200 prints 120. The last case is
  // a valid form whose product with 3600 exceeds 64 bits, and it gets the same message as a
  // malformed one.
  const std::vector<Case> cases = {
      {"30s", "en", 0, 30, "Opened shop · dev for 0 minutes"},
      {"2 h", "zh", 0, 7200, "已临时开放 shop · dev,120 分钟后自动关闭"},
      {"1.5h", "en", 1, std::nullopt, "orbalen: Invalid duration: 1.5h (e.g. 30m / 2h)\n"},
      {"99999999999999999h", "zh", 1, std::nullopt, "orbalen: 时长格式不对:99999999999999999h(如 30m / 2h)\n"},
  };
  for (const auto& c : cases) {
    const auto before = core.requests().size();
    auto run = run_orbalen({{"project", "open", "shop", "dev", "--for", c.duration}, c.lang});
    EXPECT_EQ(run.status, c.status) << c.duration;
    // Success is reported on standard output and failure on standard error, so the status decides
    // which text is searched.
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.text), std::string::npos) << run.out << run.err;
    if (c.seconds)
      EXPECT_EQ(last_request(core, "project_grant")["seconds"], *c.seconds);
    else
      EXPECT_EQ(core.requests().size(), before) << "nothing sent";
  }
  // Replaces the script for the rest of the test: the request is well formed and is sent, but the
  // answer is a refusal, which becomes exit status 1 and a message of its own.
  core.set_script([](std::string_view) { return reply_error("denied"); });
  auto run = run_orbalen({{"project", "open", "shop", "dev"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: You declined it in Orbalen\n");
  EXPECT_EQ(last_request(core, "project_grant")["seconds"], 3600) << "the default hour";
}

}  // namespace project_commands_test
