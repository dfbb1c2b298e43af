// The main pages as the running program shows them, at the default window
// size, at the narrow size and at the largest zoom, in both languages: each
// is saved as a screenshot and searched for text a person could not read
// (a label or button cut short, a widget reaching past its parent).
#include "apps/orbalen/main/root_view.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "app_core/tests/memory_clipboard.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/layout_audit.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/tests/shared_vault_fakes.hpp"

namespace apps::orbalen {
namespace layout_at_every_size_test {

namespace core = app_core::services;
namespace models = app_core::models;
namespace state = app_core::state;

// Milliseconds since the epoch at which the test clock starts. The items' times and the report's
// scan time are counted back from it, so they do not depend on the day of the run.
constexpr std::int64_t start_ms = 1'718'452'800'000;

// Makes a login whose id also serves as the host name in its address, so the id has to be a word
// that can stand there. It was created a day and changed an hour before the clock's start.
models::VaultItemPtr login(std::string id, std::string title, std::string user, std::vector<std::string> tags,
                           models::SecurityFlags flags) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = models::ItemKind::Login;
  item.username = std::move(user);
  item.urls = {"https://" + item.id + ".example.org/sign-in"};
  item.tags = std::move(tags);
  item.flags = flags;
  item.created_at = start_ms - 86'400'000;
  item.updated_at = start_ms - 3'600'000;
  return models::share(std::move(item));
}

// A vault in memory whose list the test can replace while the pages are watching it.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  FakeVault(const base::Clock& clock, bool with_items) : app_core::testing::MemoryVaultService(clock) {
    std::vector<models::VaultItemPtr> items;
    if (with_items) {
      // The texts are chosen to strain the layout: a long user name, a long title and tag, and an
      // item in Chinese. Their flags have to agree with report_of_the_items().
      items.push_back(login("alpha", "Alpha Savings Bank", "ann.lindqvist.longname@example.org", {"Finance"},
                            {.reused = true, .weak = true}));
      items.push_back(login("books", "Bookshop", "ann.reads@example.org", {"Shopping"}, {.weak = true}));
      items.push_back(login("cloud", "Cloud Mail for the Whole Family", "ann@cloud.example", {"Work and Family"},
                            {.reused = true}));
      items.push_back(login("dev", "开发者平台账户", "安娜@example.cn", {"工作"}, {.pwned = true}));
    }
    // An empty list is published too, so a page without items has a list that is known to be
    // empty.
    publish(models::make_item_list(std::move(items)));
  }
  void show(std::vector<models::VaultItemPtr> items) { publish(models::make_item_list(std::move(items))); }
  core::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    // Answers at once with no matches, so a deep search adds nothing and leaves no task pending.
    return core::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
};

// The report the security page shows for the items above.
core::WatchtowerReport report_of_the_items() {
  using Kind = core::WatchtowerFindingKind;
  core::WatchtowerReport report;
  report.scanned_at = QDateTime::fromMSecsSinceEpoch(start_ms - 60'000);
  report.score = 58;
  // One pair for each flag set in FakeVault: alpha is both weak and reused and so appears twice. A
  // changed flag there needs its pair changed here.
  const std::vector<std::pair<std::string, Kind>> found{{"alpha", Kind::WeakPassword},
                                                        {"books", Kind::WeakPassword},
                                                        {"alpha", Kind::ReusedPassword},
                                                        {"cloud", Kind::ReusedPassword},
                                                        {"dev", Kind::PwnedPassword}};
  for (const auto& [id, kind] : found) {
    report.findings.push_back({id, kind, core::WatchtowerSeverity::Warning, "found", std::nullopt});
    // The counts are built from the findings themselves and cannot drift from them: two weak, two
    // reused and one pwned password. That makes five issues, although only four items are named.
    ++report.counts[kind];
  }
  report.issue_count = static_cast<std::int64_t>(report.findings.size());
  return report;
}

// Handling one event may post another, as when a new page asks for its layout, so the queue is run
// several times. No virtual time passes here: timers on the fixture's clock move only with
// advance().
void settle() {
  for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
}

namespace auth_fakes = vault_ui::auth_pages_support;

// The sign-in services a locked vault's pages use: they answer when the
// test says so.
struct SignIn {
  std::shared_ptr<auth_fakes::FakeAuth> auth = std::make_shared<auth_fakes::FakeAuth>();
  std::shared_ptr<auth_fakes::FakeVaultInfo> info = std::make_shared<auth_fakes::FakeVaultInfo>();
  std::shared_ptr<auth_fakes::FakeBiometric> biometric = [] {
    auto made = std::make_shared<auth_fakes::FakeBiometric>();
    // Offered on this device, not turned on for the vault: the button shows, muted.
    made->capability_answer = core::BiometricCapability{.available = true, .enrolled = true, .enabled = false};
    return made;
  }();
  // The overrides share ownership of the same fakes, so a test that changes auth or info through
  // this struct changes what the pages see.
  std::vector<state::Override> overrides() const {
    return {
        state::override_value(core::auth_service_provider, std::shared_ptr<core::AuthService>(auth)),
        state::override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info)),
        state::override_value(core::biometric_service_provider, std::shared_ptr<core::BiometricService>(biometric))};
  }
};

