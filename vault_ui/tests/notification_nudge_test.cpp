/*
 * Runs the flow that asks the user to allow reminders against fakes, so no real prompt, dialog or
 * settings window is involved. The fake notifier and the flow share one test clock, while the
 * preferences are the real service over a temporary file. A case sets the fakes' answers, calls
 * ask() and then reads back what was shown, asked, opened or stored. State carries over between
 * the calls of one case, and the dismissal case depends on that: what one call stores silences the
 * next.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/utils/notification_nudge.hpp"

namespace notification_nudge_test {

namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;

class FakeNotifier final : public svc::ReminderNotifier {
 public:
  explicit FakeNotifier(base::testing::TestClock& clock) : clock_(clock) {}
  bool can_notify() const override { return notify; }
  svc::Task<bool> has_permission() override { return svc::Task<bool>::ready(permitted); }
  // Moves the shared clock forward before it answers, so the flow measures prompt_time as the time
  // the user took, with no real waiting.
  svc::Task<bool> ensure_permission() override {
    ++asked;
    clock_.advance(prompt_time);
    return svc::Task<bool>::ready(grant);
  }
  bool notify = true, permitted = false, grant = false;
  std::chrono::milliseconds prompt_time{0};
  int asked = 0;

 private:
  base::testing::TestClock& clock_;
};

class FakeDialogs final : public vault_ui::utils::GuideDialogPresenter {
 public:
  svc::Task<std::optional<bool>> show_guide(const vault_ui::utils::GuideDialogSpec& spec) override {
    shown.push_back(spec);
    return svc::Task<std::optional<bool>>::ready(answer);
  }
  std::vector<vault_ui::utils::GuideDialogSpec> shown;
  // True accepts the guide, false declines it and nullopt closes it without an answer.
  std::optional<bool> answer = false;
};

class FakeSettings final : public vault_ui::utils::SystemSettingsOpener {
 public:
  svc::Task<bool> open_app_settings() override {
    ++opened;
    return svc::Task<bool>::ready(true);
  }
  int opened = 0;
};

class NotificationNudge : public ::testing::Test {
 protected:
  void SetUp() override {
    design_system::testing::ensure_widget_application();
    // The process id keeps test runs going on at the same time apart, and the counter keeps the
    // cases of one process apart.
    static int cases = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("vault_ui_nudge_" + std::to_string(::getpid()) + "_" + std::to_string(++cases));
    std::filesystem::create_directories(folder_);
    prefs_ = std::make_shared<svc::PreferencesService>(svc::PreferencesStore::open(folder_ / "preferences.json"),
                                                       [] { return std::vector<std::string>{"en"}; });
    scope_ = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::reminder_notifier_provider,
                                        std::shared_ptr<svc::ReminderNotifier>(notifier_)),
        app_core::state::override_value(svc::preferences_service_provider,
                                        std::shared_ptr<svc::PreferencesService>(prefs_)),
    });
    view_ = vault_ui::utils::ActionView{&view_object_, &AppLocalizations::en(), nullptr, scope_.get()};
  }
  // The services go first, so the preferences writer has finished before
  // its folder is removed; a case never sees the previous case's file.
  void TearDown() override {
    scope_.reset();
    prefs_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Gives the flow two seconds to finish. An empty result at either level becomes nullopt, which
  // equals neither true nor false, so the caller's EXPECT_EQ fails and nothing empty is
  // dereferenced.
  std::optional<bool> ask(bool user_initiated = false) {
    auto result = app_core::testing::wait_for(
        vault_ui::utils::ensure_notification_permission(view_, dialogs_, settings_, clock_, user_initiated),
        std::chrono::seconds(2));
    if (!result || !*result) return std::nullopt;
    return **result;
  }

  // Stays above notifier_, whose initialiser keeps a reference to it; members are built in the
  // order they are declared.
  base::testing::TestClock clock_;
  std::filesystem::path folder_;
  std::shared_ptr<FakeNotifier> notifier_ = std::make_shared<FakeNotifier>(clock_);
  std::shared_ptr<svc::PreferencesService> prefs_;
  std::unique_ptr<app_core::state::Scope> scope_;
  QObject view_object_;
  FakeDialogs dialogs_;
  FakeSettings settings_;
  vault_ui::utils::ActionView view_;
};

TEST_F(NotificationNudge, NothingToAskWhenTheNotifierCannotNotifyOrIsPermitted) {
  notifier_->notify = false;
  // True here means there is nothing to ask for, not that permission was given: permitted is still
  // false at this point.
  EXPECT_EQ(ask(), true);
  notifier_->notify = true;
  notifier_->permitted = true;
  EXPECT_EQ(ask(), true);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(NotificationNudge, ADismissalIsRememberedButTheUserCanStillAsk) {
  dialogs_.answer = false;
  EXPECT_EQ(ask(), false);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].title, "Turn on reminders");
  EXPECT_EQ(dialogs_.shown[0].body, "Get notified the morning it's due\nShows a count, never item names");
  EXPECT_EQ(dialogs_.shown[0].mock_switch_label, "Allow Notifications");
  EXPECT_TRUE(prefs_->notify_nudge_dismissed());
  EXPECT_EQ(ask(), false);  // quiet now
  EXPECT_EQ(dialogs_.shown.size(), 1u);
  // Closing without an answer counts as a dismissal too.
  dialogs_.answer = std::nullopt;
  // A user-initiated call gets past the stored dismissal, so the guide is shown a second time.
  EXPECT_EQ(ask(true), false);
  EXPECT_EQ(dialogs_.shown.size(), 2u);
  // Accepting from the reminders card clears the dismissal.
  dialogs_.answer = true;
  notifier_->grant = true;
  EXPECT_EQ(ask(true), true);
  EXPECT_FALSE(prefs_->notify_nudge_dismissed());
  EXPECT_EQ(settings_.opened, 0);
}

TEST_F(NotificationNudge, AQuickRefusalTakesTheSettingsStepASlowOneDoesNot) {
  dialogs_.answer = true;
  // The limit is 800 ms. A refusal after 799 ms counts as quick and opens the settings; one after
  // exactly 800 ms does not, so opened stays at 1.
  notifier_->prompt_time = std::chrono::milliseconds(799);
  EXPECT_EQ(ask(), false);
  EXPECT_EQ(settings_.opened, 1);
  notifier_->prompt_time = std::chrono::milliseconds(800);
  EXPECT_EQ(ask(), false);
  EXPECT_EQ(settings_.opened, 1);
  // Neither call was user initiated, so reaching the prompt twice also shows that a refusal there
  // does not silence the next call the way a dismissed guide does.
  EXPECT_EQ(notifier_->asked, 2);
}

TEST_F(NotificationNudge, CameraAndPhotosAreAllowed) {
  auto result = app_core::testing::wait_for(vault_ui::utils::ensure_permission());
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE(**result);
}

}  // namespace notification_nudge_test
