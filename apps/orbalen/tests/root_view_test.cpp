// The root view over the router: the page of the current location (the
// sign-in pages inside their frame, with a back button once pushed), the
// theme and the window title of the settings, and the user activity that
// restarts the idle timer only while unlocked.
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <memory>
#include <optional>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_clipboard.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "base/tests/temp_dir.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/leave_guard.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/tests/shared_vault_fakes.hpp"

namespace apps::orbalen {
namespace root_view_test {

namespace core = app_core::services;
namespace state = app_core::state;

using apps::orbalen::bridge::testing::ensure_widget_application;

void settle() {
  // Several rounds, since handling one event may post another. Nothing here waits for a timer or
  // another thread.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A scope with fakes behind the services and the real router on top. Its defaults are a vault and
// an account but no unlock, which makes the view start on the unlock page. Members are declared in
// the order they need each other: clock before timers, folder before preferences, slot before
// scope.
struct Fixture {
  Fixture() {
    // Runs after all members are initialised, so no member may create a widget.
    ensure_widget_application();
    *slot = scope.get();
  }
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  base::testing::TempDir folder{"orbalen-root-view"};
  std::shared_ptr<core::PreferencesService> preferences =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder.path() / "preferences.json"));
  // The router override needs the scope it is itself part of, which does not exist yet while the
  // list of overrides is built. The lambda therefore keeps this shared slot, and the constructor
  // fills it. Reading the router before that would dereference a null pointer.
  std::shared_ptr<state::Scope*> slot = std::make_shared<state::Scope*>(nullptr);
  std::unique_ptr<state::Scope> scope = std::make_unique<state::Scope>(std::vector<state::Override>{
      state::override_value(core::favicon_service_provider, app_core::testing::unknown_site_icons()),
      state::override_value(
          core::shared_vault_service_provider,
          std::shared_ptr<core::SharedVaultService>(std::make_shared<shared_vault_fakes::FakeShared>())),
      state::override_value(core::clipboard_security_service_provider,
                            app_core::testing::memory_clipboard_service(timers)),
      state::override_value(core::preferences_service_provider, preferences),
      state::override_build(shell::app_router_provider,
                            [slot = slot](state::Watch&) { return std::make_shared<shell::AppRouter>(**slot); }),
      state::override_value(
          core::vault_service_provider,
          std::shared_ptr<core::VaultService>(std::make_shared<app_core::testing::MemoryVaultService>(clock))),
      // The unlock page the view starts on signs in through it.
      state::override_value(
          core::auth_service_provider,
          std::shared_ptr<core::AuthService>(std::make_shared<vault_ui::auth_pages_support::FakeAuth>())),
      state::override_value(core::has_vault_provider, true), state::override_value(core::has_account_provider, true)});
};

TEST(RootView, ShowsThePageOfTheCurrentLocationAndFollowsTheLockState) {
  Fixture f;
  auto view = std::make_unique<RootView>(*f.scope, f.timers);
  EXPECT_EQ(view->page_name(), "unlock");
  auto* frame = dynamic_cast<vault_ui::auth::AuthScaffold*>(view->page());
  ASSERT_NE(frame, nullptr);
  // The unlock page is the bottom of the stack, so there is nothing to go back to.
  EXPECT_EQ(frame->back_button(), nullptr);
  f.scope->set(core::is_unlocked_provider, true);
  settle();
  EXPECT_EQ(view->page_name(), "home");
  EXPECT_EQ(dynamic_cast<vault_ui::auth::AuthScaffold*>(view->page()), nullptr);
  f.scope->set(core::is_unlocked_provider, false);
  settle();
  EXPECT_EQ(view->page_name(), "unlock");
  ASSERT_TRUE(view->root_context().has_value());

  // With the view gone, the unlock must not reach a destroyed object. The router still goes to "/"
  // by itself, so following the lock state does not depend on a view.
  view.reset();
  f.scope->set(core::is_unlocked_provider, true);  // no view to tell
  settle();
  EXPECT_EQ(f.scope->read(shell::app_router_provider).value()->top_location(), "/");
}

// The path of a route with each ":name" segment filled in.
std::string sample_path(const std::string& pattern) {
  // Copies the literal parts and replaces each parameter up to the next slash. For "/a/:kind/b" it
  // takes "/a/", then "login" for the name "kind", then the rest "/b", giving "/a/login/b".
  std::string path;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t colon = pattern.find(':', at);
    if (colon == std::string::npos) return path + pattern.substr(at);
    path += pattern.substr(at, colon - at);
    const std::size_t end = pattern.find('/', colon);
    const std::string name = pattern.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    // "kind" gets a word, as an identifier would not name a kind. Other names get one fixed
    // identifier in UUID form.
    path += name == "kind" ? "login" : "0190f5a6-8e2b-7c3d-9a4e-5f6071829304";
    // Stays on the slash, so that it is copied with the next literal part. A parameter at the end
    // of the pattern ends the loop.
    at = end == std::string::npos ? pattern.size() : end;
  }
  return path;
}

