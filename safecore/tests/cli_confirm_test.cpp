/*
 * Checks which set of texts a reply language selects, first on a bare object, then through
 * separate core states, and last through the process-wide state. Setting the flag is enough to
 * change what the next lookup returns.
 */
#include <gtest/gtest.h>

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/l10n/reply_language.hpp"
#include "safecore/session/state.hpp"

namespace safecore::cli_confirm {
namespace cli_confirm_test {

using l10n::ReplyLanguage;

TEST(ReplyLanguage, ChineseUntilSetOtherwise) {
  ReplyLanguage language;
  EXPECT_TRUE(language.chinese());
  // Addresses are compared, so the lookup has to return the shared table itself; a copy with equal
  // wording would fail.
  EXPECT_EQ(&l10n::texts_in(language), &l10n::CoreLocalizations::zh());
  language.set_chinese(false);
  EXPECT_EQ(&l10n::texts_in(language), &l10n::CoreLocalizations::en());
  language.set_chinese(true);
  EXPECT_EQ(&l10n::texts_in(language), &l10n::CoreLocalizations::zh());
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
  // The process state outlives this test, so its language is kept here and put back at the end; a
  // failed EXPECT does not return early and skip that.
  const bool before = language.chinese();
  language.set_chinese(false);
  EXPECT_EQ(&l10n::desktop_texts(), &l10n::CoreLocalizations::en());
  language.set_chinese(true);
  EXPECT_EQ(&l10n::desktop_texts(), &l10n::CoreLocalizations::zh());
  language.set_chinese(before);
}

}  // namespace cli_confirm_test
}  // namespace safecore::cli_confirm
