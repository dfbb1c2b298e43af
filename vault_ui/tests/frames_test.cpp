/*
 * Drives the mobile tab bar, the large-title page and the settings sub-page bar as real Qt
 * widgets. Badge texts and band opacity are checked as plain functions against tables of values,
 * behaviour through simulated clicks, keys and scroll offsets, and looks through screenshots in
 * both themes. Each test that builds widgets first makes sure the application object exists, since
 * Qt needs one before a QWidget is created. Navigation ends in a fake that keeps its pages in a
 * vector and counts the pops.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/overlay.hpp"
#include "vault_ui/frames/large_title_page.hpp"
#include "vault_ui/frames/mobile_tab_bar.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"

namespace frames_test {

namespace ds = design_system;
namespace frames = vault_ui::frames;
using app_core::l10n::AppLocalizations;
using frames::MobileTab;

// The theme goes into the name so that the light and the dark image don't overwrite each other.
std::string shot(const char* name, ds::Brightness brightness) {
  return std::string(name) + (brightness == ds::Brightness::light ? "_light" : "_dark");
}

constexpr ds::Brightness both_themes[] = {ds::Brightness::light, ds::Brightness::dark};

TEST(TabBar, BadgeTextAndTheHighlightedCell) {
  // Zero and negative counts give no badge text. 99 is the last number written out; from 100 on
  // the text stays "99+".
  const std::pair<int, std::string> cases[] = {{-3, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {1000, "99+"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(frames::tab_badge_text(count), text) << count;
  EXPECT_EQ(frames::highlighted_tab(MobileTab::search), MobileTab::home);
  EXPECT_EQ(frames::highlighted_tab(MobileTab::security), MobileTab::security);
  // Tab labels follow the zoom only up to 1.1, so a zoom of 2.0 is cut to 1.1 while 1.0 passes
  // unchanged.
  EXPECT_EQ(frames::tab_text_scale(ds::Scale(2.0)).factor(), 1.1);
  EXPECT_EQ(frames::tab_text_scale(ds::Scale(1.0)).factor(), 1.0);
}

TEST(TabBar, EveryTapCallsBackTheSelectedCellsToo) {
  ds::testing::ensure_widget_application();
  std::vector<MobileTab> taps;
  frames::ZelviMobileTabBar bar(AppLocalizations::en(), [&](MobileTab tab) { taps.push_back(tab); });
  bar.resize(390, bar.sizeHint().height());
  bar.show();
  bar.set_current(MobileTab::home);
  // Clicks aim at the centre of the box the bar itself reports, so they still hit after a change
  // of layout. Home is already selected, and both taps on it must reach the callback.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cell_box(MobileTab::home).center());
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cell_box(MobileTab::home).center());
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cell_box(MobileTab::add).center());
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cell_box(MobileTab::settings).center());
  EXPECT_EQ(taps, (std::vector<MobileTab>{MobileTab::home, MobileTab::home, MobileTab::add, MobileTab::settings}));
  EXPECT_EQ(bar.current(), MobileTab::home);  // the bar keeps no state of its own
  EXPECT_EQ(bar.cell_box(MobileTab::add).size(), QSize(44, 44));
}

TEST(TabBar, AtZoomTwoTheLabelsStillFitOnOneLine) {
  ds::testing::ensure_widget_application();
  frames::ZelviMobileTabBar bar(AppLocalizations::en(), {}, ds::Scale(2.0));
  // A 360 wide screen at zoom 2, hence 720 units for the bar.
  bar.resize(360 * 2, bar.sizeHint().height());
  for (const auto tab : {MobileTab::home, MobileTab::generator, MobileTab::security, MobileTab::settings}) {
    const int width = bar.cell_box(tab).width();
    // label_font is given the cell's width, so it can choose a font that fits. The text is
    // measured in that font and may not be wider than the cell.
    EXPECT_LE(QFontMetricsF(bar.label_font(tab, width)).horizontalAdvance(bar.label_of(tab)), width);
  }
}

TEST(TabBar, Screenshots) {
  for (const auto brightness : both_themes) {
    ds::testing::ensure_widget_application();
    QWidget window;
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    auto* bar = new frames::ZelviMobileTabBar(AppLocalizations::en(), {}, ds::Scale(), &window);
    bar->set_current(MobileTab::search);  // Home stays lit on the search tab
    // One past the last exact number, so the picture shows "99+", the widest of the badge texts
    // tested above.
    bar->set_security_count(100);
    window.resize(390, bar->sizeHint().height());
    // The window has no layout, so the bar has to be given its place by hand.
    bar->setGeometry(window.rect());
    ASSERT_TRUE(ds::testing::grab_to_png(window, shot("mobile_tab_bar", brightness)));
  }
}

// Rows are 44 high, so 30 of them come to at least 1320 and overflow a page 600 high, which the
// scroll tests need. The widget is returned without a parent; the caller has to hand it to one.
QWidget* tall_body(int rows) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < rows; ++i) {
    auto* label = new QLabel(QStringLiteral("Row %1").arg(i + 1));
    label->setFixedHeight(44);
    column->addWidget(label);
  }
  return body;
}

TEST(LargeTitlePage, BandOpacityFollowsTheScrollOffset) {
  // The band fades in between offsets 32 and 64: 48 is 16 of those 32 units, hence 0.5. Beyond
  // either end the value is held, so 200 stays at 1 and an overscroll of -10 at 0.
  const std::pair<double, double> cases[] = {{0, 0}, {32, 0}, {48, 0.5}, {64, 1}, {200, 1}, {-10, 0}};
  for (const auto& [offset, opacity] : cases) EXPECT_DOUBLE_EQ(frames::large_title_band_opacity(offset), opacity);

  ds::testing::ensure_widget_application();
  frames::MobileLargeTitlePage page("Security", tall_body(30), QMarginsF(20, 8, 20, 110));
  page.resize(390, 600);
  page.show();
  // Ends back at 0 to show that the band also fades out again. No events are processed between
  // scrolling and checking, so the opacity has to follow the scroll bar directly.
  for (const auto& [offset, opacity] : {std::pair{32, 0.0}, {48, 0.5}, {64, 1.0}, {0, 0.0}}) {
    page.verticalScrollBar()->setValue(offset);
    EXPECT_DOUBLE_EQ(page.band_opacity(), opacity) << offset;
  }
  EXPECT_EQ(page.band().height(), 72);
  // The band lies over the page's content; without this attribute it would swallow clicks meant
  // for what is beneath it.
  EXPECT_TRUE(page.band().testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(LargeTitlePage, ScreenshotsAtZeroFortyEightAndSixtyFour) {
  for (const auto brightness : both_themes) {
    // The band before its fade, halfway through it and fully shown.
    for (const int offset : {0, 48, 64}) {
      ds::testing::ensure_widget_application();
      QWidget window;
      ds::install_theme(window, ds::ZelviTheme::of(brightness));
      window.resize(390, 520);
      auto* page =
          new frames::MobileLargeTitlePage("Security", tall_body(20), QMarginsF(20, 8, 20, 110), ds::Scale(), &window);
      page->setGeometry(window.rect());
      // Shown before scrolling so that the page is laid out. A QScrollBar holds its value to its
      // current range, and a range not yet set would spoil the offset.
      window.show();
      page->verticalScrollBar()->setValue(offset);
      const std::string name = "large_title_page_" + std::to_string(offset);
      ASSERT_TRUE(ds::testing::grab_to_png(window, shot(name.c_str(), brightness)));
    }
  }
}

// The title is cut only when the row is too short for it, measured at the
// row's laid-out width (and again when the width changes), in a page built
// before its window is shown.
TEST(LargeTitlePage, TheTitleIsCutOnlyWhenItsRowIsTooShort) {
  ds::testing::ensure_widget_application();
  QWidget window;
  window.resize(400, 720);
  auto* page =
      new frames::MobileLargeTitlePage("Security", tall_body(20), QMarginsF(20, 8, 20, 110), ds::Scale(), &window);
  page->setGeometry(window.rect());
  window.show();
  // One pass may not be enough, because handling a layout event can post further ones.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(page->title_label().text(), "Security");
  page->resize(90, 720);
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_NE(page->title_label().text(), "Security");
  // Widening again must bring back the full word, so the cut has to be made from the original
  // title and not from the text already shortened.
  page->resize(400, 720);
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(page->title_label().text(), "Security");
}

// Stands in for the app's navigation: the last entry of the vector is the current page. Tests fill
// the vector directly to set up a situation and read the pop count afterwards. go does nothing,
// and push drops its second argument.
class FakeNavigator final : public vault_ui::router::Navigator {
 public:
  void go(std::string_view) override {}
  void push(std::string_view location, std::optional<std::string>) override { stack.emplace_back(location); }
  // A lone page is the root and can't be left, so two entries are needed.
  bool can_pop() const override { return stack.size() > 1; }
  // Needs a non-empty stack, as pop_back on an empty vector is undefined; callers ask can_pop
  // first.
  void pop() override {
    ++pops;
    stack.pop_back();
  }
  std::optional<std::string> top_location() const override {
    return stack.empty() ? std::nullopt : std::optional(stack.back());
  }
  std::vector<std::string> stack;
  int pops = 0;
};

TEST(SubPageBar, TheBackControlPopsOnlyWithAPageBelow) {
  ds::testing::ensure_widget_application();
  FakeNavigator navigator;
  navigator.stack = {"/settings/sync"};
  vault_ui::settings::SettingsSubPageBar bar("Sync", &navigator, ds::Scale(), new QLabel("trailing"));
  bar.resize(390, 50);
  bar.show();
  EXPECT_EQ(bar.height(), 50);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.back_box().center());
  EXPECT_EQ(navigator.pops, 0);
  // The bar was built when there was nothing to go back to. The second click works because it asks
  // the navigator at the time of the click.
  navigator.stack = {"/settings", "/settings/sync"};
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.back_box().center());
  EXPECT_EQ(navigator.pops, 1);
  // The title stands right after the chevron, not centred.
  EXPECT_LT(bar.back_box().left(), 20);
  // No trailing control on this platform.
  EXPECT_TRUE(bar.findChildren<QLabel*>().isEmpty());
}

// Esc leaves the page wherever the focus is in the window, a text field
// of the page included; with a dialog over the page it is the dialog's.
TEST(SubPageBar, EscLeavesThePageUnlessADialogIsOverIt) {
  ds::testing::ensure_widget_application();
  // Declared before the window, so it is destroyed after it and the page's pointer to it stays
  // valid throughout.
  FakeNavigator navigator;
  navigator.stack = {"/settings", "/settings/sync"};
  QWidget window;
  ds::install_theme(window, ds::ZelviTheme::light());
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* body = new QLineEdit;
  column->addWidget(vault_ui::settings::make_sub_page("Sync settings", body, &navigator));
  window.resize(390, 260);
  window.show();
  window.activateWindow();
  // Keyboard focus takes effect only in an active window, so the test stops here if activation
  // fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  body->setFocus();
  QCoreApplication::processEvents();
  QTest::keyClick(body, Qt::Key_Escape);
  EXPECT_EQ(navigator.pops, 1);
  // The first Esc removed a page. Without refilling the stack there would be nothing to pop, and
  // the next check would pass even if the dialog blocked nothing.
  navigator.stack = {"/settings", "/settings/sync"};
  auto* dialog = new ds::Overlay(window, QColor(0, 0, 0, 100));
  dialog->open();
  QCoreApplication::processEvents();
  // The key goes straight to the field under the dialog, so the page has to notice the dialog
  // itself; the count must stay at 1.
  QTest::keyClick(body, Qt::Key_Escape);
  EXPECT_EQ(navigator.pops, 1);
  ASSERT_TRUE(ds::testing::grab_to_png(window, "settings_sub_page_esc_under_dialog"));
  // With the dialog hidden, the same key on the same stack pops again, which shows that it was the
  // dialog that held it back.
  dialog->hide();
  QTest::keyClick(body, Qt::Key_Escape);
  EXPECT_EQ(navigator.pops, 2);
}

TEST(SubPageBar, Screenshots) {
  for (const auto brightness : both_themes) {
    ds::testing::ensure_widget_application();
    // The stack is left empty, so the pictures show the bar with no page to go back to.
    FakeNavigator navigator;
    QWidget window;
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(vault_ui::settings::make_sub_page("Import and export", tall_body(4), &navigator));
    window.resize(390, 260);
    ASSERT_TRUE(ds::testing::grab_to_png(window, shot("settings_sub_page_bar", brightness)));
  }
}

}  // namespace frames_test
