// The vault's route pages offscreen: "/" is the home with the real detail
// panel beside the list, "/item/:id" the item's page (or its "not found"),
// and other routes are left to the other makers.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/tour_overlay.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/generator/password_generator_page.hpp"
#include "vault_ui/mobile/feature_tour.hpp"
#include "vault_ui/mobile/item_detail_view.hpp"
#include "vault_ui/mobile/narrow_home_page.hpp"
#include "vault_ui/mobile/search_tab.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/main_shell.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/vault/detail/item_detail_page.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/home/vault_home_page.hpp"
#include "vault_ui/vault/home/vault_routes.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/panes/app_notice_banner.hpp"

namespace vault_routes_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
namespace home = vault_ui::vault::home;
namespace detail = vault_ui::vault::detail;

// The clock starts here, and each item was created and updated 86,400,000 ms earlier, which is one
// day. With both fixed, no age depends on when the test runs.
constexpr std::int64_t start_ms = 1'718'452'800'000;

class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {
    std::vector<models::VaultItemPtr> items;
    for (auto [id, title] : {std::pair{"a", "Alpha Bank"}, {"b", "Bookshop"}}) {
      models::VaultItem item;
      item.id = id;
      item.title = title;
      item.kind = models::ItemKind::Login;
      item.username = "ann@example.org";
      item.created_at = start_ms - 86'400'000;
      item.updated_at = start_ms - 86'400'000;
      items.push_back(models::share(std::move(item)));
    }
    // A login whose password turned up in a breach.
    models::VaultItem breached;
    breached.id = "p";
    breached.title = "Pebble Shop";
    breached.kind = models::ItemKind::Login;
    breached.urls = {"https://shop.pebble.example"};
    // This flag and the web address set "p" apart from "a" and "b", which have neither. The change
    // password test relies on that contrast.
    breached.flags.pwned = true;
    breached.created_at = start_ms - 86'400'000;
    breached.updated_at = start_ms - 86'400'000;
    items.push_back(models::share(std::move(breached)));
    publish(models::make_item_list(std::move(items)));
  }
  // The answer is ready at once and finds nothing, so a search in these tests rests on the list
  // alone and leaves no task waiting.
  svc::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    return svc::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
  // Held: each fetch waits for release(), which gives the item with the
  // notes only its detail carries.
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string& id) override {
    // A held fetch is kept as a promise and its future is handed out, so a test decides when the
    // detail arrives. The flag is read at each call and has to be set before the fetch it should
    // hold; otherwise the memory vault answers by itself.
    if (!hold_details) return app_core::testing::MemoryVaultService::fetch_detail(id);
    held_.push_back({id, {}});
    return held_.back().second.future();
  }
  void release() {
    // The waiting fetches are moved out before any is completed, because completing one can lead
    // to a new fetch, which would add to the very vector being walked. That new fetch then waits
    // for the next release(). Clearing afterwards matters too, since a moved-from vector has no
    // promised content.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [id, promise] : held) {
      // The notes go into a copy, so the vault's own item stays without them. A pane that shows
      // "only in the detail" must therefore have used the fetched detail, and one that shows the
      // list's copy is found out.
      auto detail = *get(id);
      detail.notes = "only in the detail";
      promise.complete(models::share(std::move(detail)));
    }
  }
  // As the core's list read anew: every entry a new copy.
  void list_again() {
    // The contents are equal but each pointer is new, so anything that watches the list sees a
    // change and the selected item's detail is fetched again. The copies are collected first and
    // published as one list, so the list being walked is not touched.
    std::vector<models::VaultItemPtr> copies;
    for (const auto& item : *items()) copies.push_back(models::share(models::VaultItem(*item)));
    publish(models::make_item_list(std::move(copies)));
  }
  bool hold_details = false;

 private:
  std::vector<std::pair<std::string, app_core::async::Promise<models::VaultItemPtr, svc::ServiceError>>> held_;
};

