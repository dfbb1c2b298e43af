// status, init, generate, completions and man, run as the real program
// against the scripted core; the project-file reader and the kind labels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "cli/commands/item_words.hpp"
#include "cli/commands/simple_commands.hpp"
#include "cli/tests/command_fixture.hpp"

namespace simple_commands_test {

using cli::testing::CommandCall;
using platform::testing::FakeCore;
using platform::testing::reply_data;
using platform::testing::reply_error;

class SimpleCommands : public cli::testing::CommandFixture {};

TEST_F(SimpleCommands, StatusInBothLanguagesAndJson) {
  FakeCore core;
  // A script answers however many requests come, which suits the loop below: it runs the program
  // once per case against the same core.
  core.set_script([](std::string_view) {
    return reply_data(R"({"running":true,"unlocked":false,"protocol_version":1,"as_ai":false})");
  });
  struct Case {
    std::string lang;
    std::vector<std::string> arguments;
    std::string out;
  };
  // The words follow the language, but the JSON does not. Its members come out sorted by name,
  // as_ai is left out, and --json works on either side of the command name.
  const std::vector<Case> cases = {
      {"en", {"status"}, "Running:  yes\nUnlocked: no\nProtocol: v1\n"},
      {"zh", {"status"}, "在运行:是\n已解锁:否\n协议版本:v1\n"},
      {"en", {"status", "--json"}, "{\"protocol_version\":1,\"running\":true,\"unlocked\":false}\n"},
      {"zh", {"--json", "status"}, "{\"protocol_version\":1,\"running\":true,\"unlocked\":false}\n"},
  };
  for (const auto& c : cases) {
    auto run = run_orbalen({c.arguments, c.lang});
    // The report still goes to standard output in full, so a script can tell a locked vault by the
    // status alone without losing the text.
    EXPECT_EQ(run.status, 4) << "locked has its own exit status: " << run.err;
    EXPECT_EQ(run.out, c.out) << c.lang;
  }
  EXPECT_EQ(last_request(core, "get_status")["id"], "cli");
}

TEST_F(SimpleCommands, StatusWithoutTheAppNamesTheEndpoint) {
  // No FakeCore is made in this test, so nothing listens at the endpoint and the connection itself
  // fails.
  auto run = run_orbalen({{"status"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("orbalen: Can't connect to Orbalen (")) << run.err;
  EXPECT_TRUE(run.out.empty());
}

TEST_F(SimpleCommands, GenerateSendsOnlyTheFlagsGiven) {
  FakeCore core;
  core.set_script([](std::string_view) { return reply_data(R"({"password":"p4ss-w0rd","entropy_bits":80.5})"); });
  auto run = run_orbalen({{"generate", "--no-symbols", "-l", "32"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "p4ss-w0rd\n");
  // Checked on the request the core received, not on the output: --no-symbols has to arrive as
  // symbols = false, and -l as a number rather than a string.
  const auto sent = last_request(core, "cli_generate");
  EXPECT_EQ(sent["length"], 32);
  EXPECT_EQ(sent["symbols"], false);
  // Left for the core's defaults (written as null, as the encoder does).
  for (const char* absent : {"lowercase", "uppercase", "digits", "exclude_ambiguous"})
    EXPECT_TRUE(!sent.contains(absent) || sent[absent].is_null()) << absent;
  run = run_orbalen({{"generate", "--exclude-ambiguous", "--json"}});
  // Plain output is the password alone, so it can be piped on; the entropy shows up in the JSON
  // form.
  EXPECT_EQ(run.out, "{\"entropy_bits\":80.5,\"password\":\"p4ss-w0rd\"}\n");
  EXPECT_EQ(last_request(core, "cli_generate")["exclude_ambiguous"], true);
}

TEST_F(SimpleCommands, GenerateFailureIsTheCoresText) {
  FakeCore core;
  // The length is not checked before sending: 0 goes to the core, and the core's refusal is what
  // the user reads. The test looks for a part of the text, so the words around it may change.
  core.set_script([](std::string_view) { return reply_error("invalid_argument: length must be 1-256"); });
  auto run = run_orbalen({{"generate", "-l", "0"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("length must be 1-256"), std::string::npos) << run.err;
}

TEST_F(SimpleCommands, CompletionsAndManNeedNoApp) {
  for (const char* shell : {"bash", "elvish", "fish", "powershell", "zsh"}) {
    // Again no core is running; a command that tried to connect would fail here with status 1, as
    // status does above.
    auto run = run_orbalen({{"completions", shell}});
    EXPECT_EQ(run.status, 0) << shell << run.err;
    EXPECT_NE(run.out.find("orbalen"), std::string::npos) << shell;
  }
  auto man = run_orbalen({{"man"}, "zh"});
  EXPECT_EQ(man.status, 0) << man.err;
  EXPECT_TRUE(man.out.starts_with(".TH")) << man.out.substr(0, 40);
}

TEST_F(SimpleCommands, LocalCommandsRunWithoutAnEndpoint) {
  // A runtime folder open to others: every pipe command refuses it, while
  // the commands that never reach the pipe still run.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  // No core runs here either, so the status command would fail in any case; what tells the two
  // kinds of command apart is that completions still ends with 0.
  auto status = run_orbalen({{"status"}});
  EXPECT_EQ(status.status, 1);
  EXPECT_FALSE(status.err.empty());
  EXPECT_EQ(run_orbalen({{"completions", "bash"}}).status, 0);
  // The bit is taken away again so that the fixture's folder ends the test as private as it began.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_read, std::filesystem::perm_options::remove);
}

class InitCommand : public cli::testing::CommandFixture {
 protected:
  // Runs init with `folder` as its working folder. The change of folder happens in a shell, so the
  // test process keeps its own. The program's path follows the script and so arrives as $0, and
  // exec makes the program's exit status the shell's. Folder and arguments are put in single
  // quotes without escaping, so none of them may contain a single quote.
  cli::testing::ProgramRun init_in(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                   const std::string& lang = "en") {
    std::string command = "cd '" + folder.string() + "' && exec \"$0\" init";
    for (const auto& argument : arguments) command += " '" + argument + "'";
    return cli::testing::run_program("/bin/sh", {"-c", command, ORBALEN_BINARY_PATH}, command_environment({{}, lang}));
  }
  // A file that can't be opened reads as an empty string, so a missing file shows up as a mismatch
  // in the caller's comparison.
  static std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(InitCommand, WritesTheOneLineAndRefusesToOverwrite) {
  const auto folder = dir_ / "my-app";
  std::filesystem::create_directories(folder);
  auto run = init_in(folder, {});
  ASSERT_EQ(run.status, 0) << run.err;
  // Without an argument the project takes the name of the working folder, here "my-app".
  EXPECT_EQ(contents(folder / ".orbalen"), "project = \"my-app\"\n");
  // The second line is pinned by its first word alone, which leaves the rest of that hint free to
  // be reworded.
  EXPECT_TRUE(run.out.starts_with("Wrote " + (folder / ".orbalen").string() + ": project = \"my-app\"\nAI "))
      << run.out;

  run = init_in(folder, {"other"}, "zh");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: " + (folder / ".orbalen").string() + " 已存在,加 --force 覆盖\n");
  // The refused run was given another name, "other", so an overwrite would be visible here even if
  // the status and message were right.
  EXPECT_EQ(contents(folder / ".orbalen"), "project = \"my-app\"\n");

  run = init_in(folder, {"say \"hi\"", "--force"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(contents(folder / ".orbalen"), "project = \"say \"hi\"\"\n");
  EXPECT_EQ(cli::find_project_file_from(folder), "say \"hi");
  // The file names the project for commands run below the folder, so other users must not be able
  // to rewrite it.
  const auto mode = std::filesystem::status(folder / ".orbalen").permissions();
  EXPECT_EQ(mode & std::filesystem::perms::others_write, std::filesystem::perms::none);
}

TEST(ProjectFile, ReaderForms) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  // Both = and : separate, quotes and a carriage return are stripped, and a bare word alone is a
  // name. A line with another key is passed over, so "name = other" gives way to "x". An empty
  // name does not end the search through the lines, hence "second", and spaces are trimmed outside
  // a name but kept inside it.
  const std::vector<Case> cases = {
      {"project = \"demo\"\n", "demo"},
      {"project: 'demo'\r\n", "demo"},
      {"demo\n", "demo"},
      {"# comment\n\nname = other\nproject=x\n", "x"},
      {"# only a comment\n", std::nullopt},
      {"project = \"\"\nproject = second\n", "second"},
      {"  project  =  spaced name  \n", "spaced name"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::project_name_in(c.text), c.name) << c.text;
}

TEST(ProjectFile, SearchGoesUpPastCommentOnlyFiles) {
  base::testing::TempDir dir{"orbalen-project-file"};
  const auto inner = dir / "a" / "b";
  std::filesystem::create_directories(inner);
  std::ofstream(dir / ".orbalen") << "project: top\n";
  std::ofstream(dir / "a" / ".orbalen") << "# nothing here\n";
  // The inner folder has no file and the one above it has a file without a name. Neither stops the
  // climb, so a -> b resolves to the name two levels up.
  EXPECT_EQ(cli::find_project_file_from(inner), "top");
}

// Only a regular file of its own, of at most 1 MiB, names a project: a FIFO
// would hang every command run below it, a link could make it any file.
TEST(ProjectFile, OnlyASmallRegularFileNamesTheProject) {
  base::testing::TempDir dir{"orbalen-project-file-kinds"};
  std::ofstream(dir / ".orbalen") << "project: top\n";
  // Makes a folder below the top one and lets `place` put something at its .orbalen path. A search
  // from the returned folder meets that first and falls back to "top" if it is refused.
  const auto make = [&](const std::string& name, auto&& place) {
    const auto folder = dir / name;
    std::filesystem::create_directories(folder);
    place(folder / ".orbalen");
    return folder;
  };
  // The link's target is a regular file with a good name, so following the link would give
  // "linked" and the test would notice.
  std::ofstream(dir / "elsewhere.txt") << "project: linked\n";
  const auto linked = make("linked", [&](const std::filesystem::path& file) {
    std::filesystem::create_symlink(dir / "elsewhere.txt", file);
  });
  // ASSERT_EQ returns from the function it stands in, which must return void; here that is the
  // lambda, so after a failure make still goes on and returns the folder.
  const auto fifo = make("fifo", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); });
  const auto large = make("large", [](const std::filesystem::path& file) {
    // The first line is 15 bytes and the padding 1 MiB, so the file is 15 bytes over the limit.
    // The name itself is valid and comes first, which leaves size as the one ground for refusal.
    std::ofstream(file) << "project: large\n" << std::string(1 << 20, '#');
  });
  const auto small =
      make("small", [](const std::filesystem::path& file) { std::ofstream(file) << "project: small\n"; });
  // Each refused file leaves the search to the folders above it.
  EXPECT_EQ(cli::find_project_file_from(linked), "top");
  EXPECT_EQ(cli::find_project_file_from(fifo), "top");
  EXPECT_EQ(cli::find_project_file_from(large), "top");
  // The counterpart to the refusals: a plain small file does win over the one above it, so "top"
  // is not simply the answer to every search.
  EXPECT_EQ(cli::find_project_file_from(small), "small");
}

TEST(KindLabels, KnownAndUnknown) {
  EXPECT_EQ(cli::kind_label(cli::ipc::Lang::en, "api_token"), "API token");
  EXPECT_EQ(cli::kind_label(cli::ipc::Lang::zh, "project"), "开发项目");
  // A kind without a label of its own is shown as its raw name, so a new kind from the core still
  // prints something.
  EXPECT_EQ(cli::kind_label(cli::ipc::Lang::zh, "note"), "note");
  EXPECT_EQ(cli::yes_no(cli::ipc::Lang::zh, false), "否");
}

}  // namespace simple_commands_test
