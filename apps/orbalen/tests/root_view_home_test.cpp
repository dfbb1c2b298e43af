// The running program's "/" after unlock: the root view shows the vault
// home (the shell, the item list and the real detail panel of the
// selection), light and dark, with screenshots; the shell's shortcuts act
// on the shown home rather than building it again.
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_clipboard.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "base/tests/log_capture.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/mobile/narrow_home_page.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/main_shell.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/home/vault_home_page.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace apps::orbalen {
namespace root_view_home_test {

namespace core = app_core::services;
namespace models = app_core::models;
namespace state = app_core::state;

// Milliseconds since the epoch. The test clock starts here and the items' timestamps are counted
// back from it, so the ages on screen do not depend on the day the test runs.
constexpr std::int64_t start_ms = 1'718'452'800'000;

class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  // The three logins are published while the vault is built, so the list is already there when the
  // fixture binds it to the scope.
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {
    std::vector<models::VaultItemPtr> items;
    for (auto [id, title, user] : {std::tuple{"a", "Alpha Bank", "ann@example.org"},
                                   {"b", "Bookshop", "ann.reads"},
                                   {"c", "Cloud Mail", "ann@cloud.example"}}) {
      models::VaultItem item;
      item.id = id;
      item.title = title;
      item.kind = models::ItemKind::Login;
      item.username = user;
      // Created one day (86'400'000 ms) and last changed one hour (3'600'000 ms) before the
      // clock's start, so no timestamp lies in the future.
      item.created_at = start_ms - 86'400'000;
      item.updated_at = start_ms - 3'600'000;
      items.push_back(models::share(std::move(item)));
    }
    publish(models::make_item_list(std::move(items)));
  }
  // Answers at once with no ids: a search finds nothing through this call and leaves no task
  // pending behind a test.
  core::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    return core::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
};

// Handling one event can post others, hence several rounds rather than one. This does not wait for
// real time to pass, nor does it move the virtual timers; a test that needs those advances them
// itself and then settles again.
void settle() {
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
}

// The order of the members matters: the clock comes before the timers and the vault built on it,
// the folder before the preferences stored in it, and the slot before the scope whose overrides
// copy it. Each test declares its window after the fixture, so the window and its view go first,
// while the scope they use still lives.
struct Fixture {
  Fixture() {
    // Runs after the members are built, so no member here may be a widget: a QWidget needs the
    // application to exist. The tests make their window after this constructor.
    bridge::testing::ensure_widget_application();
    *slot = scope.get();
    // Must follow the filling of the slot: a provider built from here on may look through it, and
    // would find a null scope before.
    core::bind_item_list(*scope);
  }
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  base::testing::TempDir folder{"orbalen-root-home"};
  std::shared_ptr<core::PreferencesService> preferences =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder.path() / "preferences.json"));
  // The router needs the scope, but the scope takes its overrides before it exists. The overrides
  // therefore copy this shared slot, which holds null until the constructor's body fills it, and
  // look through it only when a provider is built.
  std::shared_ptr<state::Scope*> slot = std::make_shared<state::Scope*>(nullptr);
  std::unique_ptr<state::Scope> scope = std::make_unique<state::Scope>(std::vector<state::Override>{
      state::override_value(core::favicon_service_provider, app_core::testing::unknown_site_icons()),
      state::override_value(core::clipboard_security_service_provider,
                            app_core::testing::memory_clipboard_service(timers)),
      state::override_value(core::preferences_service_provider, preferences),
      state::override_build(shell::app_router_provider,
                            [slot = slot](state::Watch&) { return std::make_shared<shell::AppRouter>(**slot); }),
      // As the program binds it: the pages navigate through the router.
      state::override_build(vault_ui::router::navigator_provider,
                            [slot = slot](state::Watch&) -> std::shared_ptr<vault_ui::router::Navigator> {
                              // Read when the navigator is first asked for, not when the overrides
                              // are listed. The navigator is the router itself under its base
                              // type, so a page's navigation and a test's go() act on one object;
                              // without a router it is null.
                              auto router = (*slot)->read(shell::app_router_provider);
                              return router ? std::shared_ptr<vault_ui::router::Navigator>(*router) : nullptr;
                            }),
      state::override_value(core::vault_service_provider, std::static_pointer_cast<core::VaultService>(vault)),
      // The unlock page the view starts on signs in through it.
      state::override_value(
          core::auth_service_provider,
          std::shared_ptr<core::AuthService>(std::make_shared<vault_ui::auth_pages_support::FakeAuth>())),
      state::override_value(core::has_vault_provider, true), state::override_value(core::has_account_provider, true)});
};