struct Navigator final : vault_ui::router::Navigator {
  // The home lies at the bottom. Going somewhere replaces the whole stack with one place and
  // pushing adds to it, so can_pop() is true only after a push. Both pop() and top_location() need
  // a stack that is not empty, so a pop belongs after can_pop() has said yes.
  std::vector<std::string> stack{"/"};
  void go(std::string_view location) override { stack.assign(1, std::string(location)); }
  void push(std::string_view location, std::optional<std::string>) override { stack.emplace_back(location); }
  bool can_pop() const override { return stack.size() > 1; }
  void pop() override { stack.pop_back(); }
  std::optional<std::string> top_location() const override { return stack.back(); }
};

// Made first, so the application exists before any widget member.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// The application is a base because bases are built before members, and the window member needs
// it. The order of the members counts as well: the timers take the clock, and the scope copies the
// vault and navigator pointers. On the way out the window goes before the scope and the timers, so
// pages it still owns are destroyed while those are alive.
struct Routes : WidgetApp {
  Routes() {
    ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
    window.resize(1000, 640);
    svc::bind_item_list(*scope);
  }
  // The editor factory and the scope are read at the moment of this call, so a test that wants its
  // own must set them first. The page becomes a child of the window, which then owns it, and takes
  // the window's present size, since no layout does it here. A route without a page gives null and
  // shows nothing.
  QWidget* make(std::string_view name, std::map<std::string, std::string> parameters = {},
                std::shared_ptr<vault_ui::vault::panes::AppNoticeSource> notices = nullptr) {
    QWidget* page = home::make_vault_route_page(
        name, parameters, {.scope = scope.get(), .timers = &timers, .notices = notices, .editor = editor});
    if (page != nullptr) {
      page->setParent(&window);
      page->resize(window.size());
      window.show();
      settle();
    }
    return page;
  }
  void settle() {
    // One round is not enough, because work done on one turn may post more for the next; a detail
    // pane alone is made, placed and shown on separate turns. Six rounds let such chains end
    // without waiting on real time.
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }

  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(start_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  std::shared_ptr<Navigator> navigator = std::make_shared<Navigator>();
  std::unique_ptr<app_core::state::Scope> scope =
      std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
          app_core::state::override_value(app_core::services::favicon_service_provider,
                                          app_core::testing::unknown_site_icons()),
          app_core::state::override_value(svc::vault_service_provider,
                                          std::static_pointer_cast<svc::VaultService>(vault)),
          app_core::state::override_value(vault_ui::router::navigator_provider,
                                          std::static_pointer_cast<vault_ui::router::Navigator>(navigator))});
  QWidget window;
  home::EditorFactory editor;
};

TEST(VaultRoutes, HomeShowsTheRealDetailPanelOfTheSelection) {
  Routes f;
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->list_panel(), nullptr);
  // The selection changes after the page is on screen, so the page has to follow the provider and
  // not just read it when made. The detail widget is fetched anew after each change, because the
  // pane may have been replaced in the meantime.
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("b"));
  f.settle();
  auto* panel = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->item());
  EXPECT_EQ(panel->item()->id, "b");
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("a"));
  f.settle();
  panel = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->item()->id, "a");
}

