#include "safecore/vaults/names.hpp"

#include <gtest/gtest.h>

namespace safecore::vaults {
namespace vault_names_test {

TEST(ValidateVaultId, AcceptsIdsWithoutSeparatorsOrDots) {
  for (std::string_view id : {"default", "v_0123456789abcdef0123456789abcdef", " spaced id ", "work"})
    EXPECT_TRUE(validate_vault_id(id)) << id;
}

TEST(ValidateVaultId, RefusesBlankFirstThenSeparatorsAndDots) {
  const FfiError empty = FfiError::InvalidInput{"vault id is empty"};
  const FfiError bad_char = FfiError::InvalidInput{"vault id must not contain '/', '\\\\' or '.'"};
  struct Case {
    std::string_view id;
    const FfiError& error;
  };
  const Case cases[] = {
      {"", empty},       {"   ", empty},     {"\xe3\x80\x80\t", empty},  // ideographic space, tab
      {"a/b", bad_char}, {"a\\b", bad_char}, {"v.1", bad_char},         {" . ", bad_char}, {"..", bad_char},
  };
  for (const auto& c : cases) {
    auto checked = validate_vault_id(c.id);
    ASSERT_FALSE(checked) << c.id;
    EXPECT_EQ(checked.error(), c.error) << c.id;
  }
  EXPECT_EQ(bad_char.display(), R"(invalid input: vault id must not contain '/', '\\' or '.')");
}

TEST(IsLiveVaultName, RefusesHiddenNamesAndEveryMarkerAnywhere) {
  for (std::string_view name : {"default", "v_abc", "my-vault", "bak", "x.y"})
    EXPECT_TRUE(is_live_vault_name(name)) << name;
  for (std::string_view name :
       {".hidden", ".", "..", "v.bak.1", "v.preclear.1", "v.userdata.1", "v.drill.1", "v.claude_test.1",
        "v_abc.deleted.1700000000000", "default.stale.1", "v.sv-new.1", "v.sv-old.1", "pre.deleted.post"})
    EXPECT_FALSE(is_live_vault_name(name)) << name;
}

}  // namespace vault_names_test
}  // namespace safecore::vaults