// Appends the second list to the first, keeping the order of both.
std::vector<state::Override> joined(std::vector<state::Override> first, std::vector<state::Override> more) {
  for (auto& one : more) first.push_back(std::move(one));
  return first;
}

// Holds what one run of the view needs. The order of the members matters: the clock is made before
// the timers and the vault that use it, and the scope comes last because its overrides read the
// vault, preferences, sign_in and slot. On destruction the scope goes first, while all of these
// still exist.
struct Fixture {
  Fixture(bool with_items, bool locked)
      : vault(std::make_shared<FakeVault>(clock, with_items)),
        sign_in(locked ? std::optional<SignIn>(SignIn()) : std::nullopt) {
    // The members are already made when this body runs, so none of their initializers may create a
    // widget: Qt needs the application object before the first one.
    bridge::testing::ensure_widget_application();
    *slot = scope.get();
    // Comes after the slot is filled, so that a router built from here on finds its scope.
    core::bind_item_list(*scope);
    // The feature tours were seen: the pages show without their overlay.
    (void)preferences->set_tour_home_seen(true);
    (void)preferences->set_tour_ai_seen(true);
  }
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault;
  base::testing::TempDir folder{"orbalen-layout"};
  std::shared_ptr<core::PreferencesService> preferences =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder.path() / "preferences.json"));
  // Set only for a locked vault. Helpers that reach through it may be used with locked pages only.
  std::optional<SignIn> sign_in;
  // Breaks a circle: the router needs the scope, but its override has to exist before the scope
  // does. The build functions keep this shared slot, empty at first, and look into it only when
  // they run, so nothing may read those providers before the constructor has filled it.
  std::shared_ptr<state::Scope*> slot = std::make_shared<state::Scope*>(nullptr);
  std::unique_ptr<state::Scope> scope = std::make_unique<state::Scope>(joined(
      // Unlocked, the view still starts on the unlock page, which signs in through the auth service.
      sign_in ? sign_in->overrides()
              : std::vector<state::Override>{state::override_value(
                    core::auth_service_provider,
                    std::shared_ptr<core::AuthService>(std::make_shared<auth_fakes::FakeAuth>()))},
      std::vector<state::Override>{
          state::override_value(core::favicon_service_provider, app_core::testing::unknown_site_icons()),
          state::override_value(
              core::shared_vault_service_provider,
              std::shared_ptr<core::SharedVaultService>(std::make_shared<shared_vault_fakes::FakeShared>())),
          state::override_value(core::clipboard_security_service_provider,
                                app_core::testing::memory_clipboard_service(timers)),
          state::override_build(shell::app_router_provider,
                                [slot = slot](state::Watch&) { return std::make_shared<shell::AppRouter>(**slot); }),
          // As the program binds it: the pages navigate through the router.
          state::override_build(vault_ui::router::navigator_provider,
                                [slot = slot](state::Watch&) -> std::shared_ptr<vault_ui::router::Navigator> {
                                  // The navigator is the router object itself under another type,
                                  // so a page that navigates and a test that calls go() move the
                                  // same route. Without a router there is no navigator.
                                  auto router = (*slot)->read(shell::app_router_provider);
                                  return router ? std::shared_ptr<vault_ui::router::Navigator>(*router) : nullptr;
                                }),
          state::override_value(core::vault_service_provider, std::static_pointer_cast<core::VaultService>(vault)),
          state::override_value(core::preferences_service_provider, preferences),
          state::override_value(core::has_vault_provider, true),
          state::override_value(core::has_account_provider, true)}));
};

