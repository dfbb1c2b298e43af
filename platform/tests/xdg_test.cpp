#include "platform/xdg.hpp"

#include <gtest/gtest.h>

#include "base/tests/scoped_env.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace xdg_test {

using ScopedEnv = base::testing::ScopedEnv;

TEST(Xdg, FoldersFollowVariablesAndFallBackUnderHome) {
  ScopedEnv home("HOME", "/home/tester");
  struct Case {
    const char* variable;
    const char* value;
    std::expected<std::filesystem::path, platform::xdg::FolderError> (*folder)();
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_DATA_HOME", "/data", platform::xdg::data_home, "/data"},
      {"XDG_DATA_HOME", nullptr, platform::xdg::data_home, "/home/tester/.local/share"},
      {"XDG_DATA_HOME", "", platform::xdg::data_home, "/home/tester/.local/share"},
      {"XDG_DATA_HOME", "relative/dir", platform::xdg::data_home, "/home/tester/.local/share"},
      {"XDG_STATE_HOME", nullptr, platform::xdg::state_home, "/home/tester/.local/state"},
      {"XDG_STATE_HOME", "/state", platform::xdg::state_home, "/state"},
      {"XDG_CONFIG_HOME", nullptr, platform::xdg::config_home, "/home/tester/.config"},
      {"XDG_CONFIG_HOME", "/cfg", platform::xdg::config_home, "/cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
    ScopedEnv variable(c.variable, c.value);
    auto folder = c.folder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, c.expected);
  }
}

TEST(Xdg, RuntimeFolderHasNoFallback) {
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_FALSE(platform::xdg::runtime_dir());
  }
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(platform::xdg::runtime_dir().value(), "/run/user/1000");
}

}  // namespace xdg_test
