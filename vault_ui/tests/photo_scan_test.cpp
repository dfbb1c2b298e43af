// The label scan's branches and toasts with a fake scanner: what a photo's
// text opens, what it says, and when it ends quietly.
#include "vault_ui/vault/photo_scan.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace photo_scan_test {

namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using app_core::models::ItemKind;
using vault_ui::vault::LabelPhotoScanner;
using vault_ui::vault::LabelScanContext;
using Scanned = std::optional<vault_ui::vault::home::LabelScanResult>;

// The scanner put into the scope captures `this`, so a `Scan` must stay where it was built. It
// reads the fields when it is called, which lets a test set them after construction.
struct Scan {
  Scan() {
    design_system::testing::ensure_widget_application();
    scope.set(vault_ui::vault::label_photo_scanner_provider, std::optional<LabelPhotoScanner>([this] {
                ++scans;
                // A failure comes before the other switches: with `scan_fails` set, the text and
                // `leave_during_scan` have no effect.
                if (scan_fails) return svc::Task<std::optional<std::string>>::failed(svc::ServiceError{"camera"});
                // Acts as if the user left while the camera was open: the screen check passes
                // before the scan and fails after it.
                if (leave_during_scan) shown = false;
                return svc::Task<std::optional<std::string>>::ready(text);
              }));
  }

  // Runs one scan to its end and gives what it opens, or an empty result when there is nothing to
  // open or the task failed.
  Scanned run() {
    LabelScanContext context{&scope,
                             &AppLocalizations::en(),
                             [this] { return shown; },
                             [this] { return svc::Task<bool>::ready(permitted); },
                             [this](const std::string& message) { toasts.push_back(message); },
                             nullptr};
    // Two layers of optional: the outer one tells whether the task has ended, the inner one
    // whether it opened anything. With a single layer the wait below could not tell a quiet end
    // from no answer yet.
    std::optional<Scanned> answer;
    vault_ui::vault::scan_label_for_new_item(context, [this](std::vector<svc::SmartPastePrefill> groups) {
      // Only the number of groups is kept, one entry for each time the review is opened.
      reviewed.push_back(groups.size());
      return svc::done_task();
    }).then(nullptr, [&](svc::Task<Scanned>::Result result) { answer = result ? *result : Scanned{}; });
    app_core::testing::process_events_until([&] { return answer.has_value(); });
    return answer.value_or(Scanned{});
  }

  app_core::state::Scope scope;
  std::optional<std::string> text;
  bool scan_fails = false;
  bool permitted = true;
  bool shown = true;
  bool leave_during_scan = false;
  int scans = 0;
  std::vector<std::string> toasts;
  std::vector<std::size_t> reviewed;
};

// This toast goes out before the text is known, so it comes first in each run that reaches the
// scanner.
const std::string reading = "Reading…";

TEST(LabelPhotoScan, WhatThePhotosTextOpens) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<ItemKind> opens;
    std::string toast;
  };
  const Case cases[] = {
      {"a card by its pattern", "Card\n4111 1111 1111 1111\nvalid 12/27\nCVV 123", ItemKind::CreditCard,
       "Filled in from the photo — check it before saving"},
      {"one account with an SSID", "ssid: HomeNet\nPassword: pw-12345", ItemKind::Wifi,
       "Filled in from the photo — check it before saving"},
      {"one account without", "user: ann\npassword: pw-12345", ItemKind::Login,
       "Filled in from the photo — check it before saving"},
      {"a title and a line", "Gym locker\nthird row from the door", ItemKind::CustomItem,
       "Filled in what was recognised — check it before saving"},
      {"one short line", "Gym locker", std::nullopt,
       "Nothing worth saving in that photo — try again, or add it manually"},
      {"only white space", " \n\t", std::nullopt, "No text found — try another angle or better light"},
      {"the user gave up", std::nullopt, std::nullopt, "No text found — try another angle or better light"},
  };
  for (const auto& c : cases) {
    // A new `Scan` for each case, as toasts and reviews pile up inside it.
    Scan scan;
    scan.text = c.text;
    const auto result = scan.run();
    EXPECT_EQ(result ? std::optional(result->kind) : std::nullopt, c.opens) << c.name;
    // The whole list is compared, so an extra toast, a missing one or a wrong order fails too.
    EXPECT_EQ(scan.toasts, (std::vector<std::string>{reading, c.toast})) << c.name;
    EXPECT_TRUE(scan.reviewed.empty()) << c.name;
  }
}

TEST(LabelPhotoScan, SeveralAccountsGoToTheReview) {
  Scan scan;
  // The blank line parts the two accounts.
  scan.text = "user: a\npassword: p1\n\nuser: b\npassword: p2";
  EXPECT_FALSE(scan.run());
  // One review with two groups. The result is empty because the review takes over, and no closing
  // toast follows.
  EXPECT_EQ(scan.reviewed, std::vector<std::size_t>{2});
  EXPECT_EQ(scan.toasts, std::vector<std::string>{reading});
}

TEST(LabelPhotoScan, EndsQuietlyWithoutScannerPermissionOrScreen) {
  {
    Scan scan;
    // The provider now holds an empty optional, which means there is no scanner on this device;
    // the run ends before any toast.
    scan.scope.set(vault_ui::vault::label_photo_scanner_provider, std::optional<LabelPhotoScanner>());
    EXPECT_FALSE(scan.run());
    EXPECT_TRUE(scan.toasts.empty());
  }
  {
    Scan scan;
    scan.permitted = false;
    EXPECT_FALSE(scan.run());
    // Permission is asked first: a refusal must keep the scanner from being started at all.
    EXPECT_EQ(scan.scans, 0);
    EXPECT_TRUE(scan.toasts.empty());
  }
  {
    Scan scan;
    // This text would open a login on its own, so the empty result comes from leaving the screen.
    scan.text = "user: ann\npassword: pw-12345";
    scan.leave_during_scan = true;
    EXPECT_FALSE(scan.run());
    EXPECT_EQ(scan.toasts, std::vector<std::string>{reading});
  }
  {
    Scan scan;
    scan.scan_fails = true;
    EXPECT_FALSE(scan.run());
    // The user gets a fixed sentence; the error's own text, "camera", stays out of the toast.
    EXPECT_EQ(scan.toasts, (std::vector<std::string>{reading, "Couldn't read that one. Try again."}));
  }
}

}  // namespace photo_scan_test
