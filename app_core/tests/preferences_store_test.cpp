// The preferences file on disk: read by jq as the command-line program
// reads it, private modes, member order and layout, a failed replacement,
// a damaged file kept aside, and writes of both engines' services kept.
#include "app_core/services/preferences_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/io_fault.hpp"
#include "base/tests/log_capture.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"

namespace app_core::services {
namespace preferences_store_test {

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "(no shell)";
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  return output;
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

bool written(Task<void> task) {
  auto result = testing::wait_for(std::move(task));
  return result && result->has_value();
}

class PreferencesFile : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_application(); }
  std::filesystem::path file() const { return folder_ / "orbalen" / "preferences.json"; }

  base::testing::TempDir folder_{"orbalen-prefs-file"};
};

TEST_F(PreferencesFile, TheLanguageIsReadByJqFromAPrivateFileInAPrivateFolder) {
  auto store = PreferencesStore::open(file());
  PreferencesService prefs(store, [] { return std::vector<std::string>{}; });
  ASSERT_TRUE(written(prefs.set_locale(AppLocale::En)));
  EXPECT_EQ(run("jq -r '.\"pref.locale\"' '" + file().string() + "'"), "en\n");
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(mode_of(file().parent_path()), 0700u);
}

TEST_F(PreferencesFile, MembersKeepTheirOrderAndTheTwoSpaceLayout) {
  std::filesystem::create_directories(file().parent_path());
  std::ofstream(file()) << R"({"z.unknown": [1, {"b": 2, "a": null}], "pref.locale": "zh"})";
  auto store = PreferencesStore::open(file());
  ASSERT_TRUE(written(store->set("pref.unlock_count", PrefValue{std::int64_t{3}})));
  ASSERT_TRUE(written(store->set("pref.locale", PrefValue{std::string("en")})));
  EXPECT_EQ(file_text(file()),
            "{\n"
            "  \"z.unknown\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": 2,\n"
            "      \"a\": null\n"
            "    }\n"
            "  ],\n"
            "  \"pref.locale\": \"en\",\n"
            "  \"pref.unlock_count\": 3\n"
            "}\n");
}

TEST_F(PreferencesFile, AFailedReplacementLeavesThePreviousFileWholeAndFailsTheSetter) {
  bool fail_next = false;
  auto store = PreferencesStore::open(file(), [&fail_next](const std::function<void()>& write) {
    if (!fail_next) return write();
    base::testing::ScopedIoFault fault(1);  // the rename over the old file
    write();
  });
  ASSERT_TRUE(written(store->set("pref.locale", PrefValue{std::string("zh")})));
  fail_next = true;
  auto failed = testing::wait_for(store->set("pref.locale", PrefValue{std::string("en")}));
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->has_value());
  EXPECT_EQ(run("jq -r '.\"pref.locale\"' '" + file().string() + "'"), "zh\n");
  // Nothing but the file itself is left in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(PreferencesFile, AnUnreadableFileIsKeptAsideAndTheDefaultsApply) {
  for (const char* damaged : {"{\"pref.locale\": \"en\"", "[\"pref.locale\"]", "\xff\xfe"}) {
    SCOPED_TRACE(damaged);
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::trunc) << damaged;
    base::testing::LogCapture log;
    auto store = PreferencesStore::open(file());
    EXPECT_FALSE(store->contains("pref.locale"));
    EXPECT_EQ(file_text(folder_ / "orbalen" / "preferences.json.corrupt"), damaged);
    EXPECT_FALSE(std::filesystem::exists(file()));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with(
        "[Orbalen] preferences file unreadable, kept aside as preferences.json.corrupt, defaults apply: "));
  }
}

TEST_F(PreferencesFile, OneStoreSharedByBothEnginesKeepsEveryEnginesWrites) {
  base::testing::TestClock clock;
  auto store = PreferencesStore::open(file());
  PreferencesService main_window(store, [] { return std::vector<std::string>{}; });
  PreferencesService panel(store, [] { return std::vector<std::string>{}; });
  UsageStatsService usage(store, clock);
  (void)main_window.set_theme_mode(ThemeMode::Dark);
  (void)usage.record_use("item-1");
  (void)panel.set_hotkey_choice(HotkeyChoice::OptShiftSpace);
  ASSERT_TRUE(written(usage.record_use("item-2")));

  auto reopened = PreferencesStore::open(file());
  EXPECT_EQ(reopened->get_string("pref.theme_mode"), "dark");
  EXPECT_EQ(reopened->get_string("pref.hotkey_choice"), "opt-shift-space");
  UsageStatsService reread(reopened, clock);
  EXPECT_EQ(reread.scores().order(), (std::vector<std::string>{"item-1", "item-2"}));
}

TEST_F(PreferencesFile, ManyQuickChangesEndInTheNewestSnapshot) {
  auto store = PreferencesStore::open(file());
  Task<void> last = Task<void>::ready({});
  for (std::int64_t i = 1; i <= 200; ++i) last = store->set("pref.unlock_count", PrefValue{i});
  ASSERT_TRUE(written(last));
  EXPECT_EQ(run("jq -r '.\"pref.unlock_count\"' '" + file().string() + "'"), "200\n");
}

TEST_F(PreferencesFile, TheFileIsWhereTheCommandLineProgramLooksForTheLanguage) {
  {
    base::testing::ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(default_preferences_file().value(), "/cfg/orbalen/preferences.json");
  }
  base::testing::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  base::testing::ScopedEnv home("HOME", "/home/tester");
  EXPECT_EQ(default_preferences_file().value(), "/home/tester/.config/orbalen/preferences.json");
}

}  // namespace preferences_store_test
}  // namespace app_core::services