// One panel shows one item after another: its Edit opens the item shown
// when pressed, also after an earlier Edit was cancelled.
TEST(VaultRoutes, TheDetailPanelsEditOpensTheItemItShowsNow) {
  Routes f;
  f.editor = [](const home::EditorTarget&, QWidget* parent) {
    return home::EditorPane{new QWidget(parent), [] { return svc::Task<bool>::ready(true); }};
  };
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  const auto press_edit = [&] {
    // The panel is looked up at each press and no pointer is kept, so the click lands on the pane
    // shown now, whether or not it is the one from the last round.
    auto* panel = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
    ASSERT_NE(panel, nullptr);
    auto* edit = panel->findChild<QAbstractButton*>("detail_edit");
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    f.settle();
  };
  // The list returns to "a" after two other items, so an Edit still tied to an earlier item would
  // show up as a wrong id. Each round ends by clearing the edited id, which brings the detail back
  // for the next press.
  for (const char* id : {"a", "b", "p", "a"}) {
    SCOPED_TRACE(id);
    f.scope->set(svc::selected_item_id_provider, std::optional<std::string>(id));
    f.settle();
    press_edit();
    EXPECT_EQ(f.scope->read(svc::editing_item_id_provider), std::optional<std::string>(id));
    // Cancel, then another item on the next turn.
    f.scope->set(svc::editing_item_id_provider, std::optional<std::string>());
    f.settle();
  }
  // Here two selections follow each other with no Edit in between. The button must open "p"; a
  // target left from when the pane showed "b" would give "b".
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("b"));
  f.settle();
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("p"));
  f.settle();
  press_edit();
  EXPECT_EQ(f.scope->read(svc::editing_item_id_provider), std::optional<std::string>("p"));
}

// The list's copy of an item has no fields or attachments: while the
// detail is on its way the pane keeps what it showed of that item, or
// shows a skeleton for another one, never the copy as if it were all.
TEST(VaultRoutes, WhileADetailLoadsThePaneKeepsThatItemOrShowsASkeleton) {
  Routes f;
  // Holding starts before the page is made, so the first fetch for the selection is caught too.
  // From here on each detail needs a release() to arrive.
  f.vault->hold_details = true;
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("b"));
  f.settle();
  ASSERT_NE(page->detail_widget(), nullptr);
  EXPECT_EQ(page->detail_widget()->objectName(), "detail_skeleton");
  f.vault->release();
  f.settle();
  auto* panel = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->item());
  EXPECT_EQ(panel->item()->id, "b");
  EXPECT_EQ(panel->item()->notes, std::optional<std::string>("only in the detail"));
  // A saved change or a move to the trash lists the items again.
  f.vault->list_again();
  // The new list starts another fetch, which is held. The comparison of the widget pointers shows
  // that the pane was neither rebuilt nor swapped for the skeleton, and the notes show that it did
  // not fall back to the list's copy.
  f.settle();
  EXPECT_EQ(page->detail_widget(), panel);
  ASSERT_TRUE(panel->item());
  EXPECT_EQ(panel->item()->notes, std::optional<std::string>("only in the detail"));
  // This answers the second fetch. The panel is looked up again because the arrival of the detail
  // may bring a new pane.
  f.vault->release();
  f.settle();
  panel = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->item()->notes, std::optional<std::string>("only in the detail"));
  // For another item nothing shown so far applies, so the skeleton takes over at once. Keeping b's
  // pane would put one item's details under another's selection.
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("a"));
  f.settle();
  EXPECT_EQ(page->detail_widget()->objectName(), "detail_skeleton");
  f.vault->release();
  f.settle();
  panel = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->item()->id, "a");
}

