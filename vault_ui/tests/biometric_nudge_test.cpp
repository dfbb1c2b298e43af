// The biometric nudge with fakes: when it is due (one master-password
// unlock, 14 days apart, never after "Don't ask again", only while
// biometric unlock is possible and off), its texts, its time recorded even
// for "Later", and what turning it on shows.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/utils/biometric_nudge.hpp"

namespace biometric_nudge_test {

namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;

// Runs maybe_nudge_biometric against fakes and checks what it shows, stores and toasts. The
// fixture keeps real preferences in a temporary folder and a scope whose biometric service is a
// fake; the nudge reaches both through view_, while the dialog presenter and the clock are handed
// to it directly. A case first sets the fakes' fields or the preset answer, then raises the
// master-password flag and runs the nudge to its end. The outcome is read from the fakes' lists
// and counters and from the preferences.
constexpr std::int64_t start_ms = 1'700'000'000'000;

// Each call returns a finished task built from fields that a case may change between two nudges.
// The fake does not link them: a successful enable() leaves state.enabled false.
class FakeBiometric final : public svc::BiometricService {
 public:
  svc::Task<svc::BiometricCapability> capability() override {
    // A query that broke is not the same as an answer saying that nothing is available; the nudge
    // has to stay silent for both.
    if (capability_fails) return svc::Task<svc::BiometricCapability>::failed(svc::ServiceError{"channel gone"});
    return svc::Task<svc::BiometricCapability>::ready(state);
  }
  svc::Task<bool> enable() override {
    // Counts attempts, not successes, so a refused attempt adds one as well.
    ++enabled;
    return svc::Task<bool>::ready(enable_works);
  }
  svc::Task<void> disable() override { return svc::Task<void>::ready({}); }
  svc::Task<svc::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return svc::Task<svc::BiometricUnlockResult>::ready(svc::BiometricUnlockResult::Failed);
  }
  svc::Task<bool> verify(const std::string&) override { return svc::Task<bool>::ready(false); }
  svc::Task<void> cancel_pending_prompt() override { return svc::Task<void>::ready({}); }
  svc::Task<void> renew_if_needed() override { return svc::Task<void>::ready({}); }

  // These defaults are the combination in which the nudge is due: available, enrolled and still
  // off. Changing one of the three is enough to silence it.
  svc::BiometricCapability state{.available = true, .enrolled = true, .enabled = false, .key_held = false};
  bool capability_fails = false;
  bool enable_works = true;
  int enabled = 0;
};

enum class Answer { Confirm, Later, FootLink, Closed };

class FakeDialogs final : public vault_ui::utils::GuideDialogPresenter {
 public:
  svc::Task<std::optional<bool>> show_guide(const vault_ui::utils::GuideDialogSpec& spec) override {
    // Keeps a copy, so a case can still read the texts after the nudge has ended.
    shown.push_back(spec);
    switch (answer) {
      case Answer::Confirm: return svc::Task<std::optional<bool>>::ready(true);
      case Answer::Later: return svc::Task<std::optional<bool>>::ready(false);
      case Answer::FootLink:
        // The callback runs before the answer is given, and that answer is the same false as for
        // Later. So only the callback can tell the nudge not to ask again.
        if (spec.on_foot_link) spec.on_foot_link();
        return svc::Task<std::optional<bool>>::ready(false);
      case Answer::Closed: break;
    }
    return svc::Task<std::optional<bool>>::ready(std::nullopt);
  }
  std::vector<vault_ui::utils::GuideDialogSpec> shown;
  Answer answer = Answer::Later;
};

