// `orbalen run` against the scripted core (which stands in for the core's
// `cli_resolve_ref` and project replies): the three forms and their
// failures, the child's environment and exit status, masking for AI
// callers, and `--stop-on-lock`.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/ipc/replies.hpp"
#include "cli/run/run_command.hpp"
#include "cli/tests/command_fixture.hpp"

namespace run_command_test {

namespace ipc = cli::ipc;
using platform::testing::Answer;
using platform::testing::FakeCore;
using platform::testing::reply_data;
using platform::testing::reply_error;
using platform::testing::request_type;

// The temporary that write_record returns lives until the whole return expression is done, so the
// view stays valid while reply_data runs. Keep both calls in one statement.
template <class R>
Answer record_reply(const R& record) {
  return reply_data(ipc::write_record(record).view());
}

// The tests vary only the lock state. as_ai stays false even in the runs with an "agent" caller,
// so what changes there comes from the caller given to run(), not from this reply.
Answer status_reply(bool unlocked, bool as_ai = false) {
  ipc::StatusReply status;
  status.running = true;
  status.unlocked = unlocked;
  status.protocol_version = 1;
  status.as_ai = as_ai;
  return record_reply(status);
}

// Passing a view keeps the length, so a value with a NUL byte inside gets through whole, which
// StartFailures depends on. ai_use_only is left at its default; the test of that flag builds its
// own record.
Answer field_reply(std::string_view value) {
  ipc::CliItemDetail item;
  item.id = "id-1";
  item.title = "Mail";
  item.kind = "login";
  item.selected_field = "password";
  item.selected_field_value = base::SecretString(value);
  return record_reply(item);
}

Answer resolved(std::string_view value) {
  ipc::ResolveReply reply;
  reply.value = base::SecretString(value);
  return record_reply(reply);
}

// Three shapes matter to the tests: a value, no value with an error code, and no value with no
// code at all. A variable counts as secret unless the caller says otherwise, so a test of unmasked
// output has to pass false.
ipc::ProjectVariableReply variable(std::string key, std::optional<std::string> value,
                                   std::optional<std::string> error = std::nullopt, bool secret = true) {
  ipc::ProjectVariableReply v;
  v.key = std::move(key);
  if (value) v.value = base::SecretString(*value);
  v.error = std::move(error);
  v.secret = secret;
  return v;
}

// Project and stage are always shop and dev, so tests must ask for those names to get matching
// messages. Without a repo the run may start from any directory; DirectoryCheck passes one to have
// the current directory compared with it.
Answer environment_reply(std::vector<ipc::ProjectVariableReply> variables,
                         std::optional<std::string> repo = std::nullopt) {
  ipc::ProjectGetReply reply;
  reply.project_id = "p-1";
  reply.project = "shop";
  reply.stage = "dev";
  reply.variables = std::move(variables);
  reply.repo = std::move(repo);
  return record_reply(reply);
}

// Each test creates a FakeCore, scripts its answers by request type, then starts the real binary
// as a separate process. A test can therefore judge only the exit status, the two output streams,
// files the child leaves behind and the requests the core recorded.
class RunCommand : public cli::testing::CommandFixture {
 protected:
  // Everything after "run", with a fixed status reply unless the test sets
  // its own script.
  cli::testing::ProgramRun run(std::vector<std::string> arguments, std::string caller = "human",
                               std::string lang = "en") {
    arguments.insert(arguments.begin(), "run");
    return run_orbalen({arguments, lang, caller});
  }
  // `orbalen run …` started from `folder` through a shell's `cd`.
  cli::testing::ProgramRun run_in(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    // The word "sh" fills $0, so the folder is $1; after shift, "$@" is the binary, "run" and the
    // arguments, each still one word even with spaces in it. exec puts orbalen in the shell's
    // place, so its exit status comes back directly. The directory changes only in that process,
    // never in the test's own.
    std::vector<std::string> shell = {
        "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", folder.string(), ORBALEN_BINARY_PATH, "run"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return cli::testing::run_program("/bin/sh", shell, command_environment({}));
  }
  std::filesystem::path write_file(const std::string& name, const std::string& text) {
    const auto path = dir_.path() / name;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before any child reads it. Opening also truncates, so a loop can reuse one name for
    // every case.
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(RunCommand, MissingCommandSendsNothing) {
  FakeCore core;
  auto result = run({"Mail"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "orbalen: Missing the command to run after `--`\n");
  // Not even get_status went out: the missing command is noticed before the core is contacted,
  // which is why this test needs no script.
  EXPECT_TRUE(core.requests().empty());
  result = run({"Mail"}, "human", "zh");
  EXPECT_EQ(result.err, "orbalen: `--` 后面缺少要运行的命令\n");
}

TEST_F(RunCommand, MissingItem) {
  FakeCore core;
  core.set_script([](std::string_view) { return status_reply(true); });
  // (--project without --stage, or the reverse, is the parser's refusal.)
  const auto result = run({"--", "true"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "orbalen: Missing item (or use --env-file / --project)\n");
}

TEST_F(RunCommand, SingleItemReachesTheChildOnly) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    return request_type(request) == "get_status" ? status_reply(true) : field_reply("hunter2-value");
  });
  // The child prints its own variable and what the kernel holds as its
  // parent's (orbalen's) start environment.
  const auto result =
      run({"Mail", "--", "sh", "-c", "printf '%s\\n' \"$ORBALEN_VAULT_SECRET\"; tr '\\0' '\\n' < /proc/$PPID/environ"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("hunter2-value\n")) << result.out;
  // The search starts at 1 to step over the expected match at position 0. Any further match would
  // have come from the /proc/$PPID/environ dump, meaning the value sat in orbalen's own start
  // environment.
  EXPECT_EQ(result.out.find("hunter2-value", 1), std::string::npos);
  const auto sent = last_request(core, "cli_get");
  EXPECT_EQ(sent["selector"], "Mail");
  // No --field was given, so this is the default field being sent.
  EXPECT_EQ(sent["field"], "password");
  EXPECT_EQ(sent["for_run"], true);
  // A human caller's requests carry the id "cli"; MaskingOnlyForAiCallers shows "mcp" for an
  // agent.
  EXPECT_EQ(sent["id"], "cli");

  const auto named = run({"Mail", "--env-var", "DB_PASS", "--field", "password", "--", "env"});
  EXPECT_NE(named.out.find("DB_PASS=hunter2-value\n"), std::string::npos);
  // --env-var replaces the default name; the value is not injected under both.
  EXPECT_EQ(named.out.find("ORBALEN_VAULT_SECRET"), std::string::npos);
}

TEST_F(RunCommand, OverrideNoticeAndLaterValueWins) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    if (request_type(request) == "get_status") return status_reply(true);
    // The reply depends on which reference is being resolved, not on the order of requests, so the
    // test shows that the later line of the file wins, whatever order the references are resolved
    // in.
    return resolved(request.find("first") != std::string_view::npos ? "one-value" : "two-value");
  });
  const auto file = write_file("twice.env", "HOME=op://v/first/f\nHOME=op://v/second/f\n");
  const auto result = run({"--env-file", file.string(), "--", "sh", "-c", "printf '%s' \"$HOME\""});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "two-value");
  // HOME is assigned twice in the file but named once in the notice.
  EXPECT_EQ(result.err, "orbalen: overrode existing environment variables HOME\n");
}