// The fetched detail comes in during the rows' entrance after an unlock.
// Its pane is made, its content placed and the pane swapped in on three
// turns of the event loop, the skeleton showing until the last: a click
// or a frame waits for one step, not for the whole pane.
TEST(VaultRoutes, AFetchedDetailsPaneIsMadePlacedAndShownOnTurnsOfTheirOwn) {
  Routes f;
  f.vault->hold_details = true;
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  // The search covers everything under the detail host, so it also finds a pane that is built but
  // not yet shown, which detail_widget() alone would not reveal.
  const auto panes = [&] {
    std::vector<detail::ItemDetailPanel*> found;
    for (auto* child : page->detail_host()->findChildren<QWidget*>())
      if (auto* pane = dynamic_cast<detail::ItemDetailPanel*>(child)) found.push_back(pane);
    return found;
  };
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("b"));
  f.settle();
  ASSERT_EQ(page->detail_widget()->objectName(), "detail_skeleton");
  enum class Step { skeleton, made, placed, shown };
  std::vector<Step> steps;
  f.vault->release();
  // Turn 0 looks before any event is handled. As the expected list starts with "made" and not
  // "skeleton", the pane has to be built within release() itself. Then each turn handles one round
  // of events and looks again. The limit of 12 ends the loop should the pane never be shown, and
  // the comparison below then fails.
  for (int turn = 0; turn < 12 && (steps.empty() || steps.back() != Step::shown); ++turn) {
    if (turn > 0) QApplication::processEvents();
    auto* shown = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
    const auto made = panes();
    // The stages are told apart from outside: no pane yet, a pane without its scroll area, a pane
    // with one that is not yet the detail widget, and the detail widget itself.
    const Step step = shown != nullptr                    ? Step::shown
                      : made.empty()                      ? Step::skeleton
                      : made.front()->scroll() == nullptr ? Step::made
                                                          : Step::placed;
    if (step == Step::shown) {
      ASSERT_TRUE(shown->item());
      EXPECT_EQ(shown->item()->notes, std::optional<std::string>("only in the detail"));
    }
    // Only changes are noted, so a stage that lasts several turns counts once. A stage that was
    // skipped, or two done in one turn, still shows as a gap in the list.
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  EXPECT_EQ(steps, (std::vector<Step>{Step::made, Step::placed, Step::shown}));

  // A pane made for an item no longer selected goes with it.
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("a"));
  f.settle();
  ASSERT_EQ(page->detail_widget()->objectName(), "detail_skeleton");
  f.vault->release();
  // The loop stops as soon as a's pane exists, between its making and its showing. That is the
  // moment the test needs: the skeleton is still up while the selection moves on to "p".
  for (int turn = 0; turn < 12 && panes().empty(); ++turn) QApplication::processEvents();
  ASSERT_EQ(panes().size(), 1U) << "a's pane, made";
  ASSERT_EQ(page->detail_widget()->objectName(), "detail_skeleton");
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("p"));
  f.settle();
  f.vault->release();
  f.settle();
  const auto left = panes();
  // Exactly one pane may be left and it must be p's. A second one would be a's half-finished pane,
  // kept alive under the host or, worse, swapped in later over the newer selection.
  ASSERT_EQ(left.size(), 1U);
  ASSERT_TRUE(left.front()->item());
  EXPECT_EQ(left.front()->item()->id, "p");
  EXPECT_EQ(page->detail_widget(), left.front());
}

TEST(VaultRoutes, TheDetailPanelOffersTheChangePasswordPageOnlyForAnAlarmingLogin) {
  Routes f;
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  // The breached login comes first and the ordinary one after it, so the second round also shows
  // that the section goes away when the selection leaves "p".
  for (const auto& [id, offered] : {std::pair{"p", true}, {"a", false}}) {
    SCOPED_TRACE(id);
    f.scope->set(svc::selected_item_id_provider, std::optional<std::string>(id));
    f.settle();
    auto* panel = dynamic_cast<detail::ItemDetailPanel*>(page->detail_widget());
    ASSERT_NE(panel, nullptr);
    const auto names = panel->section_names();
    EXPECT_EQ(std::find(names.begin(), names.end(), QString("change_password")) != names.end(), offered);
  }
}

