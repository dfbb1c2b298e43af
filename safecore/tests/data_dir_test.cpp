#include "safecore/data_dir.hpp"

#include <gtest/gtest.h>

#include "safecore/tests/core_test_support.hpp"

namespace safecore {
namespace data_dir_test {

using test::ScopedEnv;

TEST(DataDir, OverrideIsABaseJoinedWithOrbalen) {
  ScopedEnv data("ORBALEN_DATA_DIR", "/srv/folder");
  auto dir = data_dir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, "/srv/folder/orbalen");
}

TEST(DataDir, WithoutUsableOverrideTheXdgDataHome) {
  ScopedEnv home("HOME", "/home/tester");
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  for (const char* value : {static_cast<const char*>(nullptr), "", "/bad\xff\xfe"}) {
    ScopedEnv data("ORBALEN_DATA_DIR", value);
    auto dir = data_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, "/home/tester/.local/share/orbalen");
  }
  ScopedEnv explicit_xdg("XDG_DATA_HOME", "/xdg");
  EXPECT_EQ(data_dir().value(), "/xdg/orbalen");
}

TEST(DataDir, ReadAfreshOnEveryCall) {
  ScopedEnv first("ORBALEN_DATA_DIR", "/one");
  EXPECT_EQ(data_dir().value(), "/one/orbalen");
  ScopedEnv second("ORBALEN_DATA_DIR", "/two");
  EXPECT_EQ(data_dir().value(), "/two/orbalen");
}

TEST(DataDir, UnresolvableHomeIsInternal) {
  ScopedEnv data("ORBALEN_DATA_DIR", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  auto dir = data_dir();
  // Without $HOME the passwd entry may still give a home; only check the error's form.
  if (!dir) {
    EXPECT_EQ(dir.error(), FfiError(FfiError::Internal{"cannot resolve user data dir"}));
  }
}

TEST(VaultDir, JoinsOnePlainFolderName) {
  ScopedEnv data("ORBALEN_DATA_DIR", "/base");
  EXPECT_EQ(vault_dir("default").value(), "/base/orbalen/default");
  EXPECT_EQ(vault_dir("v_0123456789abcdef0123456789abcdef").value(),
            "/base/orbalen/v_0123456789abcdef0123456789abcdef");
  EXPECT_EQ(vault_dir(" my vault ").value(), "/base/orbalen/ my vault ");
}

TEST(VaultDir, RefusesAnythingButOnePlainFolderName) {
  ScopedEnv data("ORBALEN_DATA_DIR", "/base");
  const std::string_view refused[] = {
      "",
      ".",
      "..",
      "../etc",
      "a/b",
      "/abs",
      "a\\b",
      ".hidden",
      "v1.deleted.1700",
      "default.stale.1",
      "x.bak.y",
      "x.sv-new.1",
      "x.sv-old.2",
      std::string_view("a\0b", 3),
  };
  for (std::string_view id : refused) {
    auto dir = vault_dir(id);
    ASSERT_FALSE(dir) << id;
    EXPECT_TRUE(dir.error().is<FfiError::InvalidInput>()) << id;
  }
}

}  // namespace data_dir_test
}  // namespace safecore
