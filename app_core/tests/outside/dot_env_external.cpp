// The .env reader against python-dotenv (no interpolation) on the part of
// the grammar both read alike: bare values, comments after " #", glued
// '#', export, white space around '=', single quotes without backslashes,
// and double quotes with \n, \r, \" and \\. Where they differ on purpose
// (checked in the unit tests): the first of a repeated name wins here,
// lower-case names and single variables are not .env text, \$ and \` are
// undone, other backslash pairs and single-quote escapes stay as written,
// quotes do not span lines, and only a space (not a tab) opens a comment.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app_core/services/dot_env.hpp"
#include "app_core/tests/outside/outside_support.hpp"

namespace dot_env_external {

namespace fs = std::filesystem;

std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// python-dotenv's reading of the file: key to value.
std::map<std::string, std::string> dotenv_values(const fs::path& file) {
  const std::string script =
      "import sys\nfrom dotenv import dotenv_values\n"
      "for k, v in dotenv_values(sys.argv[1], interpolate=False).items():\n"
      "    print(k, (v or '').encode().hex())\n";
  const fs::path script_file = file.parent_path() / "read_env.py";
  outside_support::write_file(script_file, script);
  const auto run =
      outside_support::run_tool(outside_support::python3() + " -B " + outside_support::quoted(script_file) + " " +
                                outside_support::quoted(file) + " 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < run.output.size()) {
    auto end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    const std::string line = run.output.substr(start, end - start);
    const auto space = line.find(' ');
    if (space != std::string::npos) values[line.substr(0, space)] = from_hex(line.substr(space + 1));
    start = end + 1;
  }
  return values;
}

TEST(DotEnvAgainstPythonDotenv, TheSharedGrammarReadsTheSame) {
  const fs::path folder = fs::temp_directory_path() / ("dot_env_oracle_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string text =
      "# a comment\n"
      "\n"
      "PLAIN=value\n"
      "export EXPORTED=yes\n"
      "  SPACED = around equals  \n"
      "WITH_COMMENT=kept # dropped\n"
      "GLUED=a#b\n"
      "URL=postgres://u:p@db.example:5432/app?sslmode=require\n"
      "SINGLE='it is $HOME and \"x\"'\n"
      "DOUBLE=\"line one\\nline two \\\"quoted\\\" back\\\\slash\"\n"
      "CARRIAGE=\"a\\rb\"\n"
      "QUOTED_COMMENT=\"in quotes\" # after\n"
      "EMPTY=\n"
      "EMPTY_QUOTES=\"\"\n"
      "CHINESE=中文值\n"
      "INNER_SPACES=a b  c\r\n"
      "LAST=end";
  const fs::path file = folder / "sample.env";
  outside_support::write_file(file, text);
  const auto oracle = dotenv_values(file);
  const auto parsed = app_core::services::parse_dot_env(text);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->variables.size(), oracle.size());
  for (const auto& variable : parsed->variables) {
    const auto found = oracle.find(variable.key);
    ASSERT_NE(found, oracle.end()) << variable.key;
    EXPECT_EQ(variable.value.view(), found->second) << variable.key;
  }
  fs::remove_all(folder);
}

}  // namespace dot_env_external
