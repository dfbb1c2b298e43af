// The biometric and autofill onboarding pages: skipping marks onboarding
// done and the vault unlocked before going home, the enrolment and refusal
// toasts, "Skip for now" closed while busy, the autofill page's no-op
// service, and their looks.
#include <gtest/gtest.h>

#include <QApplication>

#include "app_core/services/platform_stubs.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/auth/onboarding_pages.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"

namespace onboarding_pages_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
using vault_ui::auth_pages_support::Harness;

// Builds a page in the harness window and shows both. The pointer is for use only while the
// harness lives, since the window is passed to the page as its parent. Settling before the return
// lets layout and queued events finish, so the caller's click meets a page that is ready.
template <class PageType>
PageType* open(Harness& h) {
  auto* page = new PageType(h.context(), h.window.get());
  page->resize(560, 700);
  h.window->show();
  page->show();
  Harness::settle();
  return page;
}

TEST(BiometricOnboardingPage, SkipMarksOnboardedAndUnlockedBeforeGoingHome) {
  Harness h;
  // Each listener writes the navigation count into its entry, so this one list proves both the
  // order of the two flags and that the page had not navigated yet.
  std::vector<std::string> order;
  // Each state change notes how many navigations had happened by then.
  auto a = h.scope->listen(core::has_onboarded_provider, [&](bool, bool) {
    order.push_back("onboarded after " + std::to_string(h.navigator->events.size()));
  });
  auto b = h.scope->listen(core::is_unlocked_provider, [&](bool, bool) {
    order.push_back("unlocked after " + std::to_string(h.navigator->events.size()));
  });
  auto* page = open<auth::EnableBiometricPage>(h);
  page->skip_button()->click();
  Harness::settle();
  EXPECT_EQ(order, (std::vector<std::string>{"onboarded after 0", "unlocked after 0"}));
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /"});
}

TEST(BiometricOnboardingPage, EnrolmentRefusalAndSuccess) {
  // One press of the enable button: what the device reports, what the service answers, the toast
  // expected and whether the page goes home.
  struct Case {
    core::BiometricCapability capability;
    std::optional<std::expected<bool, core::ServiceError>> enabled;  // none: never asked
    // The exact text, or * when any toast that is not empty will do.
    std::string toast;
    bool leaves;
  };
  // The first capability differs from the others only in its second flag, and that alone keeps the
  // service from being asked.
  for (const auto& c :
       {Case{{true, false, false, false},
             std::nullopt,
             "Enroll Fingerprint in System Settings first, then come back to enable.",
             false},
        Case{{true, true, false, false}, false, "Could not enable, please try again", false},
        Case{{true, true, false, false}, true, "Fingerprint unlock enabled", true},
        Case{{true, true, false, false}, std::unexpected(core::ServiceError{"FfiError.Internal(x)"}), "*", false}}) {
    Harness h;
    h.biometric->capability_answer = c.capability;
    // With no ready answer the call stays pending, so the busy state can be checked before
    // answer() completes it further down.
    h.biometric->enables.ready.reset();
    auto* page = open<auth::EnableBiometricPage>(h);
    page->primary_button()->click();
    Harness::settle();
    if (c.enabled) {
      ASSERT_EQ(h.biometric->enables.calls, 1) << c.toast;
      EXPECT_TRUE(page->primary_button()->options().loading);
      EXPECT_TRUE(page->skip_button()->options().disabled);  // no skipping while busy
      h.biometric->enables.answer(*c.enabled);
      Harness::settle();
    } else {
      EXPECT_EQ(h.biometric->enables.calls, 0);
    }
    if (c.toast == "*") {
      EXPECT_FALSE(h.toast_text().isEmpty());
    } else {
      EXPECT_EQ(h.toast_text().toStdString(), c.toast);
    }
    // Compares two booleans, so a case that should stay fails on any navigation at all.
    EXPECT_EQ(!h.navigator->events.empty(), c.leaves) << c.toast;
    if (c.leaves) {
      EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /"});  // never the autofill page here
      EXPECT_TRUE(h.scope->read(core::has_onboarded_provider));
      EXPECT_TRUE(h.scope->read(core::is_unlocked_provider));
    }
    // Loading has to end on every path, including the one that never asked and the one that got an
    // error, or the button would stay busy.
    EXPECT_FALSE(page->primary_button()->options().loading);
  }
}

TEST(AutofillOnboardingPage, TheNoOpServiceNeverTurnsOnAndSkipGoesHome) {
  Harness h;
  auto* page = open<auth::EnableAutofillPage>(h);
  page->primary_button()->click();
  Harness::settle();
  EXPECT_EQ(h.toast_text().toStdString(), "In Settings → General → AutoFill & Passwords, select Orbalen");
  // The button only tells the user where to turn the feature on; the page stays open until it is
  // skipped.
  EXPECT_TRUE(h.navigator->events.empty());
  page->skip_button()->click();
  Harness::settle();
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /"});
  // Unlike the biometric page, skipping here does not set the onboarded flag.
  EXPECT_FALSE(h.scope->read(core::has_onboarded_provider));
}

TEST(OnboardingPages, LayoutAndScreenshots) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    const std::string suffix = brightness == design_system::Brightness::light ? "_light" : "_dark";
    for (const bool biometric : {true, false}) {
      Harness h(core::AppLocale::En, brightness);
      h.window->resize(560, 700);
      // The two branches give different pointer types, so one is cast to the shared base to let
      // the conditional find a common type.
      auth::OnboardingPage* page = biometric ? static_cast<auth::OnboardingPage*>(open<auth::EnableBiometricPage>(h))
                                             : open<auth::EnableAutofillPage>(h);
      page->resize(560, 700);
      Harness::settle();
      EXPECT_EQ(page->disc()->size(), QSize(96, 96));
      // The biometric page gives its two buttons the same width, while the autofill page keeps
      // skip narrower than the primary button.
      if (biometric) {
        EXPECT_EQ(page->primary_button()->width(), page->skip_button()->width());
      } else {
        EXPECT_GT(page->primary_button()->width(), page->skip_button()->width());
      }
      // The two loops give four names, from onboarding_biometric_light to
      // onboarding_autofill_dark, so no picture overwrites another.
      const std::string name = std::string(biometric ? "onboarding_biometric" : "onboarding_autofill") + suffix;
      ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, name).has_value());
    }
  }
}

}  // namespace onboarding_pages_test
