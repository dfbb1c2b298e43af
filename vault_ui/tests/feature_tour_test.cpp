/*
 * Runs the feature tour's scope against a fake controller and virtual timers, then the overlay
 * controller against a real window. A request made through maybe_start waits out a delay on the
 * timers, is held back while a modal is open or no target is on screen, and then reaches the
 * controller's start with the visible keys. The fake shows no steps, so the tests fire its hooks
 * by hand where an overlay would report progress. Both sides meet in the shared scope, which
 * carries the modal count, the overlay depth and the preferences where the seen flag ends up.
 */
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/overlay_depth.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/mobile/feature_tour.hpp"
#include "vault_ui/router/modal_routes.hpp"

namespace feature_tour_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace mobile = vault_ui::mobile;
using app_core::l10n::AppLocalizations;
using mobile::FeatureTour;
using namespace std::chrono_literals;

// The overlay as the scope sees it: which targets are on screen, what was started.
class FakeController final : public mobile::TourController {
 public:
  void set_hooks(Hooks h) override { hooks = std::move(h); }
  bool on_screen(const std::string& key) const override { return shown.contains(key); }
  // Records the run and nothing more: no step_started follows, so a test that needs a current step
  // has to fire that hook itself.
  void start(const std::vector<std::string>& keys) override { starts.push_back(keys); }
  void dismiss() override {
    // Reports the skip back through the hook, the way a dismissed run reaches the scope; with no
    // hook set the call does nothing.
    if (hooks.dismissed) hooks.dismissed();
  }
  void unregister() override { ++unregistered; }
  Hooks hooks;
  std::set<std::string> shown;
  std::vector<std::vector<std::string>> starts;
  int unregistered = 0;
};

// A base class rather than a member, because bases are constructed first: the application must
// exist before the QWidget member of Tour is built.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// Member order matters. The folder comes before the preferences stored in it, the clock before the
// timers that run on it, and the preferences before the scope that overrides their provider;
// destruction then runs the other way round.
struct Tour : WidgetApp {
  Tour() {
    page.resize(390, 700);
    page.show();
    controller.shown = {"a", "b"};
  }
  // Returns a scope that is already registered, with "b" as its one native-safe key. It is built
  // on this fixture's scope, timers and controller, so declare the Tour first and let the returned
  // object die before it.
  std::unique_ptr<mobile::FeatureTourScope> make(FeatureTour tour = FeatureTour::home) {
    auto made = std::make_unique<mobile::FeatureTourScope>(tour, scope, timers, controller, std::set<std::string>{"b"});
    made->register_scope();
    return made;
  }
  // Waits up to two seconds for the store's pending writes, so that a flag is read after the
  // tour's write has gone through.
  void flush() { app_core::testing::wait_for(prefs->store().flush(), 2s); }

  base::testing::TempDir folder{"orbalen-tour"};
  std::shared_ptr<svc::PreferencesService> prefs = std::make_shared<svc::PreferencesService>(
      svc::PreferencesStore::open(folder / "preferences.json"), [] { return std::vector<std::string>{}; });
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  // The override hands the tour the same service instance the tests hold, which is why a flag
  // written by the tour can be read back through prefs.
  app_core::state::Scope scope{{app_core::state::override_value(svc::preferences_service_provider, prefs)}};
  FakeController controller;
  QWidget page;
};

TEST(FeatureTourScope, StartsTwelveHundredMillisecondsAfterTheFirstFrameWhenUnseen) {
  Tour t;
  auto scope = t.make();
  scope->maybe_start(&t.page, {"a", "missing", "b"});
  // Stops one millisecond short of the delay; the single millisecond that follows lands exactly on
  // 1200, so both a shorter and a longer delay would fail.
  t.timers.advance(1199ms);
  EXPECT_TRUE(t.controller.starts.empty());
  t.timers.advance(1ms);
  ASSERT_EQ(t.controller.starts.size(), 1u);
  // Targets that are not on screen are left out of the run.
  EXPECT_EQ(t.controller.starts[0], (std::vector<std::string>{"a", "b"}));
  // A second request on the same scope does nothing.
  scope->maybe_start(&t.page, {"a"});
  // Two seconds is longer than the 1200 ms delay, so a second run, had one been scheduled, would
  // have started by now.
  t.timers.advance(2s);
  EXPECT_EQ(t.controller.starts.size(), 1u);
}

