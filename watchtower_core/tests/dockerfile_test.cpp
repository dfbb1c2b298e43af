/*
 * Tests the search for secrets in Dockerfiles, first on plain text and file names, then on a
 * folder tree in a temporary directory. In the tree tests, name_projects writes two config files
 * into a pretend home, collect_project_dirs reads project folders from them, and scan_dockerfiles
 * walks those folders and returns the hits. The home path is passed in, so the user's own files
 * are not touched.
 */
#include "watchtower_core/dockerfile/dockerfile.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"

namespace watchtower_core::dockerfile {
namespace dockerfile_test {

namespace fs = std::filesystem;
using Kind = DockerfileHitKind;

// Creates missing parent folders and replaces an existing file. Binary mode keeps line ends
// exactly as given.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string json_string(const fs::path& path) {
  std::string out = "\"";
  // Escapes quotes and backslashes, which is enough for JSON as long as the path holds no control
  // characters.
  for (char c : path.string()) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

TEST(Dockerfile, Instructions) {
  struct Case {
    std::string text;
    std::vector<TextHit> hits;
  };
  const std::vector<Case> cases = {
      {"ENV API_TOKEN=abc123", {{"API_TOKEN", 1, Kind::Hardcoded}}},
      {"ENV API_TOKEN=changeme", {}},
      {"ENV API_TOKEN=<token>", {}},
      {"ENV API_TOKEN=your-token", {}},
      {"FROM a\nARG NPM_TOKEN", {{"NPM_TOKEN", 2, Kind::BuildArg}}},
      {"ARG NPM_TOKEN\nFROM a", {}},
      {"FROM a AS b\nARG NPM_TOKEN\nFROM c", {}},
      {"ARG NPM_TOKEN", {{"NPM_TOKEN", 1, Kind::BuildArg}}},
      {"FROM a\nENV NPM_TOKEN=$NPM_TOKEN", {{"NPM_TOKEN", 2, Kind::EnvFromArg}}},
      {"FROM a\nENV NPM_TOKEN=${NPM_TOKEN}", {{"NPM_TOKEN", 2, Kind::EnvFromArg}}},
      {"FROM a\nENV NPM_TOKEN=$NPM_TOKEN\nFROM b", {}},
      {"FROM a\nARG NPM_TOKEN=$OTHER", {{"NPM_TOKEN", 2, Kind::BuildArg}}},
      {"ENV DB_PASSWORD_FILE=/run/secrets/db", {}},
      {"ENV DB_PWD=x", {{"DB_PWD", 1, Kind::Hardcoded}}},
      {"ENV PWD=/app", {}},
      {"ENV SSH_KEY=abc", {{"SSH_KEY", 1, Kind::Hardcoded}}},
      {"ENV KEY=abc", {{"KEY", 1, Kind::Hardcoded}}},
      {"ENV PRIMARY_KEY=abc", {}},
      {"ENV CACHE-KEY=abc", {}},
      {"ENV MY_KEYS=abc", {}},
      {"env api_token=abc", {{"api_token", 1, Kind::Hardcoded}}},
      {"ENV SECRET_TOKEN my value", {{"SECRET_TOKEN", 1, Kind::Hardcoded}}},
      {"ENV SECRET_TOKEN", {}},
      {"ENV A=1 SECRET=abc B=2", {{"SECRET", 1, Kind::Hardcoded}}},
      {"ENV TOKEN=\"a b\"", {{"TOKEN", 1, Kind::Hardcoded}}},
      {"ENV TOKEN='a b' X=1", {{"TOKEN", 1, Kind::Hardcoded}}},
      {"ENV TOKEN=\"\"", {}},
      {"\n\nENV A=1 \\\n# a comment\n    B=2 \\\n    DB_PASSWORD=hunter2\nENV OTHER_TOKEN=x",
       {{"DB_PASSWORD", 3, Kind::Hardcoded}, {"OTHER_TOKEN", 7, Kind::Hardcoded}}},
      {"ENV GITHUB_TOKEN=abc \\", {{"GITHUB_TOKEN", 1, Kind::Hardcoded}}},
      {"ENV MY_PASS=x\r\nENV MAX_TOKEN=x", {{"MY_PASS", 1, Kind::Hardcoded}}},
      {"RUN TOKEN=abc make", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_dockerfile_text(c.text), c.hits) << c.text;
}

TEST(Dockerfile, KeywordsAndNames) {
  EXPECT_EQ(instruction_keyword("env A=1"), "ENV");
  EXPECT_EQ(instruction_keyword(""), "");
  for (const char* name : {"Dockerfile", "Containerfile", "Dockerfile.prod", "api.Dockerfile", "DOCKERFILE"})
    EXPECT_TRUE(is_dockerfile_name(name)) << name;
  // A .dockerignore ending wins over the Dockerfile prefix, and a suffix needs a dot, so
  // dockerfile-dev is not taken.
  for (const char* name : {"Dockerfile.dockerignore", ".dockerignore", "dockerfile-dev", "README"})
    EXPECT_FALSE(is_dockerfile_name(name)) << name;
}

class DockerfileWalk : public ::testing::Test {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path project() const { return dir_.path() / "work" / "app"; }

  void name_projects(const std::vector<fs::path>& claude, const std::vector<std::string>& codex_lines) {
    std::string json = "{\"numStartups\": 3, \"projects\": {";
    for (std::size_t i = 0; i < claude.size(); ++i) json += (i ? ", " : "") + json_string(claude[i]) + ": {}";
    // The projects are the keys of the object and their values stay empty. numStartups is an
    // unrelated key the reader has to pass over.
    write(home() / ".claude.json", json + "}}");
    std::string toml = "model = \"x\"\n";
    // Ends these lines with \r\n while the first has a bare \n, so the reader must cope with both.
    for (const auto& line : codex_lines) toml += line + "\r\n";
    write(home() / ".codex" / "config.toml", toml);
  }

  base::testing::TempDir dir_{"orbalen-dockerfile"};
};

TEST_F(DockerfileWalk, WalkLimitsSkipsAndReadsOnce) {
  const fs::path p = project();
  write(p / "Dockerfile", "ENV ROOT_TOKEN=a B_TOKEN=b\nENV A_TOKEN=c\n");
  // Five folders below the project is the deepest level still read; the sixth, written next, is
  // not.
  write(p / "a" / "b" / "c" / "d" / "e" / "Dockerfile", "ENV DEPTH5_TOKEN=x");
  write(p / "a" / "b" / "c" / "d" / "e" / "f" / "Dockerfile", "ENV DEPTH6_TOKEN=x");
  write(p / "node_modules" / "x" / "Dockerfile", "ENV MODULE_TOKEN=x");
  write(p / ".hidden" / "Dockerfile", "ENV HIDDEN_TOKEN=x");
  // The ENV line is 16 bytes, so the file is exactly 1 MiB and still read. The next file is 17
  // bytes over and skipped.
  write(p / "big" / "Dockerfile", "ENV BIG_TOKEN=x\n" + std::string((1 << 20) - 16, '#'));
  write(p / "huge" / "Dockerfile", "ENV HUGE_TOKEN=x\n" + std::string(1 << 20, '#'));
  write(dir_.path() / "outside" / "Dockerfile", "ENV LINKED_TOKEN=x");
  // Neither a linked folder nor a linked file is followed, so LINKED_TOKEN must not appear.
  fs::create_directory_symlink(dir_.path() / "outside", p / "linked");
  fs::create_symlink(dir_.path() / "outside" / "Dockerfile", p / "linked.Dockerfile");
  // Named by both tools, with a "." part and a doubled separator; home and
  // the root are never walked.
  name_projects(
      {p, p / "." / "a" / ".." / "", home(), "/"},
      {"[projects.\"" + p.string() + "//\"]", "  [projects.\"" + home().string() + "\"]  ", "[projects.\"/\"]"});
  write(home() / "Dockerfile", "ENV HOME_TOKEN=x");

  const auto dirs = collect_project_dirs(home());
  ASSERT_EQ(dirs.size(), 2u);  // p and p/a/.. (walked, yet its files are read once)
  const auto scan = scan_dockerfiles(home());
  std::vector<std::string> names;
  for (const auto& hit : scan.hits) names.push_back(hit.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B_TOKEN", "ROOT_TOKEN", "A_TOKEN", "DEPTH5_TOKEN", "BIG_TOKEN"}));
  // The root, depth-five and 1 MiB files. The root file is reached through both project folders
  // but counted once.
  EXPECT_EQ(scan.dockerfiles_read, 3u);
  EXPECT_EQ(scan.hits[0].path, p / "Dockerfile");
  EXPECT_EQ(scan.hits[2].line, 2u);
  EXPECT_EQ(hit_kind_label(scan.hits[0].kind), "hardcoded");
}

TEST_F(DockerfileWalk, DoubledBackslashesAndBrokenConfigs) {
  name_projects({}, {R"([projects."C:\\Users\\me\\app"])"});
  // Has to follow name_projects, which writes the same file. The text after the closing brace
  // makes it invalid JSON.
  write(home() / ".claude.json", "{\"projects\": {\"/x\": {}}} trailing");
  fs::create_directories(home());
  EXPECT_TRUE(collect_project_dirs(home()).empty());
  // On POSIX a backslash is an ordinary character, so this is one folder with single backslashes
  // in its name. The config below doubles them, and the folder is found only if the doubling is
  // undone.
  const fs::path odd = dir_.path() / R"(C:\Users\me\app)";
  fs::create_directories(odd);
  name_projects({}, {"[projects.\"" + dir_.path().string() + R"(/C:\\Users\\me\\app"])"});
  EXPECT_EQ(collect_project_dirs(home()), std::vector<fs::path>{odd});
}

}  // namespace dockerfile_test
}  // namespace watchtower_core::dockerfile