// As the root view does it: the page is made on its own, handed to a new
// shell, and the shell is laid into a window that is already on screen.
TEST(VaultRoutes, TheHomeHandedToTheShellArrangesForTheWindowItLandsIn) {
  Routes f;
  auto* layout = new QVBoxLayout(&f.window);
  layout->setContentsMargins(0, 0, 0, 0);
  f.window.resize(1100, 700);
  f.window.show();
  f.settle();
  // The page is made directly and not through make(), which would give it a parent and the
  // window's size. Here it has neither at first, so the layout it settles on can only come from
  // the shell and the window around it.
  auto* page = dynamic_cast<home::VaultHomePage*>(
      home::make_vault_route_page("home", {}, {.scope = f.scope.get(), .timers = &f.timers}));
  ASSERT_NE(page, nullptr);
  auto* shell = new vault_ui::shell::MainShell({*f.scope, f.timers, nullptr, ds::Scale()}, page, "/");
  layout->addWidget(shell);
  f.settle();
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(page->mode(), vault_ui::shell::LayoutMode::desktop);
  ASSERT_NE(page->list_panel(), nullptr);
  EXPECT_TRUE(page->list_panel()->isVisible());
  // Narrowing to 420 brings up the narrow home and hides the list, and 1100 turns it round. Both
  // parts outlive the change and only their visibility switches, so the list and the narrow home
  // can still be asked for after each resize.
  f.window.resize(420, 700);
  f.settle();
  ASSERT_NE(page->narrow_home(), nullptr);
  EXPECT_TRUE(page->narrow_home()->isVisible());
  EXPECT_FALSE(page->list_panel()->isVisible());
  f.window.resize(1100, 700);
  f.settle();
  EXPECT_TRUE(page->list_panel()->isVisible());
  EXPECT_FALSE(page->narrow_home()->isVisible());
}

TEST(VaultRoutes, TheGivenEditorFillsThePaneWhileAnItemIsCreatedOrEdited) {
  Routes f;
  std::vector<home::EditorTarget> made;
  // Each call is recorded, because the widget's name is the same for both editors and could not
  // tell them apart. The list is captured by reference and is filled while the page runs.
  f.editor = [&made](const home::EditorTarget& target, QWidget* parent) {
    made.push_back(target);
    auto* widget = new QWidget(parent);
    widget->setObjectName("given_editor");
    return home::EditorPane{widget, [] { return svc::Task<bool>::ready(true); }};
  };
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  f.scope->set(svc::creating_new_item_kind_provider, std::optional<models::ItemKind>(models::ItemKind::Wifi));
  f.settle();
  ASSERT_NE(page->detail_widget(), nullptr);
  EXPECT_EQ(page->detail_widget()->objectName(), "given_editor");
  // The new kind is cleared in the same step as the edited id is set, since a kind being created
  // would win over it. The page settles only after both. The record at the end holds one target
  // for Wi-Fi and one for "a", so the step between them must not build an extra editor.
  f.scope->set(svc::creating_new_item_kind_provider, std::optional<models::ItemKind>());
  f.scope->set(svc::editing_item_id_provider, std::optional<std::string>("a"));
  f.settle();
  EXPECT_EQ(page->detail_widget()->objectName(), "given_editor");
  EXPECT_EQ(made, (std::vector<home::EditorTarget>{{models::ItemKind::Wifi, std::nullopt}, {std::nullopt, "a"}}));
}

struct NoNotices final : vault_ui::vault::panes::AppNoticeSource {
  // The facts are empty and do not change, so there is no callback worth keeping. The banner is
  // made all the same, and the list's holder for it is what the next test looks for.
  vault_ui::vault::panes::NoticeFacts facts() const override { return {}; }
  void on_change(std::function<void()>) override {}
  void dismiss_announcement(const std::string&) override {}
  void open_update_dialog(const svc::LatestRelease&) override {}
};