TEST(FeatureTourScope, ASeenTourOnlyStartsWhenForced) {
  Tour t;
  t.flush();
  // The flag is set before the scope exists, so the unforced request below already finds the tour
  // seen.
  ASSERT_TRUE(app_core::testing::wait_for(t.prefs->set_tour_home_seen(true), 2s));
  auto scope = t.make();
  scope->maybe_start(&t.page, {"a"});
  t.timers.advance(2s);
  EXPECT_TRUE(t.controller.starts.empty());
  scope->maybe_start(&t.page, {"a"}, true);
  t.timers.advance(1200ms);
  EXPECT_EQ(t.controller.starts.size(), 1u);
  // A finished run can be replayed by force.
  t.controller.hooks.finished();
  // The finished hook has ended the first forced run, so the same scope accepts another one; the
  // count goes from 1 to 2.
  scope->maybe_start(&t.page, {"b"}, true);
  t.timers.advance(1200ms);
  EXPECT_EQ(t.controller.starts.size(), 2u);
}

TEST(FeatureTourScope, AnOpenModalDefersTheStartUntilTheCountIsZero) {
  Tour t;
  auto scope = t.make();
  // Two holds bring the modal count to 2. The delay runs out meanwhile, and the request stays
  // parked with waiting() true instead of being dropped.
  auto dialog = std::make_unique<vault_ui::router::ModalRouteHold>(&t.scope);
  auto sheet = std::make_unique<vault_ui::router::ModalRouteHold>(&t.scope);
  scope->maybe_start(&t.page, {"a"});
  t.timers.advance(5s);
  EXPECT_TRUE(t.controller.starts.empty());
  EXPECT_TRUE(scope->waiting());
  // The count falls from 2 to 1, which is still an open modal, so nothing may start yet.
  sheet.reset();
  EXPECT_TRUE(t.controller.starts.empty());
  dialog.reset();  // at once, without another delay
  EXPECT_EQ(t.controller.starts.size(), 1u);
  EXPECT_FALSE(scope->waiting());
}

TEST(FeatureTourScope, NoTargetOnScreenWaitsForTheNextModalChange) {
  Tour t;
  t.controller.shown.clear();
  auto scope = t.make();
  scope->maybe_start(&t.page, {"a"});
  t.timers.advance(2s);
  EXPECT_TRUE(t.controller.starts.empty());
  // Changing the visible set wakes nobody by itself. The short-lived hold below takes the count
  // from 0 to 1 and back, and that change makes the waiting scope look at its targets again.
  t.controller.shown = {"a"};
  { vault_ui::router::ModalRouteHold flicker(&t.scope); }
  EXPECT_EQ(t.controller.starts.size(), 1u);
}

TEST(FeatureTourScope, SkipFinishAndLeavingThePageWriteTheSeenFlag) {
  // Way 0 skips, way 1 finishes and way 2 leaves the page. Each pass gets its own Tour, so a flag
  // written by one cannot satisfy the next.
  for (int way = 0; way < 3; ++way) {
    Tour t;
    auto scope = t.make(way == 2 ? FeatureTour::ai : FeatureTour::home);
    scope->maybe_start(&t.page, {"a", "b"});
    t.timers.advance(1200ms);
    ASSERT_TRUE(scope->started());
    // An ordinary step raises the overlay depth to 1; "b", which make() lists as native-safe,
    // brings it back to 0.
    t.controller.hooks.step_started("a");
    EXPECT_EQ(t.scope.read(ds::zelvi_overlay_depth_provider), 1);
    t.controller.hooks.step_started("b");  // the native-safe step
    EXPECT_EQ(t.scope.read(ds::zelvi_overlay_depth_provider), 0);
    // Goes back to the ordinary step so the depth is 1 when the run ends; the zero checked
    // afterwards then proves that the ending itself released it.
    t.controller.hooks.step_started("a");
    if (way == 0) t.controller.dismiss();
    if (way == 1) t.controller.hooks.finished();
    if (way == 2) scope->dispose();
    EXPECT_EQ(t.scope.read(ds::zelvi_overlay_depth_provider), 0);
    t.flush();
    EXPECT_EQ(way == 2 ? t.prefs->tour_ai_seen() : t.prefs->tour_home_seen(), true) << way;
    // The AI tour keeps a flag of its own, so leaving it must not mark the home tour as seen.
    if (way == 2) {
      EXPECT_FALSE(t.prefs->tour_home_seen());
    }
  }
}

