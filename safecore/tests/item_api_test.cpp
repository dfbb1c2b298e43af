// The api::vault ends over the process's own core state: arguments are
// checked before any session is needed.
#include <gtest/gtest.h>

#include "generated/safecore/api/vault/functions.hpp"

namespace safecore::api::vault {
namespace item_api_test {

// The process has no open session here. If a session were looked up before the ids were parsed,
// these calls would answer NotUnlocked instead of InvalidInput.
TEST(ItemApi, MalformedIdsFailBeforeAnySessionIsNeeded) {
  for (auto result : {get_item("nope", std::nullopt).error(), list_item_history("", std::nullopt).error(),
                      restore_item_version("zz", 1, std::nullopt, std::nullopt).error(),
                      set_favorite("1", true, 1, std::nullopt).error()}) {
    ASSERT_TRUE(result.is<FfiError::InvalidInput>());
    EXPECT_TRUE(result.get_if<FfiError::InvalidInput>()->text.starts_with("invalid uuid: "));
  }
  // The item id is well formed and only the attachment id is bad. Comparing tags leaves the
  // message text out of the check.
  EXPECT_EQ(read_attachment("0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071", "bad", std::nullopt).error().tag(),
            FfiError(FfiError::InvalidInput{}).tag());
}

TEST(ItemApi, AddressesWithoutAWebHostNeedNoVault) {
  EXPECT_TRUE(find_items_for_url("ftp://example.com").value().empty());
  // Answers keep the positions of the inputs: the first loses its scheme, www prefix and path, and
  // the blank one yields nullopt.
  EXPECT_EQ(autofill_match_domains({"https://www.example.com/x", " "}),
            (std::vector<std::optional<std::string>>{"example.com", std::nullopt}));
}

TEST(ItemApi, AVaultWithoutASessionIsNotUnlocked) {
  // A well-formed request does reach the session check.
  EXPECT_EQ(vault_item_count("v_never_opened").error(), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(get_item("0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071", "v_never_opened").error(),
            FfiError(FfiError::NotUnlocked{}));
}

}  // namespace item_api_test
}  // namespace safecore::api::vault