// The lock and start-up state under which no redirect takes the path elsewhere.
std::optional<vault_ui::router::RedirectFlags> flags_reaching(const std::string& path) {
  // Tries all 16 combinations of the four flags, one bit per flag, and returns the first under
  // which the path stays put. With bits = 5, for instance, the first and third flags are set.
  for (int bits = 0; bits < 16; ++bits) {
    const vault_ui::router::RedirectFlags flags{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    if (!vault_ui::router::resolve_redirect(path, flags)) return flags;
  }
  return std::nullopt;
}

// Each route gets a fixture of its own, so no state or history carries over. A route that no
// combination of flags can reach fails with its path, and the trace names the pattern.
TEST(RootView, EveryRouteOfTheTableShowsAPageOfItsOwn) {
  for (const vault_ui::router::RouteSpec& route : vault_ui::router::app_route_table()) {
    SCOPED_TRACE(route.pattern);
    const std::string path = sample_path(route.pattern);
    const auto flags = flags_reaching(path);
    ASSERT_TRUE(flags) << "no state reaches " << path;
    Fixture f;
    // The flags are set before the view exists, so that no redirect is pending when the router is
    // sent to the path.
    f.scope->set(core::is_unlocked_provider, flags->unlocked);
    f.scope->set(core::has_vault_provider, flags->has_vault);
    f.scope->set(core::has_account_provider, flags->has_account);
    f.scope->set(core::intro_seen_provider, flags->intro_seen);
    settle();
    RootView view(*f.scope, f.timers);
    f.scope->read(shell::app_router_provider).value()->go(path);
    settle();
    EXPECT_EQ(view.page_name().toStdString(), route.name);
    // Shell routes sit inside the main shell; the others are the page itself.
    const QString own = QString::fromStdString("page_" + route.name);
    ASSERT_NE(view.page(), nullptr);
    // Searching the children as well covers both cases: a page shown directly and one nested in
    // the shell.
    EXPECT_TRUE(view.page()->objectName() == own || view.page()->findChild<QWidget*>(own) != nullptr);
  }
}

TEST(RootView, APushedSignInPageHasTheBackButton) {
  Fixture f;
  // Without a vault and an account the router leaves the "/welcome" pages reachable.
  f.scope->set(core::has_vault_provider, false);
  f.scope->set(core::has_account_provider, false);
  settle();
  RootView view(*f.scope, f.timers);
  auto router = f.scope->read(shell::app_router_provider).value();
  router->go("/welcome");
  // go() set "/welcome" as the base and push() puts this page on top of it. That is what gives the
  // frame a back button, and clicking it returns to the base.
  router->push("/welcome/create");
  EXPECT_EQ(view.page_name(), "create");
  auto* frame = dynamic_cast<vault_ui::auth::AuthScaffold*>(view.page());
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->back_button(), nullptr);
  frame->back_button()->click();
  EXPECT_EQ(view.page_name(), "welcome");
}