// The root view filling a window of this size, shown.
RootView* shown_root_view(Fixture& f, QWidget& window, QSize size) {
  // The size comes before the view because it decides which home is built: at 1100 wide the tests
  // expect a list panel, at 400 the narrow home with tabs.
  window.resize(size);
  // The window owns the view as its child, so the returned pointer is good only as long as the
  // window lives. No layout is set here, hence the resize by hand.
  auto* view = new RootView(*f.scope, f.timers, &window);
  view->resize(window.size());
  window.show();
  return view;
}

TEST(RootViewHome, UnlockShowsTheVaultHomeWithTheSelectedItemsDetail) {
  for (const auto mode : {core::ThemeMode::Light, core::ThemeMode::Dark}) {
    Fixture f;
    // Set before the view is made, so the view is built in this theme rather than switched to it.
    f.scope->set(core::theme_mode_provider, mode);
    QWidget window;
    auto* view = shown_root_view(f, window, QSize(1100, 700));
    // The unlock is the state alone; no password is typed, and the view has to leave its unlock
    // page because of this value.
    f.scope->set(core::is_unlocked_provider, true);
    settle();
    ASSERT_EQ(view->page_name(), "home");
    // The page has no meta-object of its own, so findChild<VaultHomePage*>
    // would match any widget: it is found by the name the root view gives it.
    auto* home = dynamic_cast<vault_ui::vault::home::VaultHomePage*>(view->findChild<QWidget*>("page_home"));
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->list_panel(), nullptr)
        << "visible " << home->isVisible() << ", narrow home " << (home->narrow_home() != nullptr) << ", page "
        << home->width() << "x" << home->height() << ", window " << home->window()->width() << "x"
        << home->window()->height();
    // Selected through the state, as no click on a row is needed to test the detail. "a" is the id
    // of Alpha Bank, whose title is checked below.
    f.scope->set(core::selected_item_id_provider, std::optional<std::string>("a"));
    settle();
    auto* panel = dynamic_cast<vault_ui::vault::detail::ItemDetailPanel*>(home->detail_widget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->item()->title, "Alpha Bank");
    // Moves virtual time by 400 ms so that timers due by then fire before the screenshot; the
    // settle after it handles the events they posted.
    f.timers.advance(std::chrono::milliseconds(400));
    settle();
    const bool light = mode == core::ThemeMode::Light;
    EXPECT_TRUE(design_system::testing::grab_to_png(window, light ? "root_home_light" : "root_home_dark"));
  }
}

// The narrow home the view shows (a replaced page waits hidden for its
// deletion).
vault_ui::mobile::NarrowHomePage* shown_narrow_home(const RootView& view) {
  // Searched as plain widgets and then cast, for want of a meta-object on the page. Several can
  // carry the name at once, and only the visible one counts.
  for (auto* page : view.findChildren<QWidget*>("page_home")) {
    auto* home = dynamic_cast<vault_ui::vault::home::VaultHomePage*>(page);
    if (home == nullptr || !home->isVisible()) continue;
    // Null when the visible home is a wide one, just as when no home is visible at all; the caller
    // has to check.
    return dynamic_cast<vault_ui::mobile::NarrowHomePage*>(home->narrow_home());
  }
  return nullptr;
}

// In a narrow window the security report, settings and the generator are
// tabs of the home: their routes show the home with that tab selected.
TEST(RootViewHome, ANarrowWindowShowsARouteToATabbedPageAsThatTab) {
  using vault_ui::mobile::MobileTab;
  const std::vector<std::pair<std::string, MobileTab>> routes{
      {"/watchtower", MobileTab::security}, {"/settings", MobileTab::settings}, {"/generator", MobileTab::generator}};
  for (const auto& [path, tab] : routes) {
    SCOPED_TRACE(path);
    Fixture f;
    QWidget window;
    auto* view = shown_root_view(f, window, QSize(400, 720));
    f.scope->set(core::is_unlocked_provider, true);
    settle();
    // Taken only once the home is up, so this tests a route arriving at a shown home.
    f.scope->read(shell::app_router_provider).value()->go(path);
    settle();
    EXPECT_EQ(view->page_name(), "home");
    auto* narrow = shown_narrow_home(*view);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->state().current, tab);
    // The state naming the tab is not enough: the page in that tab's slot must exist and be
    // visible too.
    QWidget* shown = narrow->slot_page(vault_ui::mobile::slot_of(tab));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
  }
}

