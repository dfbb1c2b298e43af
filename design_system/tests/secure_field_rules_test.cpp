/*
 * Pins the plain rules behind a secret field without building a widget: how a value is masked,
 * when it is revealed, when it counts as long, which colours it takes and which menu entries it
 * gets. Many cases sit on both sides of a limit, so moving that limit by one breaks a test. The
 * reveal tests drive RevealState through a series of calls in which a result depends on the calls
 * before it, so their order matters.
 */
#include "design_system/widgets/secure_field_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace design_system {
namespace secure_field_rules_test {

QString dots(int n) { return QString(n, QChar(0x2022)); }

TEST(SecureFieldRules, MasksHideByTheirOwnRule) {
  struct Case {
    QString value;
    SecureFieldMask mask;
    QString shown;
  };
  // full gives twelve dots for 3 characters as for 40, so the dots do not betray the length.
  // last_four adds a tail only if something stays hidden: "abcd" gives dots alone, "abcde" gives
  // dots and "bcde". first_and_last needs nine characters: "abcdefghi" hides just the "e", while
  // five or eight characters become eight dots.
  const std::vector<Case> cases{
      {"", SecureFieldMask::full, ""},
      {"", SecureFieldMask::first_and_last, ""},
      {"123", SecureFieldMask::full, dots(12)},
      {QString(40, 'k'), SecureFieldMask::full, dots(12)},
      {"abcd", SecureFieldMask::last_four, dots(4)},
      {"abcde", SecureFieldMask::last_four, dots(4) + " bcde"},
      {"4111111111111111", SecureFieldMask::last_four, dots(4) + " 1111"},
      {"abcdefgh", SecureFieldMask::first_and_last, dots(8)},
      {"abcde", SecureFieldMask::first_and_last, dots(8)},
      {"abcdefghi", SecureFieldMask::first_and_last, "abcd" + dots(4) + "fghi"},
      {"abcdefghijkl", SecureFieldMask::first_and_last, "abcd" + dots(4) + "ijkl"},
      {"plain text", SecureFieldMask::none, "plain text"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_mask(c.value, c.mask), c.shown) << c.value.toStdString();
  // With the flag true, none is raised to full, but a mask that already hides something, such as
  // last_four, is kept.
  EXPECT_EQ(effective_mask(SecureFieldMask::none, true), SecureFieldMask::full);
  EXPECT_EQ(effective_mask(SecureFieldMask::none, false), SecureFieldMask::none);
  EXPECT_EQ(effective_mask(SecureFieldMask::last_four, true), SecureFieldMask::last_four);
}

TEST(SecureFieldRules, RevealStartsByMaskAndResetsOnlyBetweenMaskedAndUnmasked) {
  RevealState masked(true);
  EXPECT_TRUE(masked.concealed());
  masked.toggle();
  EXPECT_TRUE(masked.shown());
  masked.set_masked(true);  // same kind: kept
  EXPECT_TRUE(masked.shown());
  masked.set_masked(false);
  EXPECT_TRUE(masked.shown());
  EXPECT_FALSE(masked.concealed());
  // Going from unmasked to masked conceals again; the earlier reveal by hand is not remembered.
  masked.set_masked(true);
  EXPECT_TRUE(masked.concealed());
  EXPECT_TRUE(RevealState(false).shown());
}

TEST(SecureFieldRules, RevealAllOverridesEachFieldsOwnChoice) {
  // Mounted under reveal-all off: keeps its own state.
  RevealState off(true);
  off.toggle();
  off.scope_changed(false);
  EXPECT_TRUE(off.shown());
  off.scope_changed(true);
  EXPECT_TRUE(off.shown());
  off.scope_changed(false);  // turning it off hides a field revealed by hand
  EXPECT_FALSE(off.shown());
  // Mounted under reveal-all on: revealed.
  RevealState on(true);
  on.scope_changed(true);
  EXPECT_TRUE(on.shown());
  on.toggle();
  on.scope_changed(true);  // no change of the flag: the own choice stays
  EXPECT_FALSE(on.shown());
  // Outside any scope nothing happens; an unmasked field never changes.
  RevealState outside(true);
  // nullopt means there is no scope at all, so the field keeps the concealed state it started
  // with.
  outside.scope_changed(std::nullopt);
  EXPECT_FALSE(outside.shown());
  RevealState plain(false);
  plain.scope_changed(false);
  EXPECT_TRUE(plain.shown());
}

TEST(SecureFieldRules, LargeTypeGroupsInFivesAndLongValuesAreClamped) {
  EXPECT_EQ(group_for_reading("abcde"), "abcde");
  EXPECT_EQ(group_for_reading("abcdef"), "abcde f");
  EXPECT_EQ(group_for_reading("abcdefghijkl"), "abcde fghij kl");
  // Length and line count are separate limits: 240 characters or six lines still pass, 241
  // characters or seven lines are long.
  EXPECT_FALSE(is_long_value(QString(240, 'x')));
  EXPECT_TRUE(is_long_value(QString(241, 'x')));
  EXPECT_TRUE(is_long_value("1\n2\n3\n4\n5\n6\n7"));
  EXPECT_FALSE(is_long_value("1\n2\n3\n4\n5\n6"));
  // 64 characters is the longest value that is coloured; a line break rules colour out however
  // short the value is.
  EXPECT_TRUE(colour_coded(QString(64, 'a'), true, true, true));
  EXPECT_FALSE(colour_coded(QString(65, 'a'), true, true, true));
  EXPECT_FALSE(colour_coded("ab\ncd", true, true, true));
  EXPECT_FALSE(colour_coded("abcd", true, false, true));
  EXPECT_FALSE(colour_coded("abcd", false, true, true));
}

TEST(SecureFieldRules, PasswordCharactersTakeThreeColours) {
  const ZelviColorScheme& c = zelvi_light_colors();
  // Counted in graphemes, not code units: the thumb and its skin tone modifier are one entry, and
  // the space is one too, which makes seven.
  const std::vector<QString> chars = graphemes_of(QString::fromUtf8("Ab3! é👍🏽"));
  ASSERT_EQ(chars.size(), 7u);
  // Letters keep the text colour, the digit takes the brand colour and the rest takes danger. The
  // space, the accented é and the emoji fall in that last group, so only plain letters count as
  // letters here.
  const std::vector<Argb> expected{c.text_primary, c.text_primary, c.brand, c.danger, c.danger, c.danger, c.danger};
  for (std::size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(password_char_color(chars[i], c), expected[i]) << i;
  EXPECT_EQ(chars[6], QString::fromUtf8("👍🏽"));
}

TEST(SecureFieldRules, StrengthIsHeldToItsFiveLevels) {
  const ZelviColorScheme& c = zelvi_dark_colors();
  // Out-of-range scores are clamped to 0..4 and not rejected, so strength_color can take a raw
  // score as well.
  EXPECT_EQ(strength_level(-3), 0);
  EXPECT_EQ(strength_level(9), 4);
  EXPECT_EQ(strength_color(-3, c), c.danger);
  EXPECT_EQ(strength_color(1, c), c.warning);
  EXPECT_EQ(strength_color(2, c), c.warning);
  EXPECT_EQ(strength_color(9, c), c.success);
}

TEST(SecureFieldRules, MenuEntriesAndTheFallbackTexts) {
  const SecureFieldStrings none;
  EXPECT_EQ(none.copy_text(), QString::fromUtf8("复制"));
  EXPECT_EQ(none.history_text(), QString::fromUtf8("查看密码历史记录"));
  SecureFieldStrings english;
  english.show = "Show";
  english.hide = "Hide";
  english.large_type = "Large Type";
  // The order is show, large type, history. The history label was not set in english, so that one
  // entry falls back to the built-in text while the others stay English.
  const auto hidden = secure_menu_entries(true, false, true, english);
  ASSERT_EQ(hidden.size(), 3u);
  EXPECT_EQ(hidden[0].key, "show");
  EXPECT_EQ(hidden[0].label, "Show");
  EXPECT_EQ(hidden[2].label, QString::fromUtf8("查看密码历史记录"));
  EXPECT_EQ(secure_menu_entries(true, true, false, english)[0].label, "Hide");
  const auto plain = secure_menu_entries(false, true, false, english);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].key, "large");
}

}  // namespace secure_field_rules_test
}  // namespace design_system
