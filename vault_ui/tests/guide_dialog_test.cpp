/*
 * Opens the guide dialog over a real window and checks its geometry, the answer it gives and how
 * it scrolls. A test builds a Page, shows a dialog on its window, lets Qt process events, and then
 * looks up the dialog's widgets by object name or type. The task that comes back carries an
 * optional bool: true for the confirm button, false for the dismiss button or the foot link, and
 * empty when Escape or a click outside the panel closes the dialog. The two option builders supply
 * the texts and pictures, and answer_of turns a task into a word to compare.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/layout_audit.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/utils/biometric_nudge.hpp"
#include "vault_ui/utils/guide_dialog.hpp"

namespace guide_dialog_test {

namespace ds = design_system;
using vault_ui::utils::GuideDialogOptions;

// The theme goes in before show(), so the window is never shown without it. The window is a member
// and takes its child widgets with it at scope end, so a later block's lookup by name cannot meet
// an earlier block's dialog.
struct Page {
  explicit Page(const ds::ZelviTheme& theme) {
    window.resize(800, 600);
    ds::install_theme(window, theme);
    window.show();
  }
  QWidget window;
};

GuideDialogOptions notify_options() {
  GuideDialogOptions options;
  options.title = "Turn on reminders";
  options.body = "Get notified the morning it's due\nShows a count, never item names";
  options.confirm_label = "Turn on";
  options.dismiss_label = "Not now";
  // Built for the default scale. A test at another zoom has to replace it with a picture made for
  // that scale, as the zoom test does.
  options.illustration =
      vault_ui::utils::notify_settings_illustration("Notifications", "Orbalen", "Allow Notifications", ds::Scale());
  return options;
}

// The foot link's callback keeps the pointer and writes through it unchecked, so followed must not
// be null and must live for as long as the link can be clicked.
GuideDialogOptions biometric_options(bool* followed) {
  GuideDialogOptions options;
  options.title = "Unlock with Windows Hello";
  options.body = "Skip typing the master password.";
  options.confirm_label = "Turn on";
  options.dismiss_label = "Not now";
  options.illustration = vault_ui::utils::biometric_illustration(ds::ZelviIcons::fingerprint, ds::Scale());
  options.foot_link_label = "Don't ask again";
  options.on_foot_link = [followed] { *followed = true; };
  return options;
}

// "true", "false", "none" (closed without an answer) or "pending".
std::string answer_of(app_core::services::Task<std::optional<bool>>& task) {
  // Three layers are unwrapped. If either of the first two is empty after at most 500 ms of
  // waiting, there is no answer to read and the result is "pending"; the third layer is the user's
  // own answer.
  auto result = app_core::testing::wait_for(task, std::chrono::milliseconds(500));
  if (!result || !*result) return "pending";
  const std::optional<bool> answer = **result;
  // !answer asks whether a value is present, not whether it is false, so a "Not now" is not
  // mistaken for "none".
  return !answer ? "none" : *answer ? "true" : "false";
}

// findChild searches the whole widget tree under the window and gives null when no widget has that
// name and type.
template <class W = QWidget>
W* child(QWidget& window, const char* name) {
  return window.findChild<W*>(name);
}

class GuideDialog : public ::testing::Test {
 protected:
  // Qt needs an application object before the first QWidget is constructed, and Page holds one.
  void SetUp() override { ds::testing::ensure_widget_application(); }
};

// Sizes at the default scale. The notify dialog is measured in both themes, the biometric one in
// the light theme.
TEST_F(GuideDialog, ScreenshotsAndGeometryAtLightAndDark) {
  for (const auto& [theme, name] : {std::pair{ds::ZelviTheme::light(), "guide_dialog_notify_light"},
                                    std::pair{ds::ZelviTheme::dark(), "guide_dialog_notify_dark"}}) {
    Page page(theme);
    auto task = vault_ui::utils::show_guide_dialog(page.window, notify_options());
    // Lets pending show and layout events run, so that the geometry read below has settled.
    QApplication::processEvents();
    auto* panel = child(page.window, "guide_dialog_panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->width(), 280);
    EXPECT_LE(panel->width(), 340);
    auto* band = child(page.window, "guide_band");
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->height(), 148);
    auto* mock = child(page.window, "notify_settings_mock");
    ASSERT_NE(mock, nullptr);
    EXPECT_EQ(mock->size(), QSize(236, 118));
    // QRect::bottom() is top + height - 1, hence the + 1. A mock 118 high in a band of 148 starts
    // at 30, its bottom() is 147, and 147 + 1 meets the band's height.
    EXPECT_EQ(mock->geometry().bottom() + 1, band->height());  // at the band's bottom centre
    // Whole-number halving can be off by one: a band 301 wide has its middle at 150.
    EXPECT_NEAR(mock->geometry().center().x(), band->width() / 2, 1);
    auto* knob_switch = child(page.window, "notify_mock_switch");
    ASSERT_NE(knob_switch, nullptr);
    EXPECT_EQ(knob_switch->size(), QSize(38, 23));
    // The mock is a picture, so its switch must not take clicks.
    EXPECT_TRUE(mock->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The error is read just when there is no picture, because error() has a meaning only then.
    auto shot = ds::testing::grab_to_png(page.window, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  }
  Page page(ds::ZelviTheme::light());
  bool followed = false;
  auto task = vault_ui::utils::show_guide_dialog(page.window, biometric_options(&followed));
  QApplication::processEvents();
  auto* tile = child(page.window, "biometric_mock");
  auto* badge = child(page.window, "biometric_badge");
  auto* band = child(page.window, "guide_band");
  ASSERT_TRUE(tile && badge && band);
  EXPECT_EQ(tile->size(), QSize(88, 88));
  EXPECT_EQ(badge->size(), QSize(28, 28));
  // The badge overhangs the tile's corner by 6 on both axes. Both edges carry the same QRect minus
  // one, so it cancels out here.
  EXPECT_EQ(badge->geometry().right(), tile->geometry().right() + 6);
  EXPECT_EQ(badge->geometry().bottom(), tile->geometry().bottom() + 6);
  // With a band of 148 and a tile of 88, 30 below the tile leaves 148 - 88 - 30 = 30 above it, so
  // the tile is centred vertically.
  EXPECT_EQ(band->height() - (tile->geometry().bottom() + 1), 30);
  auto shot = ds::testing::grab_to_png(page.window, "guide_dialog_biometric_light");
  EXPECT_TRUE(shot.has_value());
}

// At every zoom of the window and in both languages the settings mock
// keeps its proportions inside the panel, and its header's back label and
// application name are whole and apart.
TEST_F(GuideDialog, TheSettingsMockFitsItsPanelAtEveryZoomInBothLanguages) {
  struct Texts {
    const char* name;
    QString back, app, toggle;
  };
  const Texts languages[] = {{"en", "Notifications", "Orbalen", "Allow Notifications"},
                             {"zh", "通知", "奥柏伦", "允许通知"}};
  for (const double factor : {1.0, 1.25, 1.5, 2.0}) {
    for (const Texts& texts : languages) {
      // Names both the trace and the screenshot, for example "zh_125". These factors are exact in
      // binary, so the cast drops nothing; a factor that is not exact could come out one too low.
      const std::string name = std::string(texts.name) + "_" + std::to_string(static_cast<int>(factor * 100));
      SCOPED_TRACE(name);
      const ds::Scale scale(factor);
      Page page(ds::ZelviTheme::light());
      // Page has installed the theme at the default scale, so it is installed again with this one,
      // and the window is enlarged to match. Otherwise a zoomed dialog would have less room in
      // proportion.
      ds::install_theme(page.window, ds::ZelviTheme::light(), scale);
      page.window.resize(scale.px(800), scale.px(600));
      GuideDialogOptions options = notify_options();
      options.illustration = vault_ui::utils::notify_settings_illustration(texts.back, texts.app, texts.toggle, scale);
      auto task = vault_ui::utils::show_guide_dialog(page.window, options, scale);
      QApplication::processEvents();
      auto* panel = child(page.window, "guide_dialog_panel");
      // header() belongs to NotifySettingsMock, so the widget found by name is cast. A widget of
      // another type becomes null and stops at the assert below.
      auto* mock = dynamic_cast<vault_ui::utils::NotifySettingsMock*>(child(page.window, "notify_settings_mock"));
      ASSERT_TRUE(panel && mock);
      EXPECT_GE(panel->width(), scale.px(280));
      EXPECT_LE(panel->width(), scale.px(340));
      EXPECT_EQ(mock->size(), scale.size(236, 118));
      // geometry() is relative to the direct parent, so mapTo carries the mock's origin up into
      // the panel's coordinates before the two are compared.
      EXPECT_TRUE(panel->rect().contains(QRect(mock->mapTo(panel, QPoint(0, 0)), mock->size())))
          << "the mock stands inside the panel";
      const auto header = mock->header();
      // The header reports the text as shown, so a shortened label would differ from the text
      // passed in.
      EXPECT_EQ(header.back_label_shown, texts.back);
      EXPECT_EQ(header.app_name_shown, texts.app);
      EXPECT_LE(header.back_label.right() + scale.exact(6), header.app_name.left()) << "apart";
      EXPECT_LE(header.app_name.right(), mock->width() - scale.exact(10));
      const auto faults = ds::testing::find_layout_faults(page.window);
      EXPECT_TRUE(faults.empty()) << ds::testing::describe(faults);
      // Comparing doubles with == works because the loop uses the same literals. Two zooms in two
      // languages give four pictures.
      if (factor == 1.0 || factor == 1.5)
        EXPECT_TRUE(ds::testing::grab_to_png(page.window, "guide_dialog_notify_" + name));
    }
  }
}

// Five ways to close, each on a fresh Page, since a dialog gives one answer.
TEST_F(GuideDialog, AnswersByHowItCloses) {
  {
    Page page(ds::ZelviTheme::light());
    auto task = vault_ui::utils::show_guide_dialog(page.window, notify_options());
    QApplication::processEvents();
    QTest::mouseClick(child(page.window, "guide_confirm"), Qt::LeftButton);
    EXPECT_EQ(answer_of(task), "true");
  }
  {
    Page page(ds::ZelviTheme::light());
    auto task = vault_ui::utils::show_guide_dialog(page.window, notify_options());
    QApplication::processEvents();
    QTest::mouseClick(child(page.window, "guide_dismiss"), Qt::LeftButton);
    EXPECT_EQ(answer_of(task), "false");
  }
  {
    Page page(ds::ZelviTheme::light());
    bool followed = false;
    auto task = vault_ui::utils::show_guide_dialog(page.window, biometric_options(&followed));
    QApplication::processEvents();
    // The foot link answers false just as the dismiss button does; what sets it apart is that its
    // callback has run as well.
    QTest::mouseClick(child(page.window, "guide_foot_link"), Qt::LeftButton);
    EXPECT_EQ(answer_of(task), "false");
    EXPECT_TRUE(followed);
  }
  {
    Page page(ds::ZelviTheme::light());
    auto task = vault_ui::utils::show_guide_dialog(page.window, notify_options());
    QApplication::processEvents();
    auto* overlay = child(page.window, "guide_dialog");
    ASSERT_NE(overlay, nullptr);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));  // outside the panel
    // An empty answer stays distinct from false: closing the dialog this way is not the same as
    // choosing "Not now".
    EXPECT_EQ(answer_of(task), "none");
  }
  {
    Page page(ds::ZelviTheme::light());
    auto task = vault_ui::utils::show_guide_dialog(page.window, notify_options());
    QApplication::processEvents();
    auto* overlay = child(page.window, "guide_dialog");
    ASSERT_NE(overlay, nullptr);
    // The key goes straight to the overlay, so the test does not depend on which widget has the
    // focus.
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_EQ(answer_of(task), "none");
  }
}

// Goes through the presenter and the nudge's own spec instead of hand-made options, so it checks
// that the spec's callback ends up on the foot link.
TEST_F(GuideDialog, ThePresenterShowsTheBiometricNudgeAndRunsItsFootLink) {
  Page page(ds::ZelviTheme::light());
  bool never = false;
  vault_ui::utils::WidgetGuidePresenter presenter(page.window);
  auto task = presenter.show_guide(
      vault_ui::utils::biometric_nudge_spec(app_core::l10n::AppLocalizations::en(), [&never] { never = true; }));
  QApplication::processEvents();
  // Looked up by type, which shows that the spec was turned into the biometric picture.
  ASSERT_NE(page.window.findChild<vault_ui::utils::BiometricMock*>(), nullptr);
  auto* link = child(page.window, "guide_foot_link");
  ASSERT_NE(link, nullptr);
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(answer_of(task), "false");
  EXPECT_TRUE(never);
}

TEST_F(GuideDialog, ALowWindowScrollsTheContent) {
  Page page(ds::ZelviTheme::light());
  // Made low before the dialog opens, so the panel is laid out for 300 from the start.
  page.window.resize(800, 300);
  auto task = vault_ui::utils::show_guide_dialog(page.window, notify_options());
  QApplication::processEvents();
  auto* panel = child(page.window, "guide_dialog_panel");
  ASSERT_NE(panel, nullptr);
  // At least 48 of the window's height stays free around the panel, which leaves it 252 at most.
  EXPECT_LE(panel->height(), 300 - 48);
  auto* scroll = panel->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // A maximum above zero means the content is taller than the viewport, so there is something to
  // scroll.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

}  // namespace guide_dialog_test