// One page to check and the steps around it. A run calls before, makes the view, takes the route,
// calls act, gives the report if there are items, checks the layout and ends with verify. A step
// left empty is skipped.
struct Page {
  std::string name;
  std::string path;
  bool with_items;
  // A locked vault: the window shows the unlock page and no route is taken.
  bool locked = false;
  // Before the root view is made, in the language of the run.
  std::function<void(Fixture&, core::AppLocale)> before{};
  // With the page shown: what the user does on it.
  std::function<void(Fixture&, QWidget& window)> act{};
  // After the layout check: what else must hold where a person looks.
  std::function<void(QWidget& window)> verify{};
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Page. Without it a
// failure would print the bytes of the struct.
void PrintTo(const Page& page, std::ostream* out) { *out << page.name; }

struct Size {
  std::string name;
  int width;
  int height;
  double zoom;
};

// The zoomed window is as large as the wide one, so its content has to manage with less: 940 by
// 600 at 1.5 leaves the room of about 627 by 400 at zoom 1.
const std::vector<Size> sizes{{"wide", 940, 600, 1.0}, {"narrow", 400, 720, 1.0}, {"zoomed", 940, 600, 1.5}};

// Only the page is a parameter. Languages and sizes are looped over inside the test, which makes
// six runs for each page.
class LayoutAtEverySize : public ::testing::TestWithParam<Page> {};

TEST_P(LayoutAtEverySize, NothingIsCutAtTheDefaultSizeTheNarrowSizeAndTheLargestZoom) {
  const Page& page = GetParam();
  for (const auto locale : {core::AppLocale::En, core::AppLocale::Zh}) {
    for (const Size& size : sizes) {
      // For example "layout_settings_narrow_zh". Page, size and language are all part of the name,
      // so no run overwrites the picture of another, and the trace below names the run that
      // failed.
      const std::string shot =
          "layout_" + page.name + "_" + size.name + (locale == core::AppLocale::En ? "_en" : "_zh");
      SCOPED_TRACE(shot);
      // Each run gets its own fixture, so no route, typed text or zoom is carried into the next
      // one.
      Fixture f(page.with_items, page.locked);
      // Set before the page's own step and before the view is made, so both start in the language
      // of the run.
      f.scope->set(core::locale_provider, locale);
      if (page.before) page.before(f, locale);
      // Declared after the fixture and so destroyed before it: the view inside refers to the
      // fixture's scope and timers until its end.
      QWidget window;
      window.resize(size.width, size.height);
      // The window owns the view as its parent and deletes it.
      auto* view = new RootView(*f.scope, f.timers, &window);
      view->zoom().set_factor(size.zoom);
      // The window has no layout to stretch its child, so the view is given the size by hand.
      view->resize(window.size());
      window.show();
      // Unlocking happens with the view already shown, so the run goes through the change from the
      // unlock page to the pages behind it.
      if (!page.locked) f.scope->set(core::is_unlocked_provider, true);
      settle();
      // The route is taken only after unlocking has settled. For "/" the test calls no go() and
      // checks the page that unlocking leads to.
      if (!page.locked && page.path != "/") f.scope->read(shell::app_router_provider).value()->go(page.path);
      settle();
      // Lets one virtual second pass, so that delays up to that length are over before the user's
      // step. No real time is spent waiting.
      f.timers.advance(std::chrono::seconds(1));
      settle();
      if (page.act) page.act(f, window);
      // The report arrives after the page is shown and after the user's step, so the page has to
      // take it in while open. Pages without items get none.
      if (page.with_items)
        f.scope->set(core::watchtower_report_provider, core::WatchtowerReportValue::data(report_of_the_items()));
      settle();
      // Two more virtual seconds let what the step or the report started come to rest, so the
      // picture does not catch it halfway.
      f.timers.advance(std::chrono::seconds(2));
      settle();
      // The picture is taken before the search for faults, so a failing run has one to look at.
      // These are EXPECT checks, so one bad size does not keep the remaining ones from running.
      EXPECT_TRUE(design_system::testing::grab_to_png(window, shot));
      const auto faults = design_system::testing::find_layout_faults(window);
      EXPECT_TRUE(faults.empty()) << design_system::testing::describe(faults);
      if (page.verify) page.verify(window);
    }
  }
}

// The largest text on the shown page, in pixels.
int largest_text(const QWidget& page) {
  // Stays 0 when no label is visible, which the caller checks for. A font set in points reports -1
  // as its pixel size and so never counts.
  int largest = 0;
  for (const auto* label : page.findChildren<QLabel*>())
    if (label->isVisibleTo(&page)) largest = std::max(largest, label->font().pixelSize());
  return largest;
}

// The page of that name the view shows (a replaced one waits hidden for
// its deletion).
QWidget* shown_page(const RootView& view, const QString& name) {
  // Several pages can carry the same name for a while, so the name alone is not enough and the
  // visible one is picked.
  for (auto* page : view.findChildren<QWidget*>(name))
    if (page->isVisible()) return page;
  return nullptr;
}

// Changes the zoom twice: first on a page without changes, which has to be replaced, then on an
// editor with typed text, which has to survive. The page pointers tell the two outcomes apart.
TEST(RootViewZoom, TheShownPageIsBuiltAgainAtTheNewZoomUnlessItHoldsChanges) {
  Fixture f(true, false);
  QWidget window;
  window.resize(1600, 1000);
  auto* view = new RootView(*f.scope, f.timers, &window);
  view->resize(window.size());
  window.show();
  f.scope->set(core::is_unlocked_provider, true);
  settle();
  auto router = f.scope->read(shell::app_router_provider).value();
  router->go("/settings");
  settle();
  QWidget* before = shown_page(*view, "page_settings");
  ASSERT_NE(before, nullptr);
  // Kept as a number, because the page it was measured on may be gone once the zoom has changed.
  const int text_before = largest_text(*before);
  ASSERT_GT(text_before, 0);
  view->zoom().set_factor(1.5);
  settle();
  QWidget* after = shown_page(*view, "page_settings");
  ASSERT_NE(after, nullptr);
  // The old page may already be deleted here, so its pointer is only compared and never followed.
  EXPECT_NE(after, before);
  // The tolerance of one pixel is for rounding: 15 pixels at 1.5 are 22.5, and a font takes whole
  // pixels.
  EXPECT_NEAR(largest_text(*after), text_before * 1.5, 1.0);

  // An editor holding a typed title keeps it: it is not built again.
  router->go("/item/new/login");
  settle();
  QWidget* editor = shown_page(*view, "page_item-new");
  ASSERT_NE(editor, nullptr);
  // Takes the first line edit found in the editor as the title field, so a field placed before it
  // would receive the text instead.
  auto* title = editor->findChild<QLineEdit*>();
  ASSERT_NE(title, nullptr);
  QTest::keyClicks(title, "Kept");
  settle();
  // The zoom is still 1.5 from the first half, so going back to 1.0 is a real change and would
  // rebuild a page that holds nothing.
  view->zoom().set_factor(1.0);
  settle();
  // The same pointer shows that the editor itself was kept, not a new one filled with the old
  // text.
  EXPECT_EQ(shown_page(*view, "page_item-new"), editor);
  EXPECT_EQ(title->text(), "Kept");
}

// Gives null both when no unlock page is visible and when the widget of that name has another
// type, so callers check before use.
vault_ui::auth::UnlockPage* shown_unlock_page(QWidget& window) {
  for (auto* page : window.findChildren<QWidget*>(QStringLiteral("unlock_page")))
    if (page->isVisible()) return dynamic_cast<vault_ui::auth::UnlockPage*>(page);
  return nullptr;
}

// The account's hint, as long as a person may write one.
void long_hint(Fixture& f, core::AppLocale locale) {
  // Has to run before the view is made, which is why it is a before step. It reaches through
  // sign_in and so needs a locked page.
  f.sign_in->info->hint = locale == core::AppLocale::En
                              ? "The name of our first dog, then the street we lived on in Lisbon"
                              : "我们家第一只狗的名字,加上在里斯本住过的那条街";
}

// A wrong master password: the error, the shake and the hint bubble.
void type_a_wrong_password(Fixture& f, QWidget& window) {
  auto* page = shown_unlock_page(window);
  // An ASSERT in a helper leaves only the helper. The test goes on, and its layout check still
  // runs.
  ASSERT_NE(page, nullptr);
  auth_fakes::type_into(page->password_input(), QStringLiteral("not the password"));
  QTest::keyClick(page->password_input()->editor(), Qt::Key_Return);
  // Lets the sign-in request reach the fake, which holds it open until the next line refuses it.
  // Refusing earlier would find no request to answer.
  settle();
  f.sign_in->auth->refuse_with(core::AuthErrorKind::InvalidCredentials);
  settle();
}

// The hint bubble floats between the product name and the field: it
// covers neither the logo nor the name.
void the_bubble_covers_nothing(QWidget& window) {
  auto* page = shown_unlock_page(window);
  ASSERT_NE(page, nullptr);
  // A hidden bubble would make the overlap checks below say nothing, so it has to be visible
  // first.
  ASSERT_TRUE(page->hint_bubble()->isVisible());
  // The bubble, logo and name may have different parents. Their places are turned into the page's
  // coordinates, since rectangles can only be compared in one system.
  const auto on_page = [page](const QWidget& widget) { return QRect(widget.mapTo(page, QPoint()), widget.size()); };
  const QRect bubble = on_page(*page->hint_bubble());
  for (const char* name : {"orbalen_logo", "unlock_product_name"}) {
    const auto* covered = page->findChild<QWidget*>(QString::fromLatin1(name));
    // A renamed widget fails here by name, so its check cannot drop out unnoticed.
    ASSERT_NE(covered, nullptr) << name;
    EXPECT_FALSE(bubble.intersects(on_page(*covered))) << name;
  }
}

// Seven kinds, with findings, an archived and a deleted item: the sidebar
// holds more entries than the default window and scrolls.
void seven_categories(Fixture& f, core::AppLocale) {
  using Kind = models::ItemKind;
  std::vector<models::VaultItemPtr> items;
  for (const Kind kind :
       {Kind::Login, Kind::SecureNote, Kind::CreditCard, Kind::BankAccount, Kind::Identity, Kind::Wifi, Kind::Server}) {
    // The list's size before the push numbers the items, giving kind0 to kind6. login() returns a
    // shared item, so a copy is changed and then shared anew.
    models::VaultItem one = *login("kind" + std::to_string(items.size()), "Item " + std::to_string(items.size()),
                                   "ann@example.org", {}, {.reused = true, .weak = true});
    one.kind = kind;
    one.two_factor_supported = true;
    items.push_back(models::share(std::move(one)));
  }
  models::VaultItem archived = *login("archived", "Old shop", "ann@example.org", {}, {});
  // A time in this field is what makes the item an archived one, and deleted_at does the same for
  // the deleted one below. Both lie a minute before the clock's start.
  archived.archived_at = start_ms - 60'000;
  items.push_back(models::share(std::move(archived)));
  models::VaultItem deleted = *login("deleted", "Old mail", "ann@example.org", {}, {});
  deleted.deleted_at = start_ms - 60'000;
  items.push_back(models::share(std::move(deleted)));
  // Replaces the four items the vault was made with, so the view finds only these from its start.
  f.vault->show(std::move(items));
}

std::vector<Page> pages() {
  // The values follow the order of the fields in Page: name, path, with_items, locked, before,
  // act, verify. The two locked pages carry a path, but the run never goes to it.
  std::vector<Page> shown{Page{"home_empty", "/", false},
                          Page{"home_items", "/", true},
                          Page{"home_seven_categories", "/", true, false, seven_categories},
                          Page{"editor", "/item/new/login", true},
                          Page{"security_report", "/watchtower", true},
                          Page{"settings", "/settings", true},
                          Page{"unlock", "/unlock", false, true},
                          Page{"unlock_wrong_password", "/unlock", false, true, long_hint, type_a_wrong_password,
                               the_bubble_covers_nothing}};
  // Every page under Settings.
  for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{
           {"settings_trash", "/settings/trash"},
           {"settings_archived", "/settings/archived"},
           {"settings_feedback", "/settings/feedback"},
           {"settings_ai_readable", "/settings/ai-readable"},
           {"settings_ai_access_log", "/settings/ai-readable/log"},
           {"settings_ai_remote_log", "/settings/ai-readable/remote"},
           {"settings_sync", "/settings/sync"},
           {"settings_mcp", "/settings/mcp"},
           {"settings_browser_extensions", "/settings/browser-extensions"},
           {"settings_import_export", "/settings/import-export"},
           {"settings_batch_change_kind", "/settings/batch-change-kind"},
           {"settings_system_setup", "/settings/macos-setup"},
           {"settings_shared_vaults", "/settings/shared-vaults"},
           {"settings_shared_vault_members", "/settings/shared-vaults/team"}})
    shown.push_back(Page{name, path, true});
  return shown;
}

// The page's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores. The same name goes into the screenshot's file name.
INSTANTIATE_TEST_SUITE_P(MainPages, LayoutAtEverySize, ::testing::ValuesIn(pages()),
                         [](const ::testing::TestParamInfo<Page>& shown) { return shown.param.name; });

}  // namespace layout_at_every_size_test
}  // namespace apps::orbalen
