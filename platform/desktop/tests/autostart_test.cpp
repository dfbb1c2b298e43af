// Launch at login through the XDG autostart entry: what `get` reads and
// what `set` writes, the entry checked by desktop-file-validate.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "platform/desktop/autostart.hpp"

namespace autostart_test {

namespace autostart = platform::desktop::autostart;

void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// desktop-file-validate's verdict: its exit status and what it printed.
std::pair<int, std::string> validate(const std::filesystem::path& entry) {
  const std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  return {status, output};
}

TEST(Autostart, SetWritesAnEntryThatValidatesAndReadsBackAsOn) {
  base::testing::TempDir config;
  const auto entry = autostart::entry_path(config.path());
  EXPECT_EQ(entry, config.path() / "autostart" / "orbalen.desktop");
  const std::vector<std::string> programs = {"/opt/Orbalen/bin/Orbalen", "/home/a b/bin/Orbalen",
                                             "/x/odd\"$`\\%name/Orbalen"};
  for (const auto& program : programs) {
    ASSERT_TRUE(autostart::set_enabled(entry, program, true).has_value()) << program;
    const auto [status, output] = validate(entry);
    EXPECT_EQ(status, 0) << program << "\n" << output;
    EXPECT_EQ(output, "") << program;
    EXPECT_TRUE(autostart::is_enabled(entry, program)) << program;
    EXPECT_FALSE(autostart::is_enabled(entry, "/other/Orbalen")) << program;
  }
  EXPECT_EQ(autostart::quoted_program("/a b/Orbalen"), "\"/a b/Orbalen\"");
  EXPECT_EQ(autostart::quoted_program("/a\"b"), "\"/a\\\\\"b\"");
  EXPECT_EQ(autostart::quoted_program("/a\nb"), "");
}

TEST(Autostart, GetReadsTheSwitchesThatTurnAnEntryOff) {
  base::testing::TempDir config;
  const auto entry = autostart::entry_path(config.path());
  const std::string program = "/opt/Orbalen/bin/Orbalen";
  EXPECT_FALSE(autostart::is_enabled(entry, program)) << "no entry";
  const std::string base = autostart::entry_text(program);
  struct Case {
    const char* name;
    std::string text;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"as written", base, true},
      {"hidden", base + "Hidden=true\n", false},
      {"hidden false", base + "Hidden=false\n", true},
      {"switched off in GNOME", base + "X-GNOME-Autostart-enabled=false\n", false},
      {"switched on in GNOME", base + "X-GNOME-Autostart-enabled=true\n", true},
      {"a switch in another group", base + "[Desktop Action x]\nHidden=true\n", true},
      {"another program", "[Desktop Entry]\nType=Application\nName=X\nExec=\"/usr/bin/other\" --autostart\n", false},
      {"the path only as a name", "[Desktop Entry]\nType=Application\nName=/opt/Orbalen/bin/Orbalen\n", false},
  };
  for (const auto& c : cases) {
    write(entry, c.text);
    EXPECT_EQ(autostart::is_enabled(entry, program), c.enabled) << c.name;
  }
}

TEST(Autostart, SetOnRewritesADisabledEntryAndOffRemovesIt) {
  base::testing::TempDir config;
  const auto entry = autostart::entry_path(config.path());
  const std::string program = "/opt/Orbalen/bin/Orbalen";
  write(entry, autostart::entry_text(program) + "Hidden=true\nX-GNOME-Autostart-enabled=false\n");
  ASSERT_FALSE(autostart::is_enabled(entry, program));
  ASSERT_TRUE(autostart::set_enabled(entry, program, true).has_value());
  EXPECT_TRUE(autostart::is_enabled(entry, program));
  ASSERT_TRUE(autostart::set_enabled(entry, program, false).has_value());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_TRUE(autostart::set_enabled(entry, program, false).has_value()) << "already off";
}

TEST(Autostart, AFolderThatCannotBeMadeIsAnError) {
  base::testing::TempDir config;
  write(config / "autostart", "a file where the folder goes");
  const auto result = autostart::set_enabled(autostart::entry_path(config.path()), "/opt/Orbalen", true);
  EXPECT_FALSE(result.has_value());
}

}  // namespace autostart_test