TEST_F(RunCommand, ExitStatusOfTheChild) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    return request_type(request) == "get_status" ? status_reply(true) : field_reply("value-1");
  });
  struct Case {
    std::string script;
    int status;
  };
  // A child ended by a signal is reported as 128 plus the signal number: KILL is 9, giving 137,
  // and TERM is 15, giving 143. $$ is the direct child itself, so orbalen sees a real death by
  // signal and not a number some shell worked out.
  for (const auto& c :
       std::vector<Case>{{"exit 0", 0}, {"exit 42", 42}, {"kill -KILL $$", 137}, {"kill -TERM $$", 143}}) {
    const auto result = run({"Mail", "--", "sh", "-c", c.script});
    EXPECT_EQ(result.status, c.status) << c.script << result.err;
  }
}

TEST_F(RunCommand, StartFailures) {
  FakeCore core;
  std::string value = "value-1";
  // The lambda holds a reference, so assigning to value between runs changes the next reply
  // without setting a new script.
  core.set_script([&value](std::string_view request) {
    return request_type(request) == "get_status" ? status_reply(true) : field_reply(value);
  });
  auto result = run({"Mail", "--", "orbalen-no-such-program"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "orbalen: Couldn't start orbalen-no-such-program: No such file or directory\n");

  // The explicit length 7 is needed: built from the literal alone, the string would end at the NUL
  // and hold just "be", and the run would succeed.
  value = std::string("be\0fore", 7);
  result = run({"Mail", "--", "true"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            "orbalen: The value of ORBALEN_VAULT_SECRET holds a NUL byte, which an environment "
            "variable can't carry\n");

  // One string in the environment is limited to 128 KiB.
  value = std::string(200'000, 'x');
  // 200,000 bytes is above the 131,072 that one string may have, so the exec fails although the
  // argument list is only "true". The added words in parentheses point the user to the
  // environment, which the system's own text doesn't mention.
  result = run({"Mail", "--", "true"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err,
            "orbalen: Couldn't start true: Argument list too long (the environment with the "
            "injected values is over the system's limit)\n");
}

TEST_F(RunCommand, EnvFileForm) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    if (request_type(request) == "get_status") return status_reply(true);
    // The core's message starts with a code; the last case below expects only "bad", so the part
    // up to the colon must not reach the user.
    if (request.find("broken") != std::string_view::npos) return reply_error("invalid_reference: bad");
    return resolved("resolved-value");
  });
  struct Case {
    std::string text;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"# comment\n\n  A = op://v/i/f \r\nB=op://v/j/f\n", 0, ""},
      {"# only\n\n   \n", 1, "orbalen: The env file has nothing to inject\n"},
      {"A=op://v/i/f\n# c\n\nno equals here\nB=op://x\n", 1, "orbalen: Env file line 4: expected NAME=op://...\n"},
      {"\n=op://v/i/f\n", 1, "orbalen: Env file line 2: empty variable name\n"},
      {"A=op://v/broken/f\n", 1, "orbalen: bad\n"},
  };
  for (const auto& c : cases) {
    const auto file = write_file("case.env", c.text);
    const auto result = run({"--env-file", file.string(), "--", "sh", "-c", "printf '%s|%s' \"$A\" \"$B\""});
    EXPECT_EQ(result.status, c.status) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(result.out, "resolved-value|resolved-value");
    }
  }
  // The latest such request comes from the last case, the broken reference, so the flag is checked
  // on a request that the core answered with an error.
  const auto sent = last_request(core, "cli_resolve_ref");
  EXPECT_EQ(sent["for_run"], true);

  const auto missing = run({"--env-file", (dir_.path() / "absent.env").string(), "--", "true"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, fmt::format("orbalen: Can't read env file {}: No such file or directory\n",
                                     (dir_.path() / "absent.env").string()));
}

