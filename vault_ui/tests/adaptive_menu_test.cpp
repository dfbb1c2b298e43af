/*
 * Checks that one menu call opens as a popup or as a sheet, depending on the window's width and
 * the anchor, and that both forms hand back the choice through the same task. The widget tests
 * build a MenuWindow, which owns the themed window, the virtual timers and the scope, and pass
 * entries() to show_adaptive_menu. They judge the result from outside: they find the overlay or
 * the sheet's rows among the window's children, send a key or a click, and read what the callback
 * stored.
 */
#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"

namespace adaptive_menu_test {

namespace ds = design_system;
namespace mobile = vault_ui::mobile;
using vault_ui::shell::LayoutMode;
using namespace std::chrono_literals;

// An anchor is needed for the popup but is not enough: mobile with an anchor still gets the sheet.
// The layout's number and the anchor flag are printed on failure, since the loop would otherwise
// hide which row was wrong.
TEST(AdaptiveMenuForm, AnAnchorInAWideWindowGivesThePopupElseASheet) {
  struct Case {
    LayoutMode layout;
    bool anchor;
    mobile::AdaptiveMenuForm form;
  };
  const Case cases[] = {
      {LayoutMode::desktop, true, mobile::AdaptiveMenuForm::Popup},
      {LayoutMode::tablet, true, mobile::AdaptiveMenuForm::Popup},
      {LayoutMode::mobile, true, mobile::AdaptiveMenuForm::Sheet},
      {LayoutMode::desktop, false, mobile::AdaptiveMenuForm::Sheet},
      {LayoutMode::tablet, false, mobile::AdaptiveMenuForm::Sheet},
      {LayoutMode::mobile, false, mobile::AdaptiveMenuForm::Sheet},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mobile::adaptive_menu_form(c.layout, c.anchor), c.form) << static_cast<int>(c.layout) << c.anchor;
}

// A base class, so its constructor runs before MenuWindow's members; Qt aborts when a QWidget is
// built before the QApplication.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// Member order matters: timers take the clock, and animations take window and timers, so those
// come first and are destroyed last. In a 1000 wide window the anchor starts at x = 880 and ends
// at 960.
struct MenuWindow : WidgetApp {
  explicit MenuWindow(QSize size, ds::Brightness brightness = ds::Brightness::light) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(size);
    window.show();
    anchor = new QPushButton("More", &window);
    anchor->setGeometry(size.width() - 120, 40, 80, 28);
    anchor->show();
  }
  mobile::AdaptiveMenuOptions options(bool with_anchor) {
    mobile::AdaptiveMenuOptions o;
    o.anchor = with_anchor ? anchor : nullptr;
    o.scope = &scope;
    o.sheet_title = QStringLiteral("Bank");
    return o;
  }
  std::vector<mobile::AdaptiveMenuRow*> sheet_rows() const {
    const auto found = window.findChildren<mobile::AdaptiveMenuRow*>();
    return {found.begin(), found.end()};
  }
  QWidget* popup() const { return window.findChild<QWidget*>("zelvi_menu_overlay"); }

  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  app_core::state::Scope scope;
  QWidget window;
  ds::AnimationScope animations{window, timers};
  QPushButton* anchor = nullptr;
};

// The tests rely on this order: 0 is plain, 1 has no icon, 2 carries the destructive flag.
std::vector<mobile::AdaptiveMenuItem<std::string>> entries() {
  return {{"copyUser", "Copy username", ds::ZelviIcons::copy},
          {"edit", "Edit", std::nullopt},
          {"trash", "Move to Trash", ds::ZelviIcons::trash, true}};
}

using Choice = std::optional<std::optional<std::string>>;