// Ctrl+F, Ctrl+E and Ctrl+N go to "/" first, for when another page is
// shown; on the home itself the same page, list and rows stay (a rebuild
// resets the whole list: every row again at every press) and each key
// still does its job there.
TEST(RootViewHome, TheShortcutsToTheHomeKeepTheShownHomeAndItsList) {
  Fixture f;
  QWidget window;
  auto* view = shown_root_view(f, window, QSize(1100, 700));
  // Qt reports a focus widget only while a window of the program is active, and both the key
  // presses and the focus check below rely on it.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  f.scope->set(core::is_unlocked_provider, true);
  settle();
  // Ctrl+E edits the selected item, so one has to be selected before the keys are pressed.
  f.scope->set(core::selected_item_id_provider, std::optional<std::string>("a"));
  settle();
  ASSERT_NE(view->shell(), nullptr);
  auto* home = dynamic_cast<vault_ui::vault::home::VaultHomePage*>(view->shell()->page());
  ASSERT_NE(home, nullptr);
  auto* panel = home->list_panel();
  ASSERT_NE(panel, nullptr);
  QAbstractItemModel* rows = &panel->rows();
  ASSERT_GE(rows->rowCount(), 3) << "the three items (and their headings)";
  int resets = 0;
  // Counted from here, after the list was first filled, so the expected number is 0. The log
  // capture below starts late for the same reason.
  QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
  base::testing::LogCapture log;
  const auto press = [&](Qt::Key key) {
    // Keys go where a keyboard would send them. After Ctrl+F that is the search field, so Ctrl+E
    // is also shown to work from inside a text field.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &window, key, Qt::ControlModifier);
    settle();
  };
  const auto expect_the_same_home = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(view->page_name(), "home");
    // Compared by address: an equal looking but rebuilt page would fail. The ASSERT leaves only
    // this lambda, and the test goes on with the next key.
    ASSERT_EQ(view->shell()->page(), home);
    EXPECT_EQ(home->list_panel(), panel);
    EXPECT_EQ(&panel->rows(), rows);
    EXPECT_EQ(resets, 0);
    for (const auto& line : log.lines()) EXPECT_FALSE(line.starts_with("[Orbalen] item list reset")) << line;
  };

  press(Qt::Key_F);
  expect_the_same_home("Ctrl+F");
  QWidget* input = panel->search_bar()->input();
  // The focus may sit on the input or on an editor inside it, and either will do.
  EXPECT_TRUE(QApplication::focusWidget() == input || input->isAncestorOf(QApplication::focusWidget()))
      << "the search field has the focus";

  press(Qt::Key_E);
  expect_the_same_home("Ctrl+E");
  EXPECT_EQ(f.scope->read(core::editing_item_id_provider), std::optional<std::string>("a"));
  QWidget* editing = home->editor_widget();
  ASSERT_NE(editing, nullptr) << "the selected item's editor opens on the home";
  EXPECT_TRUE(editing->isVisible());

  press(Qt::Key_N);
  expect_the_same_home("Ctrl+N");
  // Pressed with the editor of "a" still open and nothing typed into it, so the new login takes
  // its place without a question.
  EXPECT_EQ(f.scope->read(core::creating_new_item_kind_provider), std::optional(models::ItemKind::Login));
  ASSERT_NE(home->editor_widget(), nullptr) << "a new login's editor opens on the home";
  EXPECT_TRUE(home->editor_widget()->isVisible());
  f.timers.advance(std::chrono::milliseconds(400));
  settle();
  EXPECT_TRUE(design_system::testing::grab_to_png(window, "root_home_new_item_by_shortcut"));
}

}  // namespace root_view_home_test
}  // namespace apps::orbalen
