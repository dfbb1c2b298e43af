// The project section's copied texts read by the programs that use them:
// "Copy as .env" sourced by sh (every single-line value comes back and no
// command runs) and read by python-dotenv without interpolation (every
// bare and single-quoted value), the shell quoting run by sh, and the
// usage line split by Python's shlex.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "vault_ui/vault/project_detail_rules.hpp"

namespace project_dotenv_external_test {

namespace fs = std::filesystem;
namespace models = app_core::models;

// The status stays -1 when the shell could not be started. Otherwise it is the raw wait status
// from pclose, not a plain exit code, so compare it only with 0.
struct Run {
  int status = -1;
  std::string output;
};

// Runs the command through the system shell and collects its standard output as raw bytes until
// the end of the stream. Error output is not captured, so it does not appear in the failure
// messages.
Run run(const std::string& command) {
  Run result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 512> buffer{};
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), read);
  result.status = ::pclose(pipe);
  return result;
}

// Binary mode keeps carriage returns and line feeds exactly as given. The stream closes on return,
// so the text is on disk before a tool is started to read it.
void write(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Gives two lowercase digits per byte, so "A b" becomes 412062. Comparing in hex keeps spaces,
// tabs and line breaks inside a value from upsetting the line-by-line output of the tools. The
// loop uses unsigned char because a negative char would shift into a wrong index for non-ASCII
// bytes.
std::string hex(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b". An empty
// value is printed as an empty line, so dropping those would move every later value to the wrong
// index.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class ProjectTextsAgainstTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. A directory left behind
    // under the same id is cleared first, so old files cannot affect the checks for files that
    // must not exist.
    dir_ = fs::temp_directory_path() / ("project_texts_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The position in this list becomes the key, so "$HOME" at index 5 is read back as KEY_5. The two
// touch entries would create files named x and y if a shell ran them, and the test looks for
// exactly those names.
const std::vector<std::string>& value_corpus() {
  static const std::vector<std::string> corpus = {"plain",
                                                  "with space",
                                                  "\ttab\tinside",
                                                  "a # not a comment",
                                                  "hash#glued",
                                                  "$HOME",
                                                  "$(touch x)",
                                                  "`touch y`",
                                                  "'single'",
                                                  "\"double\"",
                                                  "it's \"both\"",
                                                  R"(C:\new)",
                                                  R"(\n literal)",
                                                  "back\\slash end\\",
                                                  "cr\rinside",
                                                  "two\nlines",
                                                  "中文 值",
                                                  "",
                                                  "user@host:5432/db?a=b&c=d",
                                                  "!bang*star?[x]",
                                                  "~tilde ;semi|pipe"};
  return corpus;
}

TEST_F(ProjectTextsAgainstTools, ShAndPythonDotenvReadTheCopiedEnv) {
  models::ResolvedStage stage;
  stage.stage = "production";
  const auto& corpus = value_corpus();
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    models::ResolvedVariable variable;
    variable.key = "KEY_" + std::to_string(i);
    variable.value = base::SecretString(corpus[i]);
    stage.variables.push_back(std::move(variable));
  }
  write(dir_ / "copied.env", vault_ui::vault::dotenv_text(stage).view());

  // The file is sourced by the same shell that then prints each variable. Printing with '%s'
  // leaves backslashes alone, and tr joins the lines od would break a long value into. The closing
  // echo gives every value one line of its own, even an empty one.
  std::string script = "set -a; . ./copied.env; set +a\n";
  for (std::size_t i = 0; i < corpus.size(); ++i)
    script += "printf '%s' \"$KEY_" + std::to_string(i) + "\" | od -An -tx1 | tr -d ' \\n'; echo\n";
  write(dir_ / "read.sh", script);
  const auto sourced = run("cd '" + dir_.string() + "' && sh ./read.sh");
  ASSERT_EQ(sourced.status, 0) << sourced.output;
  const auto sh_values = lines_of(sourced.output);
  // Stops here on a mismatch, because the loop below indexes both lists by the same position.
  ASSERT_EQ(sh_values.size(), corpus.size()) << sourced.output;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    // Values with a carriage return or line feed are not compared for sh. They were still written
    // and printed, so the indices of the others hold.
    if (corpus[i].find_first_of("\r\n") != std::string::npos) continue;
    EXPECT_EQ(sh_values[i], hex(corpus[i])) << "sh read KEY_" << i;
  }
  // The script ran inside this directory, so a command substitution that got through the quoting
  // would have left its file here.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  EXPECT_FALSE(fs::exists(dir_ / "y"));

  // Prints one "key hex" line per variable, such as "KEY_5 24484f4d45" for "$HOME"; interpolation
  // is off so that the text stays as written. An empty value leaves "KEY_17 " with its trailing
  // space, which the parser below turns into an empty string.
  write(dir_ / "read.py",
        "import sys\nfrom dotenv import dotenv_values\n"
        "for k, v in dotenv_values(sys.argv[1], interpolate=False).items():\n"
        "    print(k, (v or '').encode().hex())\n");
  const auto python = run(std::string(ORBALEN_SYSTEM_PYTHON3) + " -B '" + (dir_ / "read.py").string() + "' '" +
                          (dir_ / "copied.env").string() + "'");
  ASSERT_EQ(python.status, 0) << python.output;
  std::map<std::string, std::string> read_by_python;
  for (const auto& line : lines_of(python.output)) {
    const auto space = line.find(' ');
    if (space != std::string::npos) read_by_python[line.substr(0, space)] = line.substr(space + 1);
  }
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    // Asks the quoting function itself which style it chose, so the skipped set follows the rules
    // and need not be listed here.
    const auto quoted = vault_ui::vault::dotenv_quote(corpus[i]);
    if (quoted.view().starts_with("\"")) continue;  // python-dotenv reads escapes of its own there
    EXPECT_EQ(read_by_python["KEY_" + std::to_string(i)], hex(corpus[i])) << "python-dotenv read KEY_" << i;
  }
}

