// Identity, display name and icon of another program's window: executable
// names, desktop entries found by window class or id, localized names and
// the _NET_WM_ICON size nearest 32 px.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "platform/desktop/app_identity.hpp"

namespace app_identity_test {

using namespace platform::desktop;
namespace fs = std::filesystem;

void write_entry(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(AppIdentity, IdentityIsTheLowerCasedFileName) {
  EXPECT_EQ(identity_of("/usr/lib/firefox-esr/Firefox-ESR"), "firefox-esr");
  EXPECT_EQ(identity_of("/opt/Ünïcode/ÄPP"), "äpp");
  EXPECT_EQ(identity_of("plain"), "plain");
  EXPECT_EQ(file_name_of("/usr/bin/Code"), "Code");
}

TEST(AppIdentity, EntriesParseTheirMainGroupOnly) {
  const auto entry = parse_desktop_entry(
      "# comment\n[Desktop Entry]\nName = Text Editor\nName[zh_CN]=文本编辑器\nName[de]=Texteditor\n"
      "StartupWMClass=Gedit\nIcon=org.gnome.gedit\n[Desktop Action new]\nName=New Window\n",
      "org.gnome.gedit");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Text Editor");
  EXPECT_EQ(entry->startup_wm_class, "Gedit");
  EXPECT_EQ(entry->icon, "org.gnome.gedit");
  EXPECT_EQ(entry_name_for_locale(*entry, "zh_CN.UTF-8"), "文本编辑器");
  EXPECT_EQ(entry_name_for_locale(*entry, "de_AT"), "Texteditor");
  EXPECT_EQ(entry_name_for_locale(*entry, "zh_TW"), "Text Editor");
  EXPECT_EQ(entry_name_for_locale(*entry, "C"), "Text Editor");
  EXPECT_FALSE(parse_desktop_entry("[Desktop Entry]\nName=Gone\nHidden=true\n", "gone"));
  EXPECT_FALSE(parse_desktop_entry("[Other]\nName=Elsewhere\n", "other"));
}

TEST(AppIdentity, AnEntryIsFoundByWindowClassThenById) {
  base::testing::TempDir root;
  const fs::path first = root / "home/applications";
  const fs::path second = root / "system/applications";
  write_entry(first / "vendor/editor.desktop", "[Desktop Entry]\nName=Editor\nStartupWMClass=EdClass\n");
  write_entry(second / "other.desktop", "[Desktop Entry]\nName=Other editor\nStartupWMClass=EdClass\n");
  write_entry(second / "tool.desktop", "[Desktop Entry]\nName=The Tool\n");
  write_entry(second / "broken.desktop", "no group at all\n");
  const std::vector<fs::path> folders = {first, second, root / "missing"};
  const auto by_class = find_desktop_entry(folders, "EdClass", "tool");
  ASSERT_TRUE(by_class);
  EXPECT_EQ(by_class->name, "Editor");
  EXPECT_EQ(by_class->id, "vendor-editor");
  const auto by_id = find_desktop_entry(folders, "NoSuchClass", "tool");
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->name, "The Tool");
  EXPECT_FALSE(find_desktop_entry(folders, "", "nothing"));
}

TEST(AppIdentity, FoldersFollowTheDataVariables) {
  base::testing::ScopedEnv home("XDG_DATA_HOME", "/data/home");
  base::testing::ScopedEnv dirs("XDG_DATA_DIRS", "/a:relative:/b");
  EXPECT_EQ(application_folders(),
            (std::vector<fs::path>{"/data/home/applications", "/a/applications", "/b/applications"}));
}

TEST(AppIdentity, TheIconNearest32IsPickedAndMalformedValuesGiveNone) {
  auto icon = [](std::uint32_t side, std::uint32_t colour) {
    std::vector<std::uint32_t> words = {side, side};
    words.insert(words.end(), std::size_t(side) * side, colour);
    return words;
  };
  auto joined = [](std::initializer_list<std::vector<std::uint32_t>> parts) {
    std::vector<std::uint32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const auto three = joined({icon(16, 0xff0000ff), icon(48, 0xff00ff00), icon(30, 0xffff0000)});
  const auto picked = nearest_icon(three);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->size(), QSize(30, 30));
  EXPECT_EQ(picked->pixel(3, 3), 0xffff0000U);
  // A tie goes to the larger.
  const auto tie = nearest_icon(joined({icon(24, 1), icon(40, 0x80ffffff)}));
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->width(), 40);
  EXPECT_FALSE(nearest_icon({}));
  auto cut = icon(8, 1);
  cut.pop_back();
  EXPECT_FALSE(nearest_icon(cut));
  const std::vector<std::uint32_t> huge = {100000, 100000, 0};
  EXPECT_FALSE(nearest_icon(huge));
  const std::vector<std::uint32_t> zero = {0, 0};
  EXPECT_FALSE(nearest_icon(zero));
}

}  // namespace app_identity_test
