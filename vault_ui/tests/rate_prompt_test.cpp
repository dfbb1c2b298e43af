#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app_core/services/app_version.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/rate_gate.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "vault_ui/settings/rate_prompt.hpp"

namespace rate_prompt_test {

namespace svc = app_core::services;
using namespace std::chrono_literals;

constexpr std::int64_t day = 86'400'000;

svc::EngagementInputs ready_inputs() {
  svc::EngagementInputs in;
  in.current_version = "1.4";
  in.first_launch_at = 1'000'000;
  in.now = in.first_launch_at + 8 * day;
  in.unlock_count = 10;
  return in;
}

TEST(RateGate, EachRuleAtItsEdge) {
  struct Case {
    const char* name;
    void (*change)(svc::EngagementInputs&);
    bool asks;
  };
  const Case cases[] = {
      {"ready", [](svc::EngagementInputs&) {}, true},
      {"9th unlock", [](svc::EngagementInputs& in) { in.unlock_count = 9; }, false},
      {"10th unlock", [](svc::EngagementInputs& in) { in.unlock_count = 10; }, true},
      {"6.9 days", [](svc::EngagementInputs& in) { in.now = in.first_launch_at + 6 * day + day * 9 / 10; }, false},
      {"7 days", [](svc::EngagementInputs& in) { in.now = in.first_launch_at + 7 * day; }, true},
      {"no first launch", [](svc::EngagementInputs& in) { in.first_launch_at = 0; }, false},
      {"119 days since the ask",
       [](svc::EngagementInputs& in) {
         in.asked_version = "1.3";
         in.now = in.first_launch_at + 400 * day;
         in.last_asked_at = in.now - 119 * day;
       },
       false},
      {"120 days since the ask",
       [](svc::EngagementInputs& in) {
         in.asked_version = "1.3";
         in.now = in.first_launch_at + 400 * day;
         in.last_asked_at = in.now - 120 * day;
       },
       true},
      {"same feature version", [](svc::EngagementInputs& in) { in.asked_version = "1.4"; }, false},
      {"never", [](svc::EngagementInputs& in) { in.never = true; }, false},
  };
  for (const auto& c : cases) {
    auto in = ready_inputs();
    c.change(in);
    EXPECT_EQ(svc::engagement_gate::should_ask(in), c.asks) << c.name;
  }
}

TEST(RateGate, FeatureVersions) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.2+17", "1.4"}, {"1.4.3", "1.4"}, {"1.5", "1.5"}, {"2", "2.0"}, {"", "0"}, {" 3 . ", "3.0"}, {"+9", "0"}};
  for (const auto& [version, feature] : cases) EXPECT_EQ(svc::engagement_gate::feature_version_of(version), feature);
}

struct Prefs {
  Prefs() { app_core::testing::ensure_application(); }
  void seed(std::int64_t unlocks, std::int64_t first_launch, bool never = false) {
    auto& store = prefs->store();
    app_core::testing::wait_for(store.set("pref.unlock_count", svc::PrefValue{unlocks}), 2s);
    app_core::testing::wait_for(store.set("pref.first_launch_at", svc::PrefValue{first_launch}), 2s);
    if (never) app_core::testing::wait_for(store.set("pref.enjoy_never", svc::PrefValue{true}), 2s);
  }
  bool ask(const std::string& version, std::int64_t now) {
    auto done = app_core::testing::wait_for(svc::record_enjoy_ask_if_due(*prefs, version, now), 2s);
    return done && *done && **done;
  }

  base::testing::TempDir folder{"orbalen-rate"};
  std::shared_ptr<svc::PreferencesService> prefs = std::make_shared<svc::PreferencesService>(
      svc::PreferencesStore::open(folder / "preferences.json"), [] { return std::vector<std::string>{}; });
};

TEST(RateGate, OneAskPerFeatureVersionAndNoneWithTheNeverFlag) {
  Prefs p;
  p.seed(10, 1'000);
  const std::int64_t now = 1'000 + 10 * day;
  EXPECT_TRUE(p.ask("1.4.2+17", now));
  EXPECT_EQ(p.prefs->enjoy_asked_major(), std::optional<std::string>("1.4"));
  EXPECT_EQ(p.prefs->enjoy_asked_at(), now);
  EXPECT_FALSE(p.ask("1.4.3", now + 200 * day));  // the same feature version
  EXPECT_FALSE(p.ask("1.5.0", now + 119 * day));
  EXPECT_TRUE(p.ask("1.5.0", now + 120 * day));

  Prefs never;
  never.seed(50, 1'000, true);
  EXPECT_FALSE(never.ask("1.4.2", now));
  EXPECT_FALSE(never.prefs->enjoy_asked_major().has_value());
  EXPECT_EQ(never.prefs->enjoy_asked_at(), 0);
}

TEST(RatePrompt, MaybeAskEnjoyReadsTheRunningVersion) {
  Prefs p;
  p.seed(12, 1'000);
  base::testing::TestClock clock;
  clock.advance(std::chrono::milliseconds(1'000 + 30 * day));
  app_core::state::Scope scope{{
      app_core::state::override_value(svc::preferences_service_provider, p.prefs),
      app_core::state::override_build(svc::app_version_provider,
                                      [](app_core::state::Watch&) { return svc::Task<std::string>::ready("2"); }),
  }};
  ASSERT_TRUE(app_core::testing::wait_for(vault_ui::settings::maybe_ask_enjoy(scope, clock), 2s));
  EXPECT_EQ(p.prefs->enjoy_asked_major(), std::optional<std::string>("2.0"));
  EXPECT_EQ(p.prefs->enjoy_asked_at(), clock.unix_ms());
}

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string&) override { ++count; }
  void show_with_action(const std::string&, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    ++count;
  }
  void show_error(const std::string&) override { ++count; }
  int count = 0;
};

TEST(RatePrompt, EnsureHomeAccessIsGrantedUnlessThePageClosed) {
  app_core::testing::ensure_application();
  Toasts toasts;
  auto page = std::make_unique<QObject>();
  vault_ui::utils::ActionView view{page.get(), &app_core::l10n::AppLocalizations::en(), &toasts, nullptr};
  auto granted = app_core::testing::wait_for(vault_ui::settings::ensure_home_access(view), 2s);
  ASSERT_TRUE(granted && *granted);
  EXPECT_TRUE(**granted);
  page.reset();
  auto closed = app_core::testing::wait_for(vault_ui::settings::ensure_home_access(view), 2s);
  ASSERT_TRUE(closed && *closed);
  EXPECT_FALSE(**closed);
  EXPECT_EQ(toasts.count, 0);
}

}  // namespace rate_prompt_test