// The four kinds of toast share one list, and the prefix keeps the kind, so one comparison covers
// order, kind and text.
class FakeToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back("ok: " + message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back("action: " + message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  void show_warning(const std::string& message) override { shown.push_back("warning: " + message); }
  std::vector<std::string> shown;
};

class BiometricNudge : public ::testing::Test {
 protected:
  void SetUp() override { start(true); }
  // The services go first, so the preferences writer has finished before
  // its folder is removed; a case never sees the previous case's file.
  void TearDown() override {
    // view_ was built from these two pointers and is not cleared here, so no nudge may run until
    // start() has built it again.
    scope_.reset();
    view_object_.reset();
    prefs_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Fresh services and preferences; `counted`: the unlock page already
  // counted a master-password unlock.
  void start(bool counted) {
    design_system::testing::ensure_widget_application();
    biometric_ = std::make_shared<FakeBiometric>();
    // Only the list is emptied; the preset answer stays as the case left it.
    dialogs_.shown.clear();
    toasts_.shown.clear();
    // Process id and running number together name the folder, so neither two test programs side by
    // side nor a restart() within one case share a preferences file.
    static int cases = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("vault_ui_bio_nudge_" + std::to_string(::getpid()) + "_" + std::to_string(++cases));
    std::filesystem::create_directories(folder_);
    prefs_ = std::make_shared<svc::PreferencesService>(svc::PreferencesStore::open(folder_ / "preferences.json"),
                                                       [] { return std::vector<std::string>{"en"}; });
    // The scope gets the same objects the fixture holds, so a change made through biometric_ or
    // prefs_ is what the nudge sees.
    scope_ = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::biometric_service_provider,
                                        std::shared_ptr<svc::BiometricService>(biometric_)),
        app_core::state::override_value(svc::preferences_service_provider,
                                        std::shared_ptr<svc::PreferencesService>(prefs_)),
    });
    view_object_ = std::make_unique<QObject>();
    view_ = vault_ui::utils::ActionView{view_object_.get(), &AppLocalizations::en(), &toasts_, scope_.get()};
    // Waits until the count is stored, because the nudge stays silent while it is 0.
    if (counted) settle(prefs_->bump_master_unlock_count());
    scope_->set(svc::is_unlocked_provider, true);
  }
  void restart(bool counted) {
    // Comes first, so the old folder is removed before start() overwrites folder_ with the next
    // name.
    TearDown();
    start(counted);
  }

  // A failed ASSERT leaves only this helper; the failure is recorded, but the calling case goes
  // on.
  static void settle(svc::Task<void> task) { ASSERT_TRUE(app_core::testing::wait_for(std::move(task)).has_value()); }

  // A master-password unlock, then the nudge.
  void unlock_and_nudge() {
    // The nudge uses this flag up, even when it shows nothing, so each round has to raise it
    // again.
    scope_->set(svc::unlocked_with_master_password_provider, true);
    nudge();
  }
  void nudge() {
    // The outer value says whether the task ended within two seconds, the inner one whether it
    // ended without a failure.
    auto done = app_core::testing::wait_for(vault_ui::utils::maybe_nudge_biometric(view_, dialogs_, clock_),
                                            std::chrono::seconds(2));
    ASSERT_TRUE(done.has_value()) << "the nudge never ended";
    EXPECT_TRUE(done->has_value());
  }

  base::testing::TestClock clock_{base::WallTime(std::chrono::milliseconds(start_ms))};
  std::filesystem::path folder_;
  std::shared_ptr<FakeBiometric> biometric_ = std::make_shared<FakeBiometric>();
  std::shared_ptr<svc::PreferencesService> prefs_;
  std::unique_ptr<app_core::state::Scope> scope_;
  std::unique_ptr<QObject> view_object_;
  FakeDialogs dialogs_;
  FakeToasts toasts_;
  vault_ui::utils::ActionView view_;
};