TEST(FeatureTourScope, APageGoneBeforeTheDelayStartsNothingAndMarksNothing) {
  Tour t;
  auto scope = t.make();
  scope->maybe_start(&t.page, {"a"});
  // Leaving within the delay cancels the run. Disposing marks a tour as seen once it has started,
  // as way 2 above shows, but here the user saw no step.
  scope->dispose();
  t.timers.advance(2s);
  EXPECT_TRUE(t.controller.starts.empty());
  EXPECT_EQ(t.controller.unregistered, 1);
  t.flush();
  EXPECT_FALSE(t.prefs->tour_home_seen());
}

TEST(TourSteps, AnEmptyVaultGivesTwoStepsEndingWithGotIt) {
  const auto& en = AppLocalizations::en();
  // The last argument says whether the vault has items: false gives two steps, true adds a middle
  // one, so the counters run to 2 or to 3.
  const auto empty = mobile::tour_steps(FeatureTour::home, en, false);
  ASSERT_EQ(empty.size(), 2u);
  const auto first = mobile::tour_card_content(empty[0], en);
  const auto last = mobile::tour_card_content(empty[1], en);
  EXPECT_EQ(first.counter, "1/2");
  EXPECT_EQ(first.skip_label, std::optional<QString>("Skip"));
  EXPECT_EQ(first.next_label, "Next");
  EXPECT_EQ(last.counter, "2/2");
  EXPECT_FALSE(last.skip_label.has_value());
  EXPECT_EQ(last.next_label, "Got it");
  EXPECT_EQ(empty[1].key, mobile::tour_key_tabs);
  const auto full = mobile::tour_steps(FeatureTour::home, en, true);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_EQ(mobile::tour_card_content(full[1], en).counter, "2/3");
  EXPECT_EQ(full[1].radius, 0);
  EXPECT_EQ(full[0].radius, 999);
  // The AI tour speaks of this computer and your phone.
  const auto ai = mobile::tour_steps(FeatureTour::ai, en, true);
  EXPECT_NE(ai[0].body.find("requests sent to your phone while this computer was locked"), std::string::npos);
  EXPECT_NE(ai[1].body.find("requests sent to your phone while this computer was locked"), std::string::npos);
  // The button label follows the localizations given to tour_card_content, not those the steps
  // were built with: these steps are English and the label is Chinese.
  EXPECT_EQ(mobile::tour_card_content(ai[0], AppLocalizations::zh()).next_label, "下一步");
  EXPECT_EQ(mobile::tour_scope_name(FeatureTour::ai), "tour_ai");
}

TEST(OverlayTour, CardsStepThroughTheTargetsAndScreenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    ds::testing::ensure_widget_application();
    QWidget window;
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(390, 700);
    auto* search = new QLabel("Search", &window);
    search->setGeometry(16, 80, 358, 36);
    auto* tabs = new QLabel("Tabs", &window);
    // The tabs run from 620 to the window's lower edge at 700, leaving no room for a card beneath
    // them; this forces the placement above that is checked later.
    tabs->setGeometry(0, 620, 390, 80);
    window.show();
    mobile::OverlayTourController controller(window, AppLocalizations::en());
    const auto steps = mobile::tour_steps(FeatureTour::home, AppLocalizations::en(), false);
    controller.add_step(steps[0], search);
    controller.add_step(steps[1], tabs);
    int finished = 0;
    // Two hooks are left empty on purpose of this call's shape, so stepping through the run has to
    // work with the finished hook alone.
    controller.set_hooks({.step_started = {}, .finished = [&] { ++finished; }, .dismissed = {}});
    EXPECT_TRUE(controller.on_screen(std::string(mobile::tour_key_search)));
    controller.start({std::string(mobile::tour_key_search), std::string(mobile::tour_key_tabs)});
    auto* overlay = controller.overlay();
    ASSERT_NE(overlay, nullptr);
    const int width = overlay->card().width();
    EXPECT_EQ(width, 340);
    EXPECT_GT(overlay->card().y(), search->geometry().bottom());  // below the target when it fits
    ASSERT_TRUE(
        ds::testing::grab_to_png(window, brightness == ds::Brightness::light ? "tour_card_light" : "tour_card_dark"));
    // The button is looked up afresh for each click, so the test does not depend on it surviving
    // the change of step.
    QTest::mouseClick(overlay->card().findChild<ds::ZelviButton*>("tour_next"), Qt::LeftButton);
    EXPECT_EQ(controller.current_key(), std::optional<std::string>(mobile::tour_key_tabs));
    EXPECT_LT(overlay->card().geometry().bottom(), tabs->geometry().top());  // above when it does not
    QTest::mouseClick(overlay->card().findChild<ds::ZelviButton*>("tour_next"), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(controller.current_key(), std::nullopt);
  }
}

}  // namespace feature_tour_test