TEST(RunEnvFile, ReferenceQueries) {
  // With vault, item and field given, the middle part is the item. A doubled scheme must not shift
  // the result, and text with no scheme comes back unchanged.
  EXPECT_EQ(cli::run::reference_item_query("op://vault/item/field"), "item");
  EXPECT_EQ(cli::run::reference_item_query("op://op://item/field"), "item");
  EXPECT_EQ(cli::run::reference_item_query("item"), "item");
  EXPECT_TRUE(cli::run::path_within("/a/b/c", "/a/b"));
  EXPECT_TRUE(cli::run::path_within("/a/b", "/a/b/"));
  // "/a/bc" begins with the text "/a/b" but is a sibling folder, so the comparison has to respect
  // whole path components. A folder counts as within itself, with or without a trailing slash, and
  // a parent is not within its child.
  EXPECT_FALSE(cli::run::path_within("/a/bc", "/a/b"));
  EXPECT_FALSE(cli::run::path_within("/a", "/a/b"));
}

TEST_F(RunCommand, ProjectFormOutcomes) {
  FakeCore core;
  // Shared with the script by reference; each case replaces it before its run starts.
  std::vector<ipc::ProjectVariableReply> variables;
  core.set_script([&variables](std::string_view request) {
    if (request_type(request) == "get_status") return status_reply(true);
    return environment_reply(variables);
  });
  struct Case {
    std::vector<ipc::ProjectVariableReply> variables;
    std::vector<std::string> extra;
    int status;
    std::string err;
  };
  // A variable marked "unset" is skipped without a word as long as another has a value, but if
  // nothing else remains the run fails as having no variables. Other missing values stop the run:
  // B is listed with its code, C without one because it has none. With --only, B is present but
  // use_only and Z is absent from the reply; both are reported the same way, and A having a value
  // doesn't save the run.
  const std::vector<Case> cases = {
      {{variable("A", "alpha-1"), variable("U", std::nullopt, "unset")}, {}, 0, ""},
      {{variable("A", "alpha-1"), variable("B", std::nullopt, "broken_ref"), variable("C", std::nullopt)},
       {},
       2,
       "orbalen: Some variables in shop · dev couldn't be resolved: B(broken_ref), C\n"},
      {{variable("U", std::nullopt, "unset")}, {}, 2, "orbalen: shop · dev has no variables\n"},
      {{variable("A", "alpha-1"), variable("B", std::nullopt, "use_only")},
       {"--only", "B,Z,A"},
       2,
       "orbalen: Not available in shop · dev: B, Z\n"},
  };
  for (const auto& c : cases) {
    variables = c.variables;
    std::vector<std::string> arguments = {"--project", "shop", "--stage", "dev"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    // The "--" and the child's words go last, after the case's extra options, because everything
    // behind "--" belongs to the child.
    for (const std::string word : {"--", "sh", "-c", "printf '%s' \"$A\""}) arguments.push_back(word);
    const auto result = run(arguments);
    EXPECT_EQ(result.status, c.status) << c.err;
    EXPECT_EQ(result.err, c.err);
    if (c.status == 0) {
      EXPECT_EQ(result.out, "alpha-1");
    }
  }
  const auto sent = last_request(core, "project_get");
  EXPECT_EQ(sent["with_values"], true);
  // The keys go out in the order typed, B, Z, A, not sorted.
  EXPECT_EQ(sent["keys"], nlohmann::json::array({"B", "Z", "A"}));
  EXPECT_EQ(sent["for_run"], true);
}

TEST_F(RunCommand, DirectoryCheck) {
  FakeCore core;
  const auto repo = dir_.path() / "repo";
  const auto elsewhere = dir_.path() / "elsewhere";
  const auto foreign = dir_.path() / "foreign";
  for (const auto& folder : {repo / "sub", elsewhere, foreign}) std::filesystem::create_directories(folder);
  std::ofstream(foreign / ".orbalen") << "project = \"other\"\n";
  core.set_script([&repo](std::string_view request) {
    if (request_type(request) == "get_status") return status_reply(true);
    return environment_reply({variable("A", "alpha-1"), variable("B", "beta-1")}, repo.string());
  });
  const std::vector<std::string> arguments = {"--project", "shop", "--stage", "dev", "--", "printenv", "A"};

  auto result = run_in(repo / "sub", arguments);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "alpha-1\n");

  // This folder has no .orbalen file, so the refusal rests only on the repository path in the
  // reply. The message lists the variable names A and B, and standard output stays empty because
  // the child never started.
  result = run_in(elsewhere, arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(
      result.err.starts_with(fmt::format("orbalen: The current directory {} isn't inside project \"shop\"'s "
                                         "repository {}. Injecting the whole set would hand A, B",
                                         elsewhere.string(), repo.string())))
      << result.err;
  EXPECT_EQ(result.out, "");

  // The earlier runs asked for values too, so the loop below must begin after their requests. A
  // project_get without values is still accepted there.
  const auto before = core.requests().size();
  result = run_in(foreign, arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(
      result.err.starts_with("orbalen: The current directory belongs to project \"other\" (.orbalen), not "
                             "\"shop\""))
      << result.err;
  // Refused before any value was asked for.
  const auto requests = core.requests();
  for (auto i = before; i < requests.size(); ++i) {
    if (request_type(requests[i]) == "project_get") {
      EXPECT_EQ(nlohmann::json::parse(requests[i])["with_values"], false);
    }
  }

  // The option has to stand before "--", hence the insertion at the front. It lifts both refusals
  // at once: the folder is outside the repository and its .orbalen names another project.
  std::vector<std::string> allowed = {"--allow-foreign"};
  allowed.insert(allowed.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(run_in(foreign, allowed).status, 0);
}

TEST_F(RunCommand, MaskingOnlyForAiCallers) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    if (request_type(request) == "get_status") return status_reply(true);
    // Each variable tests one rule: TOKEN holds a slash and a space, so its escaped forms differ
    // from the plain one; PIN has three characters, too short to be masked; HOST is not a secret.
    return environment_reply({variable("TOKEN", "tok/en value"), variable("PIN", "123"),
                              variable("HOST", "db.example.org", std::nullopt, false)});
  });
  // After C++ and shell quoting, printf writes the token to standard error as tok\/en value and as
  // tok%2Fen%20value: once with the slash escaped by a backslash, once percent-encoded. Neither
  // contains the plain value, so a mask that looked only for the exact text would let both
  // through.
  const std::vector<std::string> arguments = {
      "--project",
      "shop",
      "--stage",
      "dev",
      "--allow-foreign",
      "--",
      "sh",
      "-c",
      "printf '%s %s %s\\n' \"$TOKEN\" \"$PIN\" \"$HOST\"; printf 'tok\\\\/en value tok%%2Fen%%20value' >&2"};
  const auto agent = run(arguments, "agent");
  ASSERT_EQ(agent.status, 0) << agent.err;
  EXPECT_EQ(agent.out, "****(TOKEN) 123 db.example.org\n");
  EXPECT_NE(agent.err.find("[orbalen] Running as AI: only items open to AI are injected, and this read is logged\n"),
            std::string::npos);
  EXPECT_NE(agent.err.find("****(TOKEN) ****(TOKEN)"), std::string::npos) << agent.err;
  // The search is case-sensitive, so the TOKEN inside the mask itself doesn't match; a hit would
  // be a leftover piece of the value.
  EXPECT_EQ(agent.err.find("tok"), std::string::npos);
  EXPECT_EQ(last_request(core, "project_get")["id"], "mcp");

  const auto person = run(arguments, "human");
  EXPECT_EQ(person.out, "tok/en value 123 db.example.org\n");
}