TEST(VaultRoutes, TheListHoldsTheNoticeTheAiSetupBannerAndTheDeletedVaultsByItsSection) {
  Routes f;
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home", {}, std::make_shared<NoNotices>()));
  ASSERT_NE(page, nullptr);
  auto* list = page->list_panel();
  ASSERT_NE(list->notice_holder(), nullptr);
  EXPECT_NE(list->notice_holder()->findChild<vault_ui::vault::panes::AppNoticeBanner*>(), nullptr);
  using vault_ui::shell::SidebarSection;
  struct Case {
    SidebarSection section;
    bool ai_setup;
    bool deleted;
  };
  // The three rows show that each extra banner belongs to one section: AI-readable has the setup
  // banner, the trash has the deleted vaults, and the full list has neither. The notice stays in
  // all three.
  for (const auto& c : {Case{SidebarSection::all, false, false}, Case{SidebarSection::ai_readable, true, false},
                        Case{SidebarSection::trash, false, true}}) {
    f.scope->set(vault_ui::shell::sidebar_selection_provider, vault_ui::shell::SidebarSelection{c.section});
    f.settle();
    // Visibility is asked relative to the list, so the answer is about the holder's own state and
    // does not depend on the window being on screen.
    EXPECT_EQ(list->ai_setup_holder()->isVisibleTo(list), c.ai_setup);
    EXPECT_EQ(list->deleted_vaults_holder()->isVisibleTo(list), c.deleted);
    EXPECT_TRUE(list->notice_holder()->isVisibleTo(list));
  }
}

TEST(VaultRoutes, ItemRouteShowsTheItemOrNotFoundAndBackPops) {
  Routes f;
  // The route is pushed first, so the navigator's top agrees with the page that is then made for
  // it.
  f.navigator->push("/item/a", std::nullopt);
  auto* page = dynamic_cast<detail::ItemDetailPage*>(f.make("item", {{"id", "a"}}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->shown(), detail::ItemDetailPage::Shown::panel);
  ASSERT_NE(page->panel(), nullptr);
  EXPECT_EQ(page->panel()->item()->id, "a");
  // Deleting a widget also takes it out of its parent, so the window is free for the next page and
  // will not delete this one again.
  delete page;
  auto* missing = dynamic_cast<detail::ItemDetailPage*>(f.make("item", {{"id", "zz"}}));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->shown(), detail::ItemDetailPage::Shown::not_found);
}

// The item's own page fetches through the selection too: a change of the
// list fetches again, and the page keeps the detail it had meanwhile.
TEST(VaultRoutes, TheItemPageKeepsItsDetailWhileItIsFetchedAgain) {
  Routes f;
  f.vault->hold_details = true;
  // The page is made for "b" while "b" is also the selected item, so the fetch that release()
  // answers is the one the page is waiting for.
  f.scope->set(svc::selected_item_id_provider, std::optional<std::string>("b"));
  f.navigator->push("/item/b", std::nullopt);
  auto* page = dynamic_cast<detail::ItemDetailPage*>(f.make("item", {{"id", "b"}}));
  ASSERT_NE(page, nullptr);
  f.vault->release();
  f.settle();
  ASSERT_NE(page->panel(), nullptr);
  ASSERT_TRUE(page->panel()->item());
  EXPECT_EQ(page->panel()->item()->notes, std::optional<std::string>("only in the detail"));
  // The second fetch is held at this point. The check before the release is the one that matters:
  // the notes can only be there if the page kept the earlier detail and did not turn to the list's
  // copy.
  f.vault->list_again();
  f.settle();
  ASSERT_TRUE(page->panel()->item());
  EXPECT_EQ(page->panel()->item()->notes, std::optional<std::string>("only in the detail"));
  f.vault->release();
  f.settle();
  EXPECT_EQ(page->panel()->item()->notes, std::optional<std::string>("only in the detail"));
}

