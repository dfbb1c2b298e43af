// The tray icon's tooltip and menu in both languages.
#include <gtest/gtest.h>

#include "desktop_host/tray_text.hpp"

namespace tray_text_test {

using desktop_host::badge_tooltip_for;
using desktop_host::tray_menu;
using desktop_host::tray_tooltip;
using desktop_host::TrayAction;
using desktop_host::TrayMenuEntry;

// The first argument picks the language, true for Chinese, and only matters while the second is
// empty: a given text replaces the default in either language.
TEST(TrayText, TooltipsByLanguageBadgeAndLength) {
  EXPECT_EQ(tray_tooltip(false, {}), QStringLiteral("Orbalen — Quick Access"));
  EXPECT_EQ(tray_tooltip(true, {}), QStringLiteral("奥柏伦 — 快捷面板"));
  EXPECT_EQ(tray_tooltip(true, "Remote grant: 4 min"), "Remote grant: 4 min");
  // The limit is 127 UTF-16 units, inclusive: 127 pass unchanged and 300 are cut to 127.
  EXPECT_EQ(tray_tooltip(false, QString(127, 'x')), QString(127, 'x'));
  EXPECT_EQ(tray_tooltip(false, QString(300, 'x')), QString(127, 'x'));
  // A pair that would straddle the cut goes whole.
  const QString emoji = QString(126, 'x') + QStringLiteral("😀");
  // The emoji takes two units, 128 in all; a plain cut at 127 would keep half of it, so 126
  // remain.
  EXPECT_EQ(tray_tooltip(false, emoji), QString(126, 'x'));
}

TEST(TrayText, BadgeTooltipFollowsTextThenTooltip) {
  EXPECT_EQ(badge_tooltip_for("2", "Two grants"), "Two grants");
  EXPECT_EQ(badge_tooltip_for("2", ""), "2");
  // An empty badge text wins over a given tooltip, so the result is empty too.
  EXPECT_EQ(badge_tooltip_for("", "Two grants"), "");
}

TEST(TrayText, MenusWithAndWithoutTheShortcut) {
  // Whole lists are compared, so entry order and flags count as well. A tab sets the shortcut off
  // from its label, and the entry without text carries no action.
  EXPECT_EQ(tray_menu(false, "Ctrl+Shift+Space"),
            (QList<TrayMenuEntry>{{TrayAction::open_main, "Open Orbalen", true},
                                  {TrayAction::quick_access, "Quick Access\tCtrl+Shift+Space", false},
                                  {TrayAction::none, "", false},
                                  {TrayAction::quit, "Quit", false}}));
  EXPECT_EQ(tray_menu(true, "Ctrl+Alt+\\"),
            (QList<TrayMenuEntry>{{TrayAction::open_main, QStringLiteral("打开奥柏伦"), true},
                                  {TrayAction::quick_access, QStringLiteral("快捷面板\tCtrl+Alt+\\"), false},
                                  {TrayAction::none, "", false},
                                  {TrayAction::quit, QStringLiteral("退出"), false}}));
  // Without a shortcut the tab goes too, leaving the bare label.
  EXPECT_EQ(tray_menu(false, {}).at(1).text, "Quick Access");
  EXPECT_EQ(tray_menu(true, {}).at(1).text, QStringLiteral("快捷面板"));
}

}  // namespace tray_text_test
