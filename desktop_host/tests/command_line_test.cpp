/*
 * Turns start arguments into a request through desktop_host::parse_start_request, row by row, and
 * then checks the desktop entry that registers the program for links. The entry is first judged by
 * the external desktop-file-validate tool and then searched for two exact lines. That second part
 * needs the tool and the source folder at run time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "desktop_host/command_line.hpp"

namespace command_line_test {

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::string link;
  bool hidden;
};

TEST(StartRequest, LinksAndTheAutostartFlag) {
  // The scheme matches in any letter case but needs its colon. The first link wins and comes back
  // as typed. A link on either side of --autostart makes hidden false.
  const std::vector<Case> cases = {
      {"nothing", {}, "", false},
      {"a link", {"orbalen://item/x"}, "orbalen://item/x", false},
      {"the scheme in capitals", {"ORBALEN://unlock"}, "ORBALEN://unlock", false},
      {"mixed case", {"OrBaLeN:item"}, "OrBaLeN:item", false},
      {"the word without a colon", {"orbalen"}, "", false},
      {"the word and more without a colon", {"orbalenx://item"}, "", false},
      {"the first link wins", {"--x", "orbalen://a", "orbalen://b"}, "orbalen://a", false},
      {"autostart", {"--autostart"}, "", true},
      {"autostart in capitals", {"--AUTOSTART"}, "", true},
      {"autostart after other arguments", {"--verbose", "--autostart"}, "", true},
      {"autostart with a link is not hidden", {"--autostart", "orbalen://item/x"}, "orbalen://item/x", false},
      {"a link then autostart", {"orbalen://item/x", "--autostart"}, "orbalen://item/x", false},
      {"only the whole flag", {"--autostart=1"}, "", false},
      {"a bare scheme", {"orbalen:"}, "orbalen:", false},
  };
  for (const auto& c : cases) {
    const auto request = desktop_host::parse_start_request(c.arguments);
    EXPECT_EQ(request.deep_link, c.link) << c.name;
    EXPECT_EQ(request.started_hidden, c.hidden) << c.name;
  }
}

}  // namespace command_line_test

namespace command_line_test {

// The installed entry that makes the desktop start the program for links.
TEST(DesktopEntry, ValidatesAndStartsTheProgramWithTheLink) {
  const std::string entry = std::string(ORBALEN_SOURCE_DIR) + "/desktop_host/orbalen.desktop";
  // popen passes on standard output only, so 2>&1 brings the tool's complaints into the same text.
  FILE* pipe = ::popen(("desktop-file-validate '" + entry + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << output;
  // Any output fails the test even when the exit status is 0, so a mere warning counts.
  EXPECT_EQ(output, "");
  std::ifstream in(entry);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Exec=Orbalen %u"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MimeType=x-scheme-handler/orbalen;"), lines.end());
}

}  // namespace command_line_test
