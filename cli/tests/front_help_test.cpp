// The help of the real binary against golden files, in both languages.
// ORBALEN_UPDATE_GOLDEN=1 rewrites the files from the binary's output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"

namespace front_help_test {

using cli::testing::clean_environment;
using cli::testing::ProgramRun;
using cli::testing::run_program;

// Runs the built binary once under a home directory of its own. The directory lasts only until the
// return, so what one run writes there can't change the help of the next; the caller gets the
// status and both streams back in the ProgramRun.
ProgramRun run_in(std::string_view lang, const std::vector<std::string>& args) {
  base::testing::TempDir home;
  auto env = clean_environment(home.path().string());
  env["ORBALEN_LANG"] = std::string(lang);
  return run_program(ORBALEN_BINARY_PATH, args, env);
}

// A file that can't be opened gives an empty string, not an error, so a missing golden file shows
// up in MatchesGoldenFiles as a difference from the whole output. Binary mode keeps the line ends
// as they are stored.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The file is a bare stem such as copy.short; the test adds the language directory in front and
// .txt behind.
struct GoldenCase {
  std::string file;
  std::vector<std::string> args;
};

// Built once, on the first call, by crossing seven commands with the two help forms: fourteen
// cases. The entry project-set, for example, yields project-set.short with the arguments project
// set -h and project-set.long with project set --help. A new command here needs its two files in
// each language directory.
const std::vector<GoldenCase>& golden_cases() {
  static const std::vector<GoldenCase> cases = [] {
    std::vector<GoldenCase> out;
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands{
        {"root", {}},
        {"run", {"run"}},
        {"copy", {"copy"}},
        {"search", {"search"}},
        {"completions", {"completions"}},
        {"install-native-host", {"install-native-host"}},
        {"project-set", {"project", "set"}},
    };
    for (const auto& [name, path] : commands)
      for (const std::string form : {"-h", "--help"}) {
        // A fresh copy for each form; appending to a shared list would leave -h in front of
        // --help.
        auto args = path;
        args.push_back(form);
        out.push_back({name + (form == "-h" ? ".short" : ".long"), args});
      }
    return out;
  }();
  return cases;
}

// The parameter is the language, used both as the value of ORBALEN_LANG and as the name of the
// directory below help/.
class FrontHelpGolden : public ::testing::TestWithParam<std::string_view> {};

TEST_P(FrontHelpGolden, MatchesGoldenFiles) {
  // Only the presence of the variable counts: a value of 0 or an empty one turns the rewrite on as
  // well.
  const bool update = std::getenv("ORBALEN_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : golden_cases()) {
    std::string path = std::string(ORBALEN_GOLDEN_DIR) + "/help/" + std::string(GetParam()) + "/" + c.file + ".txt";
    SCOPED_TRACE(path);
    auto run = run_in(GetParam(), c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before read_file opens it on the next line. A named stream still open there could leave
    // the comparison reading a partial file.
    if (update) std::ofstream(path, std::ios::binary) << run.out;
    EXPECT_EQ(run.out, read_file(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, FrontHelpGolden, ::testing::Values("en", "zh"));

// These pieces are spelled out here because a golden rewrite would accept any new text without
// complaint. Each search pins one fragment and leaves the layout around it free.
TEST(FrontHelp, ChineseLayoutKeepsWhatItMust) {
  EXPECT_NE(run_in("zh", {"copy", "-h"}).out.find("[默认:30]"), std::string::npos);
  EXPECT_NE(run_in("zh", {"completions", "-h"}).out.find("[可选值:bash, elvish, fish, powershell, zsh]"),
            std::string::npos);
  auto search = run_in("zh", {"search", "-h"}).out;
  EXPECT_NE(search.find("用法:orbalen search [选项] <关键词>\n"), std::string::npos);
  EXPECT_NE(search.find("参数:\n  <关键词>\n          关键词(不区分大小写)\n"), std::string::npos);
  EXPECT_NE(search.find("选项:\n"), std::string::npos);
  EXPECT_NE(run_in("zh", {"install-native-host", "-h"}).out.find("--extension-id <ID>"), std::string::npos);
  auto root = run_in("zh", {"--help"}).out;
  EXPECT_NE(root.find("用法:orbalen [选项] <命令>\n"), std::string::npos);
  EXPECT_NE(root.find("命令:\n"), std::string::npos);
  EXPECT_NE(root.find("Orbalen 命令行\n"), std::string::npos);
  // The English placeholder must be gone entirely, not merely joined by the Chinese one found
  // above.
  EXPECT_EQ(root.find("[OPTIONS]"), std::string::npos);
}

TEST(FrontHelp, HiddenCommandsAreNeverListed) {
  for (std::string_view lang : {"en", "zh"}) {
    auto root = run_in(lang, {"--help"}).out;
    // The blanks and line ends tie each name to the command column. "  native-host" doesn't match
    // inside install-native-host, where a dash comes before it, and "  help " doesn't match the
    // option --help.
    for (std::string_view name : {"__clear-clipboard", "  native-host", "  mcp\n", "  mcp ", "  help\n", "  help "})
      EXPECT_EQ(root.find(name), std::string::npos) << lang << " " << name;
    auto project = run_in(lang, {"project", "--help"}).out;
    // The two leading blanks keep link from being satisfied by unlink, and set by unset.
    for (std::string_view name : {"list", "get", "export", "set", "unset", "link", "unlink", "env", "open"})
      EXPECT_NE(project.find("  " + std::string(name)), std::string::npos) << lang << " " << name;
  }
}

// Every line of a command's own help says what it is: the programs'
// entry points and project open included.
TEST(FrontHelp, EntryPointsAndProjectOpenDescribeThemselves) {
  // One fragment per row: a command with several lines to check is repeated, and the binary runs
  // again for each row.
  struct HelpCase {
    std::vector<std::string> arguments;
    std::string_view english;
  };
  const std::vector<HelpCase> cases = {
      {{"mcp", "--help"}, "Run the MCP server on standard input and output"},
      {{"native-host", "--help"}, "native messaging host"},
      {{"project", "open", "--help"}, "Open one environment of a project to AI for a while"},
      {{"project", "open", "--help"}, "How long it stays open"},
      {{"project", "open", "--help"}, "Environment"},
      {{"init", "--help"}, "to an Orbalen project"},
  };
  for (const HelpCase& c : cases) {
    const auto run = run_in("en", c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments[0];
    EXPECT_NE(run.out.find(c.english), std::string::npos) << c.arguments[0] << ": " << run.out;
  }
  // No argument line is left without its description.
  const auto open = run_in("zh", {"project", "open", "--help"}).out;
  EXPECT_EQ(open.find("  <NAME>\n"), std::string::npos) << open;
  EXPECT_EQ(open.find("  <STAGE>\n"), std::string::npos) << open;
  EXPECT_NE(open.find("开放多久"), std::string::npos) << open;
}

// The -h and --help forms print the same text for copy, while run has a longer form that adds
// worked examples. One of those example lines is looked for, so the difference can't come from
// something trivial.
TEST(FrontHelp, ShortAndLongHelpDifferOnlyForRun) {
  for (std::string_view lang : {"en", "zh"}) {
    EXPECT_EQ(run_in(lang, {"copy", "-h"}).out, run_in(lang, {"copy", "--help"}).out);
    auto short_help = run_in(lang, {"run", "-h"}).out;
    auto long_help = run_in(lang, {"run", "--help"}).out;
    EXPECT_NE(short_help, long_help);
    EXPECT_NE(long_help.find("orbalen run gh-token -- gh auth status\n"), std::string::npos);
  }
}

TEST(FrontHelp, StatusListsOnlyJsonAndHelp) {
  auto help = run_in("en", {"status", "--help"}).out;
  // Compared whole, so an option that leaks in from another command fails here. The six blanks
  // before --json line it up with --help, which has "-h, " in front.
  EXPECT_EQ(help,
            "Check whether Orbalen is running and unlocked\n\nUsage: orbalen status [OPTIONS]\n\nOptions:\n"
            "      --json  Print JSON instead of plain text (for scripts)\n  -h, --help  Print help\n");
}

TEST(FrontHelp, VersionInBothLanguages) {
  for (std::string_view lang : {"en", "zh"})
    for (std::string flag : {"-V", "--version"}) {
      auto run = run_in(lang, {flag});
      EXPECT_EQ(run.status, 0);
      // The version is written out, so raising the program's version means changing this line too.
      // It reads the same in both languages.
      EXPECT_EQ(run.out, "orbalen 1.12.4\n");
      EXPECT_EQ(run.err, "");
    }
}

}  // namespace front_help_test
