// The update sheet offscreen: its texts in both languages, the refusing
// runner's text in the warning card, skipping a version, and screenshots at
// both themes within the sheet's width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>
#include <optional>
#include <string>

#include "app_core/services/preferences_service.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/update/update_sheet.hpp"

namespace update_sheet_test {

namespace ds = design_system;
namespace update = vault_ui::update;

// The default 52'428'800 bytes is 50 × 1024 × 1024, which the sheet's text gives as "50 MB".
// Passing nullopt stands for a release whose size isn't known.
app_core::services::LatestRelease release(std::optional<std::int64_t> size = 52'428'800) {
  return {"2.4.0", "https://example.com/orbalen-2.4.0.deb", std::string(64, 'a'), size,
          std::optional<std::string>("Faster search.")};
}

const app_core::l10n::AppLocalizations& english() {
  return vault_ui::l10n::localizations_for(app_core::services::AppLocale::En);
}

// A missing label gives an empty string, so a comparison with the expected text fails with a
// readable message where a null pointer would crash the run.
QString label_text(QWidget& root, const char* name) {
  auto* label = root.findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

// A failed ASSERT_NE returns from this helper alone and the calling test goes on, so the checks
// after a press still run. The events are processed before returning, so work queued by the click
// is done when the caller looks.
void press(QWidget& root, const char* name) {
  auto* button = root.findChild<ds::ZelviButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
  QApplication::processEvents();
}

class UpdateSheetTest : public ::testing::Test {
 protected:
  // Runs before each test body, since Qt needs an application object before the first widget is
  // made.
  void SetUp() override { ds::testing::ensure_widget_application(); }
};

TEST_F(UpdateSheetTest, TextsWithAndWithoutASize) {
  EXPECT_EQ(update::update_explanation(english(), release()),
            "50 MB to download. The installer is checked for integrity on this device before the system installer "
            "takes over — you confirm the install. Your vault is untouched.");
  // Without a size the whole sentence is worded anew; it is not the sized text with its first part
  // cut off.
  EXPECT_EQ(update::update_explanation(english(), release(std::nullopt)),
            "The installer is downloaded to this device and its integrity checked before the system installer takes "
            "over — you confirm the install. Your vault is untouched.");
  const auto& chinese = vault_ui::l10n::localizations_for(app_core::services::AppLocale::Zh);
  EXPECT_EQ(update::update_explanation(chinese, release()),
            "要下载 50 MB。安装包会先下到本机并校验完整性，再由系统安装器接手 —— 装不装由你确认。你的密码库不受影响。");
  EXPECT_EQ(update::failure_text(chinese, update::UpdateFailure::unsupported),
            "这台设备暂不支持应用内更新，请到官网下载新版。");
  EXPECT_EQ(chinese.update_title("2.4.0"), "更新到 2.4.0");
}

TEST_F(UpdateSheetTest, TheRefusingRunnerShowsItsTextAndKeepsTheSheetOpen) {
  // The counter and the callbacks are declared before the sheet and so outlive it; the close
  // callback holds the counter by reference.
  int closes = 0;
  update::UpdateSheetCallbacks callbacks;
  callbacks.close = [&closes] { ++closes; };
  update::UpdateSheet sheet(release(), std::make_shared<update::UnsupportedUpdateRunner>(), english(), callbacks);
  sheet.show();
  EXPECT_EQ(label_text(sheet, "update_title"), "Update to 2.4.0");
  EXPECT_EQ(label_text(sheet, "update_notes"), "Faster search.");
  press(sheet, "update_install");
  // A refusal must leave the sheet usable: not closed, no longer running, the reason kept in
  // failure() and shown in a card, and the install button still there to press again.
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(sheet.running());
  EXPECT_EQ(sheet.failure(), update::UpdateFailure::unsupported);
  EXPECT_NE(sheet.findChild<ds::HintCard*>("update_failure"), nullptr);
  EXPECT_NE(sheet.findChild<ds::ZelviButton*>("update_install"), nullptr);
  press(sheet, "update_later");
  // Exactly one close in all, so the earlier failed install did not add one of its own.
  EXPECT_EQ(closes, 1);
}

TEST_F(UpdateSheetTest, SkipStoresTheVersionAndCloses) {
  std::string skipped;
  int closes = 0;
  update::UpdateSheetCallbacks callbacks;
  callbacks.close = [&closes] { ++closes; };
  callbacks.skip = [&skipped](const std::string& version) { skipped = version; };
  update::UpdateSheet sheet(release(), std::make_shared<update::UnsupportedUpdateRunner>(), english(), callbacks);
  // The sheet is never shown here. A click made in code works on a hidden button, so the callbacks
  // can be tested without a window.
  press(sheet, "update_skip");
  EXPECT_EQ(skipped, "2.4.0");
  EXPECT_EQ(closes, 1);
}

TEST_F(UpdateSheetTest, ScreenshotsAtBothThemes) {
  for (const auto& [theme, name] : {std::pair{ds::ZelviTheme::light(), "update_sheet_light"},
                                    std::pair{ds::ZelviTheme::dark(), "update_sheet_dark"}}) {
    QWidget window;
    // The theme goes on the window before the sheet is built inside it, so the sheet finds it from
    // the start.
    ds::install_theme(window, theme);
    window.setAutoFillBackground(true);
    // The window is the parent and deletes the sheet at the end of each round. The callbacks are
    // left empty, as nothing here closes or skips.
    auto* sheet = new update::UpdateSheet(release(), std::make_shared<update::UnsupportedUpdateRunner>(), english(), {},
                                          ds::Scale(), &window);
    // No layout ties the two together, so the window and the sheet are each given the same size by
    // hand.
    window.resize(update::update_sheet_max_width, 320);
    sheet->resize(update::update_sheet_max_width, 320);
    window.show();
    // Pressing install first brings up the warning card, so the pictures and the width check cover
    // the sheet at its fullest.
    press(*sheet, "update_install");
    EXPECT_LE(sheet->width(), update::update_sheet_max_width);
    auto shot = ds::testing::grab_to_png(window, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  }
}

}  // namespace update_sheet_test