TEST(VaultRoutes, ANarrowWindowGetsTheNarrowHomeAndTheNarrowItemView) {
  Routes f;
  // The width is set before make(), because the page takes its size from the window there and
  // picks its form from that.
  f.window.resize(390, 760);
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  EXPECT_NE(dynamic_cast<vault_ui::mobile::NarrowHomePage*>(page->narrow_home()), nullptr);
  EXPECT_TRUE(page->narrow_home()->isVisible());
  delete page;
  f.navigator->push("/item/a", std::nullopt);
  auto* item = dynamic_cast<detail::ItemDetailPage*>(f.make("item", {{"id", "a"}}));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shown(), detail::ItemDetailPage::Shown::narrow);
  auto* view = dynamic_cast<vault_ui::mobile::MobileItemDetailView*>(item->content());
  ASSERT_NE(view, nullptr);
  // A click in the view that changes the item replaces it only after the click.
  const auto buttons = view->bar_buttons();
  ASSERT_EQ(buttons.size(), 4u) << "Back, favourite, Edit, More";
  // The second button is the favourite one, in the order Back, favourite, Edit, More. Its click
  // changes the item, and the view is replaced for it afterwards, so the old view pointer is not
  // used again and the content is asked for once more below.
  QTest::mouseClick(view->bar_button(buttons[1]), Qt::LeftButton);
  f.settle();
  EXPECT_TRUE(f.vault->get("a")->favorite);
  auto* shown = dynamic_cast<vault_ui::mobile::MobileItemDetailView*>(item->content());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->item()->favorite);
}

// The open tour's card, when one shows.
ds::TourOverlay* shown_tour(QWidget& window) {
  // An overlay may exist without being shown, so finding one is not enough; only a visible one
  // counts. Null means that no tour is on screen at the moment.
  for (auto* overlay : window.findChildren<ds::TourOverlay*>())
    if (overlay->isVisible()) return overlay;
  return nullptr;
}

TEST(VaultRoutes, TheNarrowHomeRunsItsTourOnceAndAgainWhenReplayed) {
  Routes f;
  // A folder of its own gives preferences in which no tour has been seen yet, whatever other tests
  // or earlier runs have stored.
  base::testing::TempDir folder{"orbalen-tour"};
  auto prefs = std::make_shared<svc::PreferencesService>(svc::PreferencesStore::open(folder / "preferences.json"),
                                                         [] { return std::vector<std::string>{}; });
  // The fixture's scope has no preferences, so a new one replaces it, with the same three
  // overrides and the service added. This has to come before make(), which passes on the scope's
  // raw pointer, and the item list has to be bound again because the binding belonged to the old
  // scope.
  f.scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
      app_core::state::override_value(app_core::services::favicon_service_provider,
                                      app_core::testing::unknown_site_icons()),
      app_core::state::override_value(svc::vault_service_provider,
                                      std::static_pointer_cast<svc::VaultService>(f.vault)),
      app_core::state::override_value(svc::preferences_service_provider, prefs),
      app_core::state::override_value(vault_ui::router::navigator_provider,
                                      std::static_pointer_cast<vault_ui::router::Navigator>(f.navigator))});
  svc::bind_item_list(*f.scope);
  f.window.resize(390, 760);
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->narrow_home(), nullptr);
  f.settle();
  // Before the delay has passed there is no tour. The delay runs on virtual timers, so advancing
  // them starts it without any real waiting.
  EXPECT_EQ(shown_tour(f.window), nullptr);
  f.timers.advance(vault_ui::mobile::tour_start_delay);
  f.settle();
  ds::TourOverlay* overlay = shown_tour(f.window);
  ASSERT_NE(overlay, nullptr) << "the first narrow home starts the home tour";
  // Skipping marks it seen: a new home does not show it again.
  auto* skip = overlay->card().findChild<ds::ZelviButton*>("tour_skip");
  ASSERT_NE(skip, nullptr);
  QTest::mouseClick(skip, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(shown_tour(f.window), nullptr);
  EXPECT_TRUE(prefs->tour_home_seen());
  // "Replay feature tour": both flags cleared, then the pending action.
  ASSERT_TRUE(app_core::testing::wait_for(prefs->set_tour_home_seen(false)).has_value());
  ASSERT_TRUE(app_core::testing::wait_for(prefs->set_tour_ai_seen(false)).has_value());
  // The same page is still open, so the replay has to come from the pending action alone, without
  // a new home. It then waits for the same start delay as the first run.
  f.scope->set(svc::pending_quick_action_provider, std::optional<std::string>("tour"));
  f.settle();
  f.timers.advance(vault_ui::mobile::tour_start_delay);
  f.settle();
  EXPECT_NE(shown_tour(f.window), nullptr) << "the replay runs the home tour again";
  // Locals go in reverse order, so the preferences folder is removed before the fixture. Deleting
  // the page here ends it while its folder still exists.
  delete page;
}