// Whether a value is the core's "use only" mask is the record's flag, not
// its text: a reworded mask row is still withheld, and a secret that reads
// like the old mask is still handed over.
TEST_F(RunCommand, TheUseOnlyMaskIsKnownByTheRecordsFlag) {
  struct Case {
    std::string value;
    bool use_only;
  };
  // Both texts open with the same six circles, and the one closest to a mask row is the real
  // secret, so deciding by text would get at least one case wrong.
  const Case cases[] = {
      {"\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF (hidden: reworded row)", true},
      {"\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF (use only, hidden: a real secret)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FakeCore core;
    core.set_script([&](std::string_view request) {
      if (request_type(request) == "get_status") return status_reply(true);
      ipc::CliItemDetail item;
      item.id = "id-1";
      item.title = "Mail";
      item.kind = "login";
      item.selected_field = "password";
      item.selected_field_value = base::SecretString(c.value);
      item.ai_use_only = c.use_only;
      return record_reply(item);
    });
    const auto marker = dir_.path() / "started";
    // touch creates this file only if the child really started. Removing it first keeps one case's
    // file from answering for the next.
    std::filesystem::remove(marker);
    const auto result = run({"Mail", "--", "touch", marker.string()}, "agent");
    if (c.use_only) {
      EXPECT_EQ(result.status, 2) << result.err;
      EXPECT_NE(result.err.find("didn't hand over the hidden value of ORBALEN_VAULT_SECRET"), std::string::npos)
          << result.err;
      EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing runs with the mask as its secret";
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(std::filesystem::exists(marker));
    }
  }
}

TEST_F(RunCommand, PipesOnlyWithAMaskableValueForAnAi) {
  FakeCore core;
  std::string value;
  core.set_script([&value](std::string_view request) {
    if (request_type(request) == "get_status") return status_reply(true);
    return field_reply(value);
  });
  struct Case {
    std::string value;
    std::string caller;
    bool piped;
  };
  // Four characters is the shortest value that gets masked, so "abc" leaves the agent's child on
  // the inherited output while "abcd" needs a pipe to filter. A human caller's child never gets
  // one here.
  for (const auto& c : std::vector<Case>{{"abc", "agent", false}, {"abcd", "agent", true}, {"abcd", "human", false}}) {
    value = c.value;
    // Inherited, the child's standard output is the very pipe orbalen's is.
    const auto result = run({"Mail", "--", "sh", "-c", "readlink /proc/$$/fd/1 /proc/$PPID/fd/1"}, c.caller);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto first = result.out.substr(0, result.out.find('\n'));
    // readlink prints one line for the child's output and one for orbalen's. If inherited, both
    // name the same pipe, such as pipe:[10] twice, and the text equals the first line repeated; a
    // pipe of its own has a different number, and the comparison fails.
    EXPECT_EQ(result.out != first + "\n" + first + "\n", c.piped) << c.value << " " << c.caller;
  }
}

TEST_F(RunCommand, StopOnLockEndsTheGroup) {
  FakeCore core;
  // The script counts status requests here while the test body resets the counter between cases.
  // The first request makes it 1, below 2, so the vault is unlocked and the child can start; from
  // the second on it reports locked.
  std::atomic<int> polls{0};
  core.set_script([&polls](std::string_view request) {
    if (request_type(request) == "get_status") return status_reply(++polls < 2);
    return field_reply("value-1");
  });
  // In the first script TERM ends the group, giving 143. In the second the shell ignores TERM, and
  // the sleeps inherit that because an ignored signal stays ignored across exec; the group
  // outlives the grace period and only KILL ends it, giving 137.
  struct Case {
    std::string script;
    int status;
    double at_least;  // seconds
  };
  // The exit status tells which signal ended the group; the lower bounds
  // show the lock was waited for and the 5 s grace kept. "Well before the
  // children's 30 s" is the only upper bound, so a busy machine passes.
  const std::vector<Case> cases = {
      {"sleep 30 & sleep 30; wait", 143, 1.5},
      {"trap '' TERM; sleep 30 & sleep 30 & wait", 137, 6.0},
  };
  for (const auto& c : cases) {
    // Without this reset the second case would find the vault locked at its very first status
    // request.
    polls = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto result = run({"Mail", "--stop-on-lock", "--", "sh", "-c", c.script});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, "[orbalen] The vault locked or Orbalen quit: stopping this command\n");
    EXPECT_GE(took.count(), c.at_least);
    EXPECT_LT(took.count(), 25.0);
  }
}

