#include "safecore/vaults/meta.hpp"

#include <gtest/gtest.h>

#include "safecore/tests/core_test_support.hpp"

namespace safecore::vaults {
namespace vault_meta_test {

using test::read_text;
using test::TempDir;
using test::write_text;

TEST(VaultMeta, WrittenPrettyWithoutLineEndAndReadBack) {
  TempDir dir;
  const VaultMeta meta{"v_1", "Work \"vault\"", 1700000000123};
  ASSERT_TRUE(write_vault_meta(dir / "new/v_1", meta));
  EXPECT_EQ(read_text(dir / "new/v_1/meta.json"),
            "{\n  \"id\": \"v_1\",\n  \"display_name\": \"Work \\\"vault\\\"\",\n  \"created_at\": 1700000000123\n}");
  EXPECT_EQ(read_vault_meta(dir / "new/v_1"), meta);
}

TEST(VaultMeta, ReadingToleratesExtraKeysAndRefusesEverythingElse) {
  TempDir dir;
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"id":"a","display_name":"A","created_at":5,"colour":"red"})", true},
      {"  {\"created_at\":5,\"display_name\":\"A\",\"id\":\"a\"}\n", true},
      {R"({"id":"a","display_name":"A","created_at":5} x)", false},
      {R"({"id":"a","display_name":"A"})", false},
      {R"({"id":"a","display_name":7,"created_at":5})", false},
      {R"({"id":"a","display_name":"A","created_at":5,"created_at":6})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    write_text(dir / "v/meta.json", c.text);
    EXPECT_EQ(read_vault_meta(dir / "v").has_value(), c.reads) << c.text;
  }
  EXPECT_FALSE(read_vault_meta(dir / "absent").has_value());
}

TEST(VaultMeta, AFolderThatCannotBeCreatedIsAnIoError) {
  TempDir dir;
  write_text(dir / "file", "x");
  auto written = write_vault_meta(dir / "file/v", VaultMeta{"v", "V", 1});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is<FfiError::Io>()) << written.error().debug();
}

}  // namespace vault_meta_test
}  // namespace safecore::vaults
