#include "safecore/cli_confirm/localized.hpp"

#include <gtest/gtest.h>

#include "safecore/session/state.hpp"

namespace safecore::cli_confirm {
namespace cli_confirm_test {

TEST(ReplyLanguage, ChineseUntilSetOtherwise) {
  ReplyLanguage language;
  EXPECT_TRUE(language.chinese());
  EXPECT_EQ(localized(language, "条目编号不对", "Invalid item ID"), "条目编号不对");
  language.set_chinese(false);
  EXPECT_EQ(localized(language, "条目编号不对", "Invalid item ID"), "Invalid item ID");
  language.set_chinese(true);
  EXPECT_EQ(localized(language, "条目编号不对", "Invalid item ID"), "条目编号不对");
}

TEST(ReplyLanguage, EachCoreStateHasItsOwn) {
  session::CoreState first;
  session::CoreState second;
  first.reply_language().set_chinese(false);
  EXPECT_FALSE(first.reply_language().chinese());
  EXPECT_TRUE(second.reply_language().chinese());
}

TEST(ReplyLanguage, ProcessFormFollowsTheProcessState) {
  auto& language = session::core_state().reply_language();
  const bool before = language.chinese();
  language.set_chinese(false);
  EXPECT_EQ(localized("有效期最长 7 天", "The expiry can be at most 7 days"), "The expiry can be at most 7 days");
  language.set_chinese(true);
  EXPECT_EQ(localized("有效期最长 7 天", "The expiry can be at most 7 days"), "有效期最长 7 天");
  language.set_chinese(before);
}

}  // namespace cli_confirm_test
}  // namespace safecore::cli_confirm