TEST(AdaptiveMenu, TheSameCallIsAPopupWhenWideAndASheetWhenNarrow) {
  {
    MenuWindow w(QSize(1000, 640));
    // The outer optional says whether the callback ran, the inner one what was picked: after
    // Escape the outer holds a value and the inner is empty.
    Choice choice;
    mobile::show_adaptive_menu<std::string>(w.window, entries(), w.options(true)).then(nullptr, [&](auto c) {
      choice = *c;
    });
    EXPECT_NE(w.popup(), nullptr);
    EXPECT_TRUE(w.sheet_rows().empty());
    // An open menu counts as one modal route; closing it must bring the count back to 0.
    EXPECT_EQ(w.scope.read(vault_ui::router::open_modal_routes_provider), 1);
    QTest::keyClick(w.popup(), Qt::Key_Escape);
    ASSERT_TRUE(choice.has_value());
    EXPECT_FALSE(choice->has_value());
    EXPECT_EQ(w.scope.read(vault_ui::router::open_modal_routes_provider), 0);
  }
  {
    MenuWindow w(QSize(420, 700));
    Choice choice;
    mobile::show_adaptive_menu<std::string>(w.window, entries(), w.options(true)).then(nullptr, [&](auto c) {
      choice = *c;
    });
    EXPECT_EQ(w.popup(), nullptr);
    ASSERT_EQ(w.sheet_rows().size(), 3u);
    QTest::mouseClick(w.sheet_rows()[1], Qt::LeftButton);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(*choice, std::optional<std::string>("edit"));
  }
  {
    // Without an anchor even a wide window gets the sheet.
    MenuWindow w(QSize(1000, 640));
    mobile::show_adaptive_menu<std::string>(w.window, entries(), w.options(false));
    EXPECT_EQ(w.sheet_rows().size(), 3u);
  }
}

// A value that matches no entry and no value at all behave alike: the three rows are expected
// unmarked. With "edit" the expected flags are false, true, false.
TEST(AdaptiveMenu, RowsAreMarkedOnlyForASelectedValueThatMatches) {
  for (const auto& selected :
       {std::optional<std::string>("edit"), std::optional<std::string>("none"), std::optional<std::string>()}) {
    MenuWindow w(QSize(420, 700));
    mobile::show_adaptive_menu<std::string>(w.window, entries(), w.options(false), selected);
    const auto rows = w.sheet_rows();
    ASSERT_EQ(rows.size(), 3u);
    for (auto* row : rows) EXPECT_EQ(row->selected(), selected == "edit" && row->label() == "Edit");
  }
}

TEST(AdaptiveMenu, DestructiveEntriesUseTheDangerColourInTheSheetOnly) {
  MenuWindow w(QSize(420, 700));
  mobile::show_adaptive_menu<std::string>(w.window, entries(), w.options(false), std::optional<std::string>("edit"));
  const auto rows = w.sheet_rows();
  const auto& colors = ds::zelvi(&w.window);
  // Row 1 is the selected one, so the colours are read from rows 0 and 2, where selection plays no
  // part.
  EXPECT_EQ(rows[2]->ink(), ds::to_qcolor(colors.danger));
  EXPECT_EQ(rows[0]->ink(), ds::to_qcolor(colors.text_primary));
  EXPECT_EQ(rows[0]->height(), 52);
  // Without this step the picture would catch the sheet at the start of its opening; the 400 ms
  // are virtual and pass at once.
  w.timers.advance(400ms);
  ASSERT_TRUE(ds::testing::grab_to_png(w.window, "adaptive_menu_sheet_light"));
  // The popup form carries no destructive flag: every entry is drawn alike.
  MenuWindow wide(QSize(1000, 640), ds::Brightness::dark);
  mobile::show_adaptive_menu<std::string>(wide.window, entries(), wide.options(true));
  wide.timers.advance(400ms);
  ASSERT_TRUE(ds::testing::grab_to_png(wide.window, "adaptive_menu_popup_dark"));
  MenuWindow narrow_dark(QSize(420, 700), ds::Brightness::dark);
  mobile::show_adaptive_menu<std::string>(narrow_dark.window, entries(), narrow_dark.options(false));
  narrow_dark.timers.advance(400ms);
  ASSERT_TRUE(ds::testing::grab_to_png(narrow_dark.window, "adaptive_menu_sheet_dark"));
  MenuWindow wide_light(QSize(1000, 640));
  mobile::show_adaptive_menu<std::string>(wide_light.window, entries(), wide_light.options(true));
  wide_light.timers.advance(400ms);
  ASSERT_TRUE(ds::testing::grab_to_png(wide_light.window, "adaptive_menu_popup_light"));
}

}  // namespace adaptive_menu_test