TEST(VaultRoutes, TheNarrowSearchTabTakesTheKeyboardFocusWhenChosen) {
  Routes f;
  f.window.resize(390, 760);
  auto* page = dynamic_cast<home::VaultHomePage*>(f.make("home"));
  ASSERT_NE(page, nullptr);
  auto* narrow = dynamic_cast<vault_ui::mobile::NarrowHomePage*>(page->narrow_home());
  ASSERT_NE(narrow, nullptr);
  // Qt reports a focus widget only while one of the application's windows is active, so without
  // this wait the check below could not succeed however well the tab behaved.
  f.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
  narrow->on_tab_changed(vault_ui::mobile::MobileTab::search);
  vault_ui::mobile::SearchTab* tab = nullptr;
  // The search tab and its focus may come some turns after the change, so the tab is looked up
  // afresh on each try. The focus must be on the editor inside the search bar, not merely on the
  // bar.
  const bool focused = app_core::testing::process_events_until([&] {
    tab = dynamic_cast<vault_ui::mobile::SearchTab*>(narrow->search_tab());
    return tab != nullptr && QApplication::focusWidget() == tab->search_bar()->input()->editor();
  });
  EXPECT_TRUE(focused) << "the search field has the focus";
  delete page;
}

TEST(VaultRoutes, OtherRoutesAndAnItemWithoutIdGiveNoPage) {
  Routes f;
  // The settings page belongs to another maker. An item route without an "id" has nothing to show
  // and is refused outright, unlike an unknown id, which gets the page that says "not found".
  EXPECT_EQ(f.make("settings"), nullptr);
  EXPECT_EQ(f.make("item"), nullptr);
}

}  // namespace vault_routes_test

namespace vault_routes_test {

TEST(VaultRoutes, TheGeneratorIsTheLargeTitlePageOnANarrowWindowWithNothingBelowIt) {
  using vault_ui::shell::LayoutMode;
  struct Row {
    const char* name;
    std::optional<LayoutMode> layout;
    bool pushed;
    bool narrow;
  };
  // Only the first row is narrow: it needs the mobile layout and nothing below the page. A push on
  // a narrow window gives the form with the header bar, and so does a call without a layout, which
  // falls back to the wide form.
  const std::vector<Row> rows{
      {"a narrow window's tab", LayoutMode::mobile, false, true},
      {"pushed on a narrow window", LayoutMode::mobile, true, false},
      {"a wide window", LayoutMode::desktop, false, false},
      {"a middle window", LayoutMode::tablet, false, false},
      {"no layout given", std::nullopt, false, false},
  };
  for (const auto& row : rows) {
    Routes f;
    if (row.pushed) f.navigator->push("/generator", std::nullopt);
    // The page is made without a parent and the window is not shown, so the form can depend only
    // on the given layout and the navigator's stack. It is owned here and declared after the
    // fixture, so it is destroyed before the scope and timers it was given.
    std::unique_ptr<QWidget> page(home::make_vault_route_page(
        "generator", {}, {.scope = f.scope.get(), .timers = &f.timers, .layout = row.layout}));
    auto* generator = dynamic_cast<vault_ui::generator::PasswordGeneratorPage*>(page.get());
    ASSERT_NE(generator, nullptr) << row.name;
    // The wide form has the header bar; the narrow one the large title instead.
    EXPECT_EQ(generator->header_bar() == nullptr, row.narrow) << row.name;
  }
}

}  // namespace vault_routes_test
