#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/ipc/language.hpp"

namespace language_test {

namespace ipc = cli::ipc;
using ipc::Lang;

TEST(Language, ParseTable) {
  struct Case {
    std::string_view text;
    std::optional<Lang> lang;
  };
  const Case cases[] = {
      {"", std::nullopt},      {"   ", std::nullopt},     {"C", std::nullopt},       {"c", std::nullopt},
      {"POSIX", std::nullopt}, {"C.UTF-8", std::nullopt}, {"zh_CN.UTF-8", Lang::zh}, {" ZH ", Lang::zh},
      {"zh-Hant", Lang::zh},   {"en", Lang::en},          {"fr_FR", Lang::en},       {"de", Lang::en},
      {"x", Lang::en},         {"cs_CZ", Lang::en},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ipc::parse_lang(c.text), c.lang);
  }
}

class LanguageDetection : public ::testing::Test {
 protected:
  void write_preferences(std::string_view text) {
    std::filesystem::create_directories(dir_ / "orbalen");
    std::ofstream(dir_ / "orbalen" / "preferences.json") << text;
  }
  base::testing::TempDir dir_;
  base::testing::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().c_str()};
  base::testing::ScopedEnv own_{"ORBALEN_LANG", nullptr};
  base::testing::ScopedEnv all_{"LC_ALL", nullptr};
  base::testing::ScopedEnv messages_{"LC_MESSAGES", nullptr};
  base::testing::ScopedEnv lang_{"LANG", nullptr};
};

TEST_F(LanguageDetection, SourcesInOrder) {
  struct Case {
    const char* orbalen_lang;
    std::string_view preferences;  // empty: no file
    const char* lc_all;
    const char* lang;
    Lang expected;
  };
  const Case cases[] = {
      {"en", R"({"pref.locale":"zh"})", nullptr, nullptr, Lang::en},
      {"C", R"({"pref.locale":"zh"})", nullptr, nullptr, Lang::zh},  // C decides nothing: the file does
      {nullptr, R"({"pref.locale":"zh"})", "en_US.UTF-8", nullptr, Lang::zh},
      {nullptr, "", nullptr, "zh_CN.UTF-8", Lang::zh},
      {nullptr, "", nullptr, "C.UTF-8", Lang::en},  // nothing decides: English
      {nullptr, "{not json", nullptr, "zh_TW", Lang::zh},
      {nullptr, R"({"pref.locale":7})", "zh_SG", "en", Lang::zh},
      {nullptr, R"(["zh"])", nullptr, "de", Lang::en},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preferences) + " " + (c.lang ? c.lang : "-"));
    std::filesystem::remove_all(dir_ / "orbalen");
    if (!c.preferences.empty()) write_preferences(c.preferences);
    base::testing::ScopedEnv own("ORBALEN_LANG", c.orbalen_lang);
    base::testing::ScopedEnv all("LC_ALL", c.lc_all);
    base::testing::ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(ipc::detect_language(), c.expected);
  }
}

}  // namespace language_test
