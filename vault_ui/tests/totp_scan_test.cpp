// The one-time-code QR scan on fakes: which decoded text is taken, the
// chooser and analysis outcomes, and a cancelled source menu.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/totp_scan.hpp"

namespace totp_scan_test {

namespace svc = app_core::services;
namespace vv = vault_ui::vault;
using app_core::l10n::AppLocalizations;

// A table checks which decoded text counts as a one-time-code URI, and the later tests run the
// scan around that rule. Scan::hooks builds callbacks that answer at once and record their calls
// in the fixture, Scan::run carries the scan to its end, and each case then reads what was
// recorded. The last test opens the menu on a real window and cancels it, expecting neither a
// result nor a toast.
TEST(ExtractOtpauth, TheFirstOtpauthTextTrimmedInItsOwnCase) {
  struct Row {
    const char* name;
    std::vector<std::string> texts;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"a web link, then the URI",
       {"https://example.com/setup", "otpauth://totp/Example:ana?secret=JBFHX9CSUMMI2IFV&issuer=Example"},
       "otpauth://totp/Example:ana?secret=JBFHX9CSUMMI2IFV&issuer=Example"},
      {"capitals and spaces", {"  OTPAUTH://TOTP/Bank?secret=ABC \n"}, "OTPAUTH://TOTP/Bank?secret=ABC"},
      {"hotp", {"otpauth://hotp/Svc?secret=ABC&counter=3"}, "otpauth://hotp/Svc?secret=ABC&counter=3"},
      {"the first of two", {"otpauth://totp/A?secret=A", "otpauth://totp/B?secret=B"}, "otpauth://totp/A?secret=A"},
      {"a bare secret", {"JBFHX9CSUMMI2IFV"}, std::nullopt},
      {"a web link", {"https://example.com/otpauth://"}, std::nullopt},
      {"the scheme cut short", {"otpauth:/totp"}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(vv::extract_otpauth(row.texts), row.expected) << row.name;
}

// The hooks capture this fixture by pointer, so it must outlive the scan. Each case makes a new
// one and so starts with empty records.
struct Scan : project_fakes::WidgetApplication {
  // An empty chosen stands for a cancelled chooser; analysis is either the decoded texts or an
  // error. Both are copied into the callbacks, so temporaries can be passed.
  vv::TotpScanHooks hooks(vv::ChosenImageFile chosen, vv::QrAnalysis analysis) {
    vv::TotpScanHooks made;
    made.choose_image = [this, chosen] {
      ++choices;
      return svc::Task<vv::ChosenImageFile>::ready(chosen);
    };
    made.analyze = [this, analysis](const std::filesystem::path& path) {
      analysed.push_back(path);
      return analysis;
    };
    made.warn = [this](const std::string& message) { warnings.push_back(message); };
    // Reads the flag when called, so a test can change it even after the hooks are made.
    made.still_shown = [this] { return shown; };
    // The Chinese texts are why the expected warning further down is in Chinese.
    made.texts = &AppLocalizations::zh();
    return made;
  }
  // The outer optional tells whether the callback ran at all, the inner one whether it brought a
  // URI. Without the outer layer, a scan that never finished would look like one that found
  // nothing.
  std::optional<std::string> run(vv::TotpScanHooks made) {
    std::optional<std::optional<std::string>> result;
    vv::scan_totp_from_image(std::move(made)).then(nullptr, [&](auto found) {
      // A result that is missing and one that holds no URI both end as nullopt here, so callers
      // tell them apart by the warnings.
      result = found && *found ? std::optional<std::string>(std::string((*found)->view())) : std::nullopt;
    });
    // The callback writes to a local by reference, so it has to run before this function returns;
    // this gives one delivered through the event loop its chance.
    QCoreApplication::processEvents();
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::nullopt);
  }
  int choices = 0;
  std::vector<std::filesystem::path> analysed;
  std::vector<std::string> warnings;
  bool shown = true;
};

TEST(TotpScanFromImage, TheChoosersAndTheDecodersOutcomes) {
  {
    Scan scan;
    // The analysis result is only a filler: after a cancelled chooser the analyzer must not be
    // called, which the empty analysed list shows.
    EXPECT_EQ(scan.run(scan.hooks(std::nullopt, std::vector<std::string>{})), std::nullopt);
    EXPECT_TRUE(scan.analysed.empty());
    EXPECT_TRUE(scan.warnings.empty());  // a cancelled chooser says nothing
  }
  {
    Scan scan;
    const auto uri = scan.run(scan.hooks(std::filesystem::path("/pictures/code.png"),
                                         std::vector<std::string>{"https://x.test", " otpauth://totp/X?secret=AB "}));
    EXPECT_EQ(uri, std::optional<std::string>("otpauth://totp/X?secret=AB"));
    EXPECT_EQ(scan.analysed, (std::vector<std::filesystem::path>{"/pictures/code.png"}));
    EXPECT_TRUE(scan.warnings.empty());
  }
  {
    Scan scan;
    EXPECT_EQ(scan.run(scan.hooks(std::filesystem::path("/p.png"), std::vector<std::string>{"JBSWY3DP"})),
              std::nullopt);
    EXPECT_EQ(scan.warnings, (std::vector<std::string>{"未在图片中识别到有效的二维码"}));
  }
  {
    // A failed analysis ends like a picture without a code.
    Scan scan;
    EXPECT_EQ(scan.run(scan.hooks(std::filesystem::path("/p.heic"), std::unexpected(std::string("heif: unreadable")))),
              std::nullopt);
    // Only the count matters here; the wording is pinned by the case above.
    EXPECT_EQ(scan.warnings.size(), 1u);
  }
  {
    Scan scan;
    // The empty decode would normally warn, but a page that is gone must not receive a message.
    scan.shown = false;
    EXPECT_EQ(scan.run(scan.hooks(std::filesystem::path("/p.png"), std::vector<std::string>{})), std::nullopt);
    EXPECT_TRUE(scan.warnings.empty());
  }
}

TEST(TotpScanMenu, OneImageEntryAndACancelledMenuGivesNothing) {
  design_system::testing::ensure_widget_application();
  QWidget window;
  design_system::install_theme(window, design_system::ZelviTheme::of(design_system::Brightness::light));
  window.resize(1000, 640);
  window.show();
  auto* anchor = new QPushButton("QR", &window);
  anchor->setGeometry(700, 60, 28, 28);
  anchor->show();
  app_core::state::Scope scope;
  project_fakes::TextToasts toasts;
  int found = 0;
  vv::scan_totp_from_image_file(anchor, [&](base::SecretString) { ++found; },
                                {&scope, &toasts, design_system::Scale()});
  // The overlay is looked up in the window without running the event loop first, so the menu has
  // to open within the call above.
  auto* popup = window.findChild<QWidget*>("zelvi_menu_overlay");
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup, Qt::Key_Escape);
  // Lets anything the closing menu has queued run before the counters are read; otherwise a late
  // callback would go unnoticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(toasts.shown.empty());
}

}  // namespace totp_scan_test