// Each title goes through two readers: sh prints the quoted title back, then shlex splits the
// whole usage line. The stage name contains a space on purpose and must come back as one part.
TEST_F(ProjectTextsAgainstTools, ShellQuotedTitlesAndTheUsageLineSplit) {
  const std::vector<std::string> titles = {"web-app",   "My App",     "it's mine", "$(touch z)", "`id`",      "a\"b",
                                           "支付 服务", "semi;colon", "-dash",     "a\\b",       "tab\there", ""};
  for (const auto& title : titles) {
    write(dir_ / "print.sh", "printf %s " + vault_ui::vault::shell_quote(title));
    const auto printed = run("cd '" + dir_.string() + "' && sh ./print.sh");
    EXPECT_EQ(printed.output, title) << title;

    const auto line = vault_ui::vault::usage_command_line(app_core::l10n::AppLocalizations::en(), title, "prod stage");
    write(dir_ / "line.txt", line);
    write(dir_ / "split.py",
          "import shlex, sys\nfor part in shlex.split(open(sys.argv[1], encoding='utf-8').read()):\n"
          "    print(part.encode().hex())\n");
    const auto split = run(std::string(ORBALEN_SYSTEM_PYTHON3) + " -B '" + (dir_ / "split.py").string() + "' '" +
                           (dir_ / "line.txt").string() + "'");
    // Eight parts are expected for every title. The empty title must still be a part of its own,
    // seen here as an empty line; if it vanished, "--stage" would be taken as the project's value.
    const std::vector<std::string> expected = {hex("orbalen"), hex("run"),        hex("--project"), hex(title),
                                               hex("--stage"), hex("prod stage"), hex("--"),        hex("<command>")};
    EXPECT_EQ(lines_of(split.output), expected) << line;
  }
  EXPECT_FALSE(fs::exists(dir_ / "z"));
}

}  // namespace project_dotenv_external_test