// A desktop program that stops answering counts as a lock: each status
// probe gives up after the client's short time-out, and the second failed
// probe in a row ends the group, well before the children's own 30 s.
TEST_F(RunCommand, StopOnLockEndsTheGroupWhenTheDesktopHangs) {
  FakeCore core;
  const auto started = dir_.path() / "started";
  core.set_script([&started](std::string_view request) {
    if (request_type(request) != "get_status") return field_reply("value-1");
    // The child creates the file, so the core falls silent only once the command is running;
    // status requests before that are answered and the start goes through. The path reaches the
    // child's script as $0.
    if (std::filesystem::exists(started)) return Answer{"", Answer::End::hang};
    return status_reply(true);
  });
  const auto start = std::chrono::steady_clock::now();
  const auto result =
      run({"Mail", "--stop-on-lock", "--", "sh", "-c", "touch \"$0\"; sleep 30 & sleep 30; wait", started.string()});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, 143) << result.err;
  EXPECT_EQ(result.err, "[orbalen] The vault locked or Orbalen quit: stopping this command\n");
  EXPECT_GE(took.count(), 10.0) << "two probes waited out their time-out";
  EXPECT_LT(took.count(), 27.0);
}

TEST_F(RunCommand, StopOnLockQuietWhenTheChildEndsFirst) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    return request_type(request) == "get_status" ? status_reply(true) : field_reply("value-1");
  });
  const auto result = run({"Mail", "--stop-on-lock", "--", "sh", "-c", "exit 7"});
  EXPECT_EQ(result.status, 7);
  // The stop message must appear only when the lock ends the command, so an ordinary end leaves
  // standard error empty.
  EXPECT_EQ(result.err, "");
}