TEST_F(BiometricNudge, OneMasterPasswordUnlockGivesOneNudgeAndLaterStillCounts) {
  unlock_and_nudge();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  const auto& spec = dialogs_.shown[0];
  EXPECT_EQ(spec.title, "Unlock with Fingerprint");
  EXPECT_EQ(spec.body, "No need to type your master password\nIt still works whenever you need it");
  EXPECT_EQ(spec.confirm_label, "Turn on");
  EXPECT_EQ(spec.dismiss_label, "Later");
  EXPECT_EQ(spec.foot_link_label, "Don't ask again");
  EXPECT_EQ(spec.illustration, vault_ui::utils::GuideIllustration::Biometric);
  EXPECT_EQ(prefs_->biometric_nudge_at(), start_ms);
  EXPECT_FALSE(scope_->read(svc::unlocked_with_master_password_provider));
  EXPECT_EQ(biometric_->enabled, 0);
  EXPECT_TRUE(toasts_.shown.empty());

  // The same unlock does not nudge again, even when the time has come.
  clock_.advance(vault_ui::utils::biometric_nudge_interval);
  nudge();
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

// Tests the edge of the wait. With 14 days being 1,209,600,000 ms, an unlock one millisecond
// earlier shows nothing, and the one at 1,701,209,600,000 opens the second dialog.
TEST_F(BiometricNudge, FourteenDaysPassBeforeTheNextNudge) {
  unlock_and_nudge();
  clock_.advance(vault_ui::utils::biometric_nudge_interval - std::chrono::milliseconds(1));
  unlock_and_nudge();
  EXPECT_EQ(dialogs_.shown.size(), 1u);
  clock_.advance(std::chrono::milliseconds(1));
  dialogs_.answer = Answer::Closed;  // closing it counts as shown as well
  unlock_and_nudge();
  EXPECT_EQ(dialogs_.shown.size(), 2u);
  // Had the silent unlock in between stored its time, the wait would have begun anew and the
  // second dialog would be missing.
  EXPECT_EQ(prefs_->biometric_nudge_at(), start_ms + vault_ui::utils::biometric_nudge_interval.count());
}

// Each row breaks one condition on a fresh start, so a dialog points to that condition alone. A
// silent nudge may not store a time either, or the wait would begin although nothing was shown.
TEST_F(BiometricNudge, NothingShowsUnlessEveryConditionHolds) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
  };
  // The lambdas capture the fixture and look its members up when they run, so they reach the
  // objects that restart() has just made.
  const std::vector<Case> cases{
      {"biometric unlock already on", [this] { biometric_->state.enabled = true; }},
      {"no biometric method", [this] { biometric_->state.available = false; }},
      {"nothing enrolled", [this] { biometric_->state.enrolled = false; }},
      {"capability query failed", [this] { biometric_->capability_fails = true; }},
      {"never asked to", [this] { settle(prefs_->set_biometric_nudge_never()); }},
      {"locked again meanwhile", [this] { scope_->set(svc::is_unlocked_provider, false); }},
      {"view closed", [this] { view_object_.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    restart(true);
    // Has to follow restart(), which would put back the defaults changed here.
    c.arrange();
    unlock_and_nudge();
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_EQ(prefs_->biometric_nudge_at(), 0);
    EXPECT_FALSE(scope_->read(svc::unlocked_with_master_password_provider));
  }
}

// The flag and the count are separate conditions: first the count is 1 but the flag was not
// raised, then the flag is raised but the count is 0.
TEST_F(BiometricNudge, NoNudgeWithoutAMasterPasswordUnlockOrBeforeTheFirstCountedOne) {
  nudge();  // a biometric unlock
  EXPECT_TRUE(dialogs_.shown.empty());

  // The unlock page has not counted a master-password unlock yet.
  restart(false);
  ASSERT_EQ(prefs_->master_unlock_count(), 0);
  unlock_and_nudge();
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(BiometricNudge, DontAskAgainIsRememberedAndEnablesNothing) {
  dialogs_.answer = Answer::FootLink;
  unlock_and_nudge();
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_TRUE(prefs_->biometric_nudge_never());
  EXPECT_EQ(biometric_->enabled, 0);
  // Two full intervals pass, so the wait cannot be what keeps the dialog away; only the stored
  // refusal can.
  clock_.advance(vault_ui::utils::biometric_nudge_interval * 2);
  unlock_and_nudge();
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

// Both outcomes are played in one case. The second dialog can show because the fake still reports
// biometric unlock as off after the first success.
TEST_F(BiometricNudge, TurningItOnSaysHowItWent) {
  dialogs_.answer = Answer::Confirm;
  unlock_and_nudge();
  EXPECT_EQ(biometric_->enabled, 1);
  EXPECT_EQ(toasts_.shown, (std::vector<std::string>{"ok: Fingerprint unlock enabled"}));

  biometric_->enable_works = false;
  // The table is swapped between two nudges, so the second dialog and its toast must come out in
  // Chinese.
  view_.table = &AppLocalizations::zh();
  clock_.advance(vault_ui::utils::biometric_nudge_interval);
  unlock_and_nudge();
  EXPECT_EQ(biometric_->enabled, 2);
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(dialogs_.shown[1].title, "用 指纹 解锁");
  EXPECT_EQ(dialogs_.shown[1].dismiss_label, "以后再说");
  EXPECT_EQ(dialogs_.shown[1].foot_link_label, "不再提醒");
  // The toast of the first round is still in the list, so only the last entry is compared.
  EXPECT_EQ(toasts_.shown.back(), "warning: 启用失败，请重试");
}

}  // namespace biometric_nudge_test