TEST(RootView, ThemeAndWindowTitleFollowTheSettings) {
  Fixture f;
  QWidget window;
  // The window is the parent and deletes the view, hence the bare new. The brightness and the
  // title are checked on the window, not on the view.
  auto* view = new RootView(*f.scope, f.timers, &window);
  bool system_dark = true;
  view->set_system_dark_query([&system_dark] { return system_dark; });
  EXPECT_EQ(design_system::brightness_of(&window), design_system::Brightness::dark);  // "system"
  f.scope->set(core::theme_mode_provider, core::ThemeMode::Light);
  EXPECT_EQ(design_system::brightness_of(&window), design_system::Brightness::light);
  f.scope->set(core::theme_mode_provider, core::ThemeMode::Dark);
  EXPECT_EQ(design_system::brightness_of(&window), design_system::Brightness::dark);
  // Changing the variable tells nobody. The new value is picked up because the switch to System on
  // the next line asks the query again.
  system_dark = false;
  f.scope->set(core::theme_mode_provider, core::ThemeMode::System);
  EXPECT_EQ(design_system::brightness_of(&window), design_system::Brightness::light);
  f.scope->set(core::locale_provider, core::AppLocale::En);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Orbalen"));
  f.scope->set(core::locale_provider, core::AppLocale::Zh);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("奥柏伦"));
}

// The filter is called directly, so its return value can be checked: false lets Qt deliver the
// event to the widget as usual.
TEST(UserActivity, PressesWheelsAndKeysPokeOnlyWhileUnlockedAndPassOn) {
  Fixture f;
  int pokes = 0;
  UserActivityFilter filter(*f.scope, [&pokes] { ++pokes; });
  QWidget target;
  target.installEventFilter(&filter);
  auto send_all = [&] {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // A mere mouse move is passed on too, but it does not count as activity.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    for (QEvent* event : std::initializer_list<QEvent*>{&press, &wheel, &key, &move}) {
      EXPECT_FALSE(filter.eventFilter(&target, event));  // never consumed
    }
  };
  send_all();
  EXPECT_EQ(pokes, 0);  // locked
  f.scope->set(core::is_unlocked_provider, true);
  send_all();
  // Four events went out while unlocked, and the press, the wheel and the key counted. The locked
  // round before added none.
  EXPECT_EQ(pokes, 3);
}

// The query matters only for System: Light stays light although its query says dark. Without a
// query, System falls back to light.
TEST(RootView, BrightnessOfTheThemeModes) {
  EXPECT_EQ(brightness_for(core::ThemeMode::Dark, nullptr), design_system::Brightness::dark);
  EXPECT_EQ(brightness_for(core::ThemeMode::Light, [] { return true; }), design_system::Brightness::light);
  EXPECT_EQ(brightness_for(core::ThemeMode::System, nullptr), design_system::Brightness::light);
  EXPECT_EQ(brightness_for(core::ThemeMode::System, [] { return true; }), design_system::Brightness::dark);
}

}  // namespace root_view_test
}  // namespace apps::orbalen

namespace apps::orbalen {
namespace root_view_test {

// A guard answers through a future, so the close event is refused first and the window is closed
// later, once the answer is yes. A refusal leaves it open, and the next close asks again.
TEST(WindowCloseGuard, TheWindowClosesOnlyOnceEveryGuardAgreed) {
  Fixture f;
  QWidget window;
  auto* view = new RootView(*f.scope, f.timers, &window);
  (void)view;
  window.show();
  settle();
  // No guard: the close goes through at once.
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  window.show();
  settle();

  auto guards = f.scope->read(vault_ui::router::leave_guards_provider).value();
  int asked = 0;
  // A promise can be completed once, so each question builds a new one in place. The test keeps it
  // here to answer when it chooses.
  std::optional<app_core::async::Promise<bool, core::ServiceError>> answer;
  auto handle = guards->add([&] {
    ++asked;
    answer.emplace();
    return answer->future();
  });
  EXPECT_FALSE(window.close());  // held while the page answers
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window.close());  // a second close while asking asks nothing more
  EXPECT_EQ(asked, 1);
  answer->complete(false);  // "Cancel"
  settle();
  EXPECT_TRUE(window.isVisible());

  EXPECT_FALSE(window.close());
  EXPECT_EQ(asked, 2);
  // The test does not call close() again; the agreement alone makes the held close go through.
  answer->complete(true);
  settle();
  EXPECT_FALSE(window.isVisible());  // agreed: the close went through

  // The page gone, its guard goes with it.
  window.show();
  settle();
  // Dropping the handle takes the guard off the list, so the window closes at once and the count
  // stays at 2.
  handle.reset();
  EXPECT_TRUE(window.close());
  EXPECT_EQ(asked, 2);
}

}  // namespace root_view_test
}  // namespace apps::orbalen