// A file that can't be opened yields an empty string, not an error. Callers rely on it: an absent
// trace counts as empty, and an absent status file fails the comparison with "5\n".
std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(RunCommand, NoShellAndNoSecretInAnyArgumentList) {
  const auto strace = cli::testing::find_on_path("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
  FakeCore core;
  core.set_script([](std::string_view request) {
    return request_type(request) == "get_status" ? status_reply(true) : field_reply("Traced-Secret-9");
  });
  const auto trace = dir_.path() / "execve.trace";
  auto environment = command_environment({});
  environment["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker cannot run under a tracer
  // -f follows forked processes, without which the exec of the child would go unseen. -o sends the
  // trace to a file, so the output still holds only what orbalen and env wrote.
  const auto result = cli::testing::run_program(
      strace,
      {"-f", "-qq", "-e", "trace=execve", "-o", trace.string(), ORBALEN_BINARY_PATH, "run", "Mail", "--", "env"},
      environment);
  const std::string calls = read_whole(trace);
  // Both conditions are needed: a failure with an empty trace means that strace could not trace,
  // while a failure with calls recorded is a real one and falls through to the assertion.
  if (result.status != 0 && calls.empty()) GTEST_SKIP() << "tracing is not permitted here";
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("ORBALEN_VAULT_SECRET=Traced-Secret-9\n"), std::string::npos);
  std::vector<std::string> programs;
  std::istringstream lines(calls);
  for (std::string line; std::getline(lines, line);) {
    const auto call = line.find("execve(\"");
    if (call == std::string::npos) continue;
    // strace prints the arguments of execve but shows the environment only as an address and a
    // count, so the injected variable can't cause a match. The value's 15 characters are also
    // under the 32 at which strace cuts strings by default.
    EXPECT_EQ(line.find("Traced-Secret-9"), std::string::npos);
    // 8 is the length of execve(" up to and including the quote. From execve("/usr/bin/env", ...
    // the text up to the next quote is /usr/bin/env.
    const auto start = call + 8;
    programs.push_back(line.substr(start, line.find('"', start) - start));
  }
  ASSERT_FALSE(programs.empty()) << calls;
  EXPECT_EQ(programs.front(), ORBALEN_BINARY_PATH);
  // The first program is orbalen itself. A search along PATH may try several folders, and failed
  // attempts are traced too, so each remaining entry must end in /env, whatever its folder.
  for (std::size_t i = 1; i < programs.size(); ++i) {
    EXPECT_TRUE(programs[i].ends_with("/env")) << programs[i];
    EXPECT_FALSE(programs[i].ends_with("/sh")) << programs[i];
  }
}

// Ctrl-C typed in a real terminal (a detached tmux pane): the child gets
// SIGINT, orbalen outlives it and returns the child's status. With
// --stop-on-lock the child's own group holds the terminal.
TEST_F(RunCommand, CtrlCUnderTmuxReachesTheChild) {
  const auto tmux = cli::testing::find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  FakeCore core;
  core.set_script([](std::string_view request) {
    return request_type(request) == "get_status" ? status_reply(true) : field_reply("value-1");
  });
  // The outer shell ignores SIGINT so that it survives Ctrl-C and can write the status. A shell
  // can't trap a signal that was ignored when it started, so the child's "exit 5" works only if
  // orbalen doesn't pass that state on. $STOP is unquoted so that an empty value vanishes instead
  // of becoming an empty argument. READY is created after the trap is set, and the status file is
  // renamed into place, so neither is seen too early.
  const auto script = write_file("pane.sh",
                                 "trap '' INT\n"
                                 "\"$ORB\" run Mail $STOP -- sh -c 'trap \"exit 5\" INT; : > \"$READY\"; "
                                 "while :; do sleep 0.1; done'\n"
                                 "echo $? > \"$STATUS.tmp\"; mv \"$STATUS.tmp\" \"$STATUS\"\n");
  for (const std::string stop : {"", "--stop-on-lock"}) {
    const auto ready = dir_.path() / "ready";
    const auto status = dir_.path() / "status";
    std::filesystem::remove(ready);
    std::filesystem::remove(status);
    auto environment = command_environment({});
    environment["ORB"] = ORBALEN_BINARY_PATH;
    environment["STOP"] = stop;
    environment["READY"] = ready.string();
    environment["STATUS"] = status.string();
    environment["TERM"] = "xterm";
    environment["TMUX_TMPDIR"] = dir_.path().string();
    // A separate socket name, a socket folder inside the test's directory and an empty
    // configuration keep this server apart from any tmux the user runs, so the kill-server below
    // ends only this one.
    const std::vector<std::string> server = {"-L", "orbalen-run", "-f", "/dev/null"};
    auto command = server;
    for (const std::string word : {"new-session", "-d", "-s", "run", "-x", "80", "-y", "24"}) command.push_back(word);
    command.push_back("sh " + script.string());
    ASSERT_EQ(cli::testing::run_program(tmux, command, environment).status, 0);
    // Up to 200 waits of 50 ms allow ten seconds. Sending the key before this file exists could
    // hit a child that has no trap yet.
    for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(ready)) << stop;
    auto keys = server;
    for (const std::string word : {"send-keys", "-t", "run", "C-c"}) keys.push_back(word);
    cli::testing::run_program(tmux, keys, environment);
    for (int i = 0; i < 200 && !std::filesystem::exists(status); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto end = server;
    end.push_back("kill-server");
    cli::testing::run_program(tmux, end, environment);
    // Only the child's trap exits with 5, so this value shows that the signal arrived and that
    // orbalen lived on to return the status.
    EXPECT_EQ(read_whole(status), "5\n") << stop;
  }
}

}  // namespace run_command_test
