// The vault home page and the new-item menu offscreen: the detail side's
// content and fades, the new-item dialog and its tiles, the tablet's and
// the narrowed window's pushes, the editor question on a tap, Left in the
// detail pane, the first pending quick action, and screenshots.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/desktop_shortcuts.hpp"
#include "vault_ui/shell/shell_commands.hpp"
#include "vault_ui/vault/home/new_item_type_menu.hpp"
#include "vault_ui/vault/home/vault_home_page.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace vault_home_page_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
namespace home = vault_ui::vault::home;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using svc::Task;
using namespace std::chrono_literals;

// A fixed start for the test clocks, in milliseconds, so that ages and dates come out the same in
// each run.
constexpr std::int64_t now_ms = 1'718'452'800'000;

// A login dated 86'400'000 ms, one day, before the test clock's start. Id and title are the parts
// that differ between items, so tests tell them apart by these.
models::VaultItem item_of(std::string id, std::string title) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = ItemKind::Login;
  item.username = "ann@example.org";
  item.created_at = now_ms - 86'400'000;
  item.updated_at = now_ms - 86'400'000;
  return item;
}

// An in-memory vault whose list the tests replace at will through publish, and which notes the ids
// whose details are asked for.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  // Starts with items a, b and c already listed, so a page made on it has something to select at
  // once.
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {
    std::vector<models::VaultItemPtr> items;
    for (auto [id, title] : {std::pair{"a", "Alpha Bank"}, {"b", "Bookshop"}, {"c", "Cloud Mail"}})
      items.push_back(models::share(item_of(id, title)));
    publish(models::make_item_list(std::move(items)));
  }
  void empty() { publish(models::make_item_list({})); }
  void list_only(models::VaultItem item) { publish(models::make_item_list({models::share(std::move(item))})); }
  // As an unlock does: nothing listed while the vault's list is on its way,
  // then the list at once.
  void start_loading() {
    // The flag is set before the empty list goes out: a listener that reacts to the list and asks
    // still_loading() must hear that more is coming, or it would take the vault for an empty one.
    loading = true;
    publish(models::make_item_list({}));
  }
  // Ids and titles are padded to four digits so that text order equals number order: arrive(500)
  // gives n0000 to n0499, with n0000 first in either order.
  void arrive(int count) {
    std::vector<models::VaultItemPtr> items;
    for (int i = 0; i < count; ++i)
      items.push_back(models::share(item_of(fmt::format("n{:04}", i), fmt::format("Login {:04}", i))));
    // Cleared before the items are published, for the same reason as above: whoever hears of the
    // list must already see loading as finished.
    loading = false;
    publish(models::make_item_list(std::move(items)));
  }
  bool still_loading() const override { return loading; }
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string& id) override {
    // Noted before the base class answers, so a request for an id the vault doesn't hold is
    // recorded too.
    fetched.push_back(id);
    return app_core::testing::MemoryVaultService::fetch_detail(id);
  }
  bool loading = false;
  std::vector<std::string> fetched;
  // Answers at once with no matches, so a search in the list never waits on this fake.
  svc::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    return svc::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
};

// Keeps a stack of locations without building any page. The separate pushed list keeps the history
// of pushes, which pops and go() leave alone.
struct Navigator final : vault_ui::router::Navigator {
  std::vector<std::string> stack{"/"};
  std::vector<std::string> pushed;
  // Replaces the whole stack with one entry, so can_pop() is false afterwards.
  void go(std::string_view location) override { stack.assign(1, std::string(location)); }
  void push(std::string_view location, std::optional<std::string>) override {
    pushed.emplace_back(location);
    stack.emplace_back(location);
  }
  bool can_pop() const override { return stack.size() > 1; }
  // Needs can_pop() to be true first: the root entry must stay, because top_location() reads the
  // last element without checking for an empty stack.
  void pop() override { stack.pop_back(); }
  std::optional<std::string> top_location() const override { return stack.back(); }
};

// Notes the text of plain, action and error toasts in one list, in order. The action itself is
// dropped, so a test can't trigger it from here.
struct Toasts final : vault_ui::utils::ToastPresenter {
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back(message); }
  std::vector<std::string> shown;
};

// Holds its text in memory, so the tests neither read nor change the desktop's clipboard. It
// starts out empty.
struct Clipboard final : vault_ui::vault::PlainClipboard {
  void set_text(const QString& value) override { text_ = value; }
  QString text() const override { return text_; }
  QString text_;
};

// A detail panel and an editor that say what they show.
QLabel* label(const QString& text, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  shown->setAlignment(Qt::AlignCenter);
  return shown;
}

// Made first, so the application exists before any widget member.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Home : WidgetApp {
  // `ahead`: the page's wide layout is built and drawn before it is placed,
  // as the program does while the unlock page waits; `before_placed` runs
  // before the page is placed.
  explicit Home(QSize size = {1000, 640}, ds::Brightness brightness = ds::Brightness::light, bool ahead = false,
                const std::function<void(Home&)>& before_placed = {}) {
    // Installed before the page exists, so the page's widgets are made in the right theme.
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(size);
    svc::bind_item_list(*scope);
    home::VaultHomeParts parts{*scope, timers, &toasts, &AppLocalizations::en()};
    // Called by the page for each pane it builds. A call without an item is noted as an empty id,
    // so details shows the order of panes including those for nothing.
    parts.detail = [this](models::VaultItemPtr item, home::OnEditItem on_edit, QWidget* parent) {
      details.push_back(item ? item->id : "");
      const std::string id = item ? item->id : "";
      // Kept in a member as well, so that a test can check an edit action was handed over. The id
      // is copied, so the action doesn't depend on the item staying alive.
      edit = [on_edit, id] { on_edit(id); };
      // Its Edit button replaces the pane while the click is still running.
      auto* widget = new QPushButton(item ? QString::fromStdString(item->title) : QString("none"), parent);
      widget->setFlat(true);
      // The connection takes its own copy of the function, so a later pane that overwrites the
      // member doesn't change what this button does.
      QObject::connect(widget, &QPushButton::clicked, widget, edit);
      widget->setObjectName("detail_stand_in");
      return home::DetailPane{widget, {}};
    };
    parts.editor = [this](const home::EditorTarget& target, QWidget* parent) {
      editors.push_back(target);
      auto* widget = label(target.kind ? "new item" : "editing", parent);
      widget->setObjectName("editor_stand_in");
      // The second part is the question the page asks before leaving the editor. It answers at
      // once with may_leave and counts the asking, so a test can play both "leave" and "stay".
      return home::EditorPane{widget, [this] {
                                ++exit_questions;
                                return Task<bool>::ready(may_leave);
                              }};
    };
    parts.clipboard = clipboard;
    if (ahead) {
      // Held under the window on screen while it waits, then placed in a
      // shell of its own, as the program's root view does.
      window.show();
      page = new home::VaultHomePage(std::move(parts));
      // The size differs from the window's own on purpose of this path: a layout prepared at 940
      // by 600 must still fit when the page is later placed at another size.
      page->prepare(window, {940, 600});
      // Remembered so that a test can check the placed page shows this very list and not a second
      // one.
      prepared_list = page->list_panel();
      if (before_placed) before_placed(*this);
      auto* shell = new QWidget(&window);
      shell->resize(window.size());
      // Giving a widget a new parent hides it in Qt, so the page has to be shown again explicitly;
      // it appears on screen once the shell is shown too.
      page->setParent(shell);
      page->show();
      shell->show();
    } else {
      if (before_placed) before_placed(*this);
      page = new home::VaultHomePage(std::move(parts), &window);
    }
    // No layout manages the page in this window, so it has to be given the window's size by hand,
    // here and in resize() below.
    page->resize(window.size());
    window.show();
    settle();
  }
  void settle() {
    // Handling one round of events can queue work for the next, such as a list change that selects
    // an item, which then builds a pane. Several rounds let such chains run out.
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // Writes the selection straight into the shared state, without going through a tap in the list,
  // so the page's question about an open editor is not involved.
  void set_selected(std::optional<std::string> id) {
    scope->set(svc::selected_item_id_provider, std::move(id));
    settle();
  }
  // Lets both new sizes be set before any events run, so the page settles once on its final size.
  void resize(QSize size) {
    window.resize(size);
    page->resize(size);
    settle();
  }
  QWidget* dialog_card() const { return home::open_new_item_dialog_card(window); }

  // Members are built in the order written. The clock comes first because the timers and the vault
  // are both made from it, and the scope comes after the fakes it is given.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  std::shared_ptr<Navigator> navigator = std::make_shared<Navigator>();
  std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();
  // The providers set here replace the site icons, the vault and the navigator, so the page works
  // against the fakes through the same state it would otherwise use.
  std::unique_ptr<app_core::state::Scope> scope =
      std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
          app_core::state::override_value(app_core::services::favicon_service_provider,
                                          app_core::testing::unknown_site_icons()),
          app_core::state::override_value(svc::vault_service_provider,
                                          std::static_pointer_cast<svc::VaultService>(vault)),
          app_core::state::override_value(vault_ui::router::navigator_provider,
                                          std::static_pointer_cast<vault_ui::router::Navigator>(navigator))});
  // Declared after the scope and so destroyed before it: the page, a child of this window, is gone
  // before the state it was built on.
  QWidget window;
  Toasts toasts;
  // Owned by the window, not by this pointer. A test that deletes the page itself must set this to
  // null.
  home::VaultHomePage* page = nullptr;
  vault_ui::vault::list::ItemListPanel* prepared_list = nullptr;
  std::vector<std::string> details;
  std::vector<home::EditorTarget> editors;
  std::function<void()> edit;
  int exit_questions = 0;
  bool may_leave = true;
};

TEST(VaultHomePage, TheDetailSideFollowsThePrecedenceAndFadesOnlyBetweenKinds) {
  Home h;
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::detail) << "the list selects its first item";
  // Building the page may already have faded, so the test counts from here on and not from zero.
  const int start = h.page->fades();
  h.set_selected("b");
  EXPECT_EQ(h.page->detail_widget()->objectName(), "detail_stand_in");
  EXPECT_EQ(h.details.back(), "b");
  EXPECT_EQ(h.page->fades(), start) << "one item's detail replacing another's does not fade";
  ASSERT_TRUE(h.edit);
  // A real click, so that the editor replaces the button while the button's own click handler is
  // still on the stack.
  QTest::mouseClick(h.page->detail_widget(), Qt::LeftButton);
  h.settle();
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::item_editor);
  EXPECT_EQ(h.scope->read(svc::editing_item_id_provider), "b");
  EXPECT_EQ(h.page->fades(), start + 1);
  // The edited item's id is still set at this point, so both states are present and the new-item
  // editor has to win over the item editor.
  h.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>(ItemKind::Wifi));
  h.settle();
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::new_item_editor);
  EXPECT_EQ(h.page->fades(), start + 1) << "both editors share the key";
  // The target holds a kind and no id for a new item, even though "b" is still the item being
  // edited.
  EXPECT_EQ(h.editors.back(), (home::EditorTarget{ItemKind::Wifi, std::nullopt}));
  h.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>());
  h.scope->set(svc::editing_item_id_provider, std::optional<std::string>());
  // Both states are cleared before any events run, so going from the editor back to the detail
  // counts as one fade.
  h.settle();
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::detail);
  EXPECT_EQ(h.page->fades(), start + 2);
  // The list is emptied before the selection is cleared; with items still in it the list could
  // select its first one again.
  h.vault->empty();
  h.set_selected(std::nullopt);
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::empty);
  EXPECT_EQ(h.page->detail_widget()->objectName(), "no_selection_pane");
  EXPECT_EQ(h.page->fades(), start + 3);
}

// Three taps with an editor open on "a": on "a" itself, on "b" with the question refused, and on
// "b" with it granted. The count of questions shows which taps asked.
TEST(VaultHomePage, ATapAsksTheEditorOnlyForAnotherItem) {
  Home h;
  h.set_selected("a");
  h.scope->set(svc::editing_item_id_provider, std::optional<std::string>("a"));
  h.settle();
  h.page->on_list_select(h.vault->get("a"));
  h.settle();
  EXPECT_EQ(h.exit_questions, 0);
  EXPECT_EQ(h.scope->read(svc::editing_item_id_provider), "a");

  h.may_leave = false;  // "Save your changes?" cancelled
  // The selection is already "b" when the tap is reported, while the editor still holds "a". The
  // question must therefore depend on the edited item, not on the selected one.
  h.set_selected("b");
  h.page->on_list_select(h.vault->get("b"));
  h.settle();
  EXPECT_EQ(h.exit_questions, 1);
  EXPECT_EQ(h.scope->read(svc::editing_item_id_provider), "a");
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::item_editor);

  h.may_leave = true;
  h.page->on_list_select(h.vault->get("b"));
  h.settle();
  EXPECT_EQ(h.exit_questions, 2);
  // Leaving was granted, so the editor's id is cleared and the pane falls back to the detail of
  // the selected item.
  EXPECT_EQ(h.scope->read(svc::editing_item_id_provider), std::nullopt);
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::detail);
}

TEST(VaultHomePage, TheNewItemDialogOpensTheChosenKindInThePane) {
  Home h;
  h.page->open_new_item_menu();
  h.settle();
  QWidget* card = h.dialog_card();
  ASSERT_NE(card, nullptr);
  EXPECT_LE(card->width(), 380);
  EXPECT_EQ(home::menu_dialog_radius, 14);
  EXPECT_EQ(card->findChild<QAbstractButton*>("new_item_scan_chip"), nullptr) << "no scanner here";
  auto tiles = card->findChildren<home::NewItemTile*>();
  // The later tests pick tiles by their place in this list, so a tile added or moved changes what
  // those clicks mean.
  ASSERT_EQ(tiles.size(), 20);
  EXPECT_EQ(tiles[0]->height(), 56);
  ASSERT_TRUE(ds::testing::grab_to_png(h.window, "new_item_dialog_light"));
  QTest::mouseClick(tiles[3], Qt::LeftButton);  // credit card
  h.settle();
  // Choosing a kind must both close the dialog and open the editor; at 1000 wide the editor
  // belongs in the pane, so no route is needed.
  EXPECT_EQ(h.dialog_card(), nullptr);
  EXPECT_EQ(h.scope->read(svc::creating_new_item_kind_provider), ItemKind::CreditCard);
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::new_item_editor);
}

// The new-item flow can outlive the page (a question still open when the
// window's page is replaced): its host then says so, and its menu answers
// none instead of opening over a page that is gone.
TEST(VaultHomePage, TheNewItemHostOfAPageThatIsGoneOpensNoMenu) {
  Home h;
  // Held by the test past the page's deletion, as an unfinished new-item flow would hold it.
  const auto host = h.page->new_item_host();
  h.clipboard->set_text("ann@example.org");
  EXPECT_TRUE(host->mounted());
  EXPECT_EQ(host->clipboard_text(), "ann@example.org");
  // Deleting a child takes it out of its parent's list, so the window will not delete it a second
  // time.
  delete h.page;
  h.page = nullptr;
  EXPECT_FALSE(host->mounted());
  const auto menu = app_core::testing::wait_for(host->show_menu(false, false));
  // The two outer layers must hold values before the inner one can be read: the task has to finish
  // and give a result, and that result is then "nothing chosen".
  ASSERT_TRUE(menu.has_value());
  ASSERT_TRUE(menu->has_value());
  EXPECT_EQ(**menu, std::nullopt);
  EXPECT_EQ(h.dialog_card(), nullptr);
}

TEST(VaultHomePage, SmartPasteWithAnEmptyClipboardOnlyToasts) {
  Home h;
  h.page->open_new_item_menu();
  h.settle();
  auto tiles = h.dialog_card()->findChildren<home::NewItemTile*>();
  // The last tile is smart paste. With nothing to read it says so in one toast and must not open
  // an editor.
  QTest::mouseClick(tiles.back(), Qt::LeftButton);
  h.settle();
  EXPECT_EQ(h.toasts.shown, (std::vector<std::string>{"There's no text on the clipboard"}));
  EXPECT_EQ(h.scope->read(svc::creating_new_item_kind_provider), std::nullopt);
}

TEST(VaultHomePage, ATabletWindowPushesTheNewItemRoute) {
  Home h({860, 640});
  EXPECT_EQ(h.page->mode(), vault_ui::shell::LayoutMode::tablet);
  h.page->open_new_item_menu();
  h.settle();
  auto tiles = h.dialog_card()->findChildren<home::NewItemTile*>();
  QTest::mouseClick(tiles[2], Qt::LeftButton);
  h.settle();
  // At 860 wide the tablet mode has no pane for an editor, so the kind travels in the route, and
  // the shared state that would open one in the pane stays unset.
  EXPECT_EQ(h.navigator->pushed, (std::vector<std::string>{"/item/new/secureNote"}));
  EXPECT_EQ(h.scope->read(svc::creating_new_item_kind_provider), std::nullopt);
}

TEST(VaultHomePage, ANarrowWindowShowsTheMenuInASheet) {
  Home h({420, 640});
  h.page->open_new_item_menu();
  h.settle();
  EXPECT_EQ(h.dialog_card(), nullptr);
  auto sheets = vault_ui::mobile::open_sheet_routes(h.window);
  ASSERT_EQ(sheets.size(), 1u);
  // Searched for inside the sheet, which holds the same grid of 20 tiles that the dialog has in a
  // wide window.
  auto tiles = sheets.front()->findChildren<home::NewItemTile*>();
  ASSERT_EQ(tiles.size(), 20);
  QTest::mouseClick(tiles[0], Qt::LeftButton);
  h.settle();
  EXPECT_EQ(h.navigator->pushed, (std::vector<std::string>{"/item/new/login"}));
}

TEST(VaultHomeLook, TheNarrowNewItemSheetInLightAndDark) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Home h({420, 760}, brightness);
    h.page->open_new_item_menu();
    h.settle();
    // The page's timers run on virtual time, so the test moves it on before taking the picture,
    // where real waiting would change nothing.
    h.timers.advance(600ms);
    h.settle();
    ASSERT_EQ(vault_ui::mobile::open_sheet_routes(h.window).size(), 1u);
    const bool light = brightness == ds::Brightness::light;
    ASSERT_TRUE(
        ds::testing::grab_to_png(h.window, light ? "narrow_new_item_sheet_light" : "narrow_new_item_sheet_dark"));
  }
}

TEST(VaultHomePage, RevealAllReachesTheDetailPane) {
  Home h;
  auto* scope = ds::SecureRevealScope::nearest(h.page->detail_widget());
  ASSERT_NE(scope, nullptr);
  EXPECT_FALSE(scope->revealed());
  h.scope->set(vault_ui::shell::reveal_secrets_provider, true);
  // No events run between setting the state and this check, so the reveal must reach the pane at
  // once, within the set call.
  EXPECT_TRUE(scope->revealed());
}

TEST(VaultHomePage, ANarrowedWindowPushesTheOpenItemsPageAndShowsTheNarrowHome) {
  Home h;
  h.set_selected("c");
  h.resize({420, 640});
  EXPECT_EQ(h.page->mode(), vault_ui::shell::LayoutMode::mobile);
  // Narrowing leaves no room for the detail beside the list, so the open item becomes a pushed
  // page over the narrow home. It is pushed once, at the change of mode.
  EXPECT_EQ(h.navigator->pushed, (std::vector<std::string>{"/item/c"}));
  ASSERT_NE(h.page->narrow_home(), nullptr);
  EXPECT_TRUE(h.page->narrow_home()->isVisible());
  h.resize({430, 640});  // still narrow: nothing more
  EXPECT_EQ(h.navigator->pushed.size(), 1u);
}

// The route makes the page before the shell places it, so its first
// arrangement is for a window of its own; each later mode change must
// build or bring back the arrangement of the new mode.
TEST(VaultHomePage, EveryModeChangeShowsTheArrangementOfTheNewMode) {
  ds::testing::ensure_widget_application();
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  auto vault = std::make_shared<FakeVault>(clock);
  // Built by hand instead of through Home, because the test needs to decide itself when the page
  // is made, placed and shown.
  app_core::state::Scope scope({app_core::state::override_value(app_core::services::favicon_service_provider,
                                                                app_core::testing::unknown_site_icons()),
                                app_core::state::override_value(svc::vault_service_provider,
                                                                std::static_pointer_cast<svc::VaultService>(vault))});
  svc::bind_item_list(scope);
  auto settle = [] {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  };
  // isVisible() is true just when all parents are shown too, so this checks what is really on
  // screen. A narrow home may exist, but it must be hidden.
  auto wide_shown = [](home::VaultHomePage* page) {
    return page->list_panel() != nullptr && page->list_panel()->isVisible() && page->detail_host()->isVisible() &&
           (page->narrow_home() == nullptr || !page->narrow_home()->isVisible());
  };
  // The mirror of the check above: a list panel may be kept from an earlier wide spell as long as
  // it is hidden.
  auto narrow_shown = [](home::VaultHomePage* page) {
    return page->narrow_home() != nullptr && page->narrow_home()->isVisible() &&
           (page->list_panel() == nullptr || !page->list_panel()->isVisible());
  };
  struct Case {
    const char* name;
    bool window_shown_first;
    bool through_a_shell;  // put in a container first, as the app's shell does
  };
  for (const Case& c :
       {Case{"placed into a hidden window", false, false}, Case{"placed into a shown window", true, false},
        Case{"placed into a shell, then the shell into a shown window", true, true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh window and page, while the scope and the vault are shared between the
    // cases.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1100, 700);
    if (c.window_shown_first) window.show();
    // Made without a parent, so until it is placed the page counts as a window of its own and
    // takes its first mode from its own size.
    auto* page = new home::VaultHomePage({scope, timers, nullptr, &AppLocalizations::en()});
    if (c.through_a_shell) {
      auto* shell = new QWidget;
      (new QVBoxLayout(shell))->addWidget(page);
      // Events run while the shell is still outside the window, so the page has the chance to
      // settle on a wrong arrangement before it gets its real place.
      settle();
      layout->addWidget(shell);
    } else {
      layout->addWidget(page);
    }
    window.show();
    settle();
    EXPECT_EQ(page->mode(), vault_ui::shell::LayoutMode::desktop);
    ASSERT_TRUE(wide_shown(page));
    EXPECT_EQ(page->narrow_home(), nullptr) << "no narrow home is built for a window that was never narrow";
    // Kept for the comparison after the narrow spell, where an equal pointer proves the panel was
    // hidden and not rebuilt.
    vault_ui::vault::list::ItemListPanel* list = page->list_panel();

    window.resize(420, 700);
    settle();
    EXPECT_EQ(page->mode(), vault_ui::shell::LayoutMode::mobile);
    EXPECT_TRUE(narrow_shown(page));

    window.resize(1100, 700);
    settle();
    EXPECT_TRUE(wide_shown(page));
    EXPECT_EQ(page->list_panel(), list) << "the list is kept across the narrow spell";
    // The selection changes after the return to wide, so this shows that the pane brought back
    // still follows the state and is not a leftover picture.
    scope.set(svc::selected_item_id_provider, std::optional<std::string>("b"));
    settle();
    EXPECT_EQ(page->detail_content(), home::DetailContent::detail);

    window.resize(1100, 420);  // low: narrow whatever the width
    settle();
    EXPECT_TRUE(narrow_shown(page));
    // Cleared because the next case starts on the same scope and would otherwise inherit "b".
    scope.set(svc::selected_item_id_provider, std::optional<std::string>());
    settle();
  }
}

TEST(VaultHomePage, AnEditorKeepsGoingFullScreenOnANarrowWindow) {
  Home h;
  h.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>(ItemKind::Login));
  h.settle();
  // The pointer stands for whatever was typed into the editor: if the page built a new one on the
  // way to narrow or back, unsaved input would be lost.
  QWidget* editor = h.page->editor_widget();
  ASSERT_NE(editor, nullptr);
  h.resize({420, 640});
  EXPECT_EQ(h.page->editor_widget(), editor) << "the same editor, moved";
  EXPECT_TRUE(editor->isVisible());
  h.resize({1000, 640});
  EXPECT_EQ(h.page->editor_widget(), editor);
  // The editor factory ran once over both mode changes, which also rules out a second editor made
  // and thrown away.
  EXPECT_EQ(h.editors.size(), 1u);
}

TEST(VaultHomePage, LeftInTheDetailPaneMovesFocusToTheListUnlessTyping) {
  Home h;
  h.set_selected("a");
  // Qt gives keyboard focus to widgets in the active window, so the window is activated before the
  // focus is set.
  h.window.activateWindow();
  QWidget* detail = h.page->detail_host();
  detail->setFocus();
  h.settle();
  // Without this the last check could pass by accident, with the focus on the list from the start.
  ASSERT_EQ(QApplication::focusWidget(), detail);
  QTest::keyClick(detail, Qt::Key_Left);
  h.settle();
  EXPECT_EQ(QApplication::focusWidget(), h.page->list_panel()->list_view());
}

TEST(VaultHomePage, APendingQuickActionIsTakenAfterTheFirstFrame) {
  ds::testing::ensure_widget_application();
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  auto vault = std::make_shared<FakeVault>(clock);
  app_core::state::Scope scope({app_core::state::override_value(app_core::services::favicon_service_provider,
                                                                app_core::testing::unknown_site_icons()),
                                app_core::state::override_value(svc::vault_service_provider,
                                                                std::static_pointer_cast<svc::VaultService>(vault))});
  // Set before the page exists, as when an action starts the program: the page has to find it by
  // itself and can't wait for a change.
  scope.set(svc::pending_quick_action_provider, std::optional<std::string>("item:b"));
  QWidget window;
  window.resize(1000, 640);
  auto* page = new home::VaultHomePage({scope, timers, nullptr, &AppLocalizations::en()}, &window);
  page->resize(window.size());
  window.show();
  // Waits for the result instead of a fixed number of event rounds, because the action is taken
  // after the first frame and when that comes is not known here.
  EXPECT_TRUE(
      app_core::testing::process_events_until([&] { return scope.read(svc::selected_item_id_provider).has_value(); }));
  EXPECT_EQ(scope.read(svc::selected_item_id_provider), "b");
  // Taken means removed as well, so the same action can't run a second time when the page is built
  // again.
  EXPECT_EQ(scope.read(svc::pending_quick_action_provider), std::nullopt);
}

// Notes every widget of a name that is shown.
class ShowWatch final : public QObject {
 public:
  // A filter on the application sees the events of the widgets in its thread, including those
  // created after it was installed. Looking at the widgets at the end would miss a card that was
  // shown briefly and then replaced.
  explicit ShowWatch(QString name) : name_(std::move(name)) { qApp->installEventFilter(this); }
  ~ShowWatch() override { qApp->removeEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->objectName() == name_) ++shown;
    // Returning false lets the event go on to its widget, so watching doesn't change what is
    // shown.
    return false;
  }

 private:
  QString name_;
};

// There can be several widgets of one name, such as a hidden one kept beside the current one, so
// it looks through them all for one on screen and gives null if there is none.
QWidget* visible_child(const QWidget& root, const char* name) {
  for (auto* widget : root.findChildren<QWidget*>(QString::fromLatin1(name)))
    if (widget->isVisible()) return widget;
  return nullptr;
}

// The first-run card is for a vault with nothing to pick: a list that
// arrives with items (an unlock, a vault switched to) selects its first one
// after the frame, and until then the pane waits blank, never showing the
// card. An empty vault still shows it.
TEST(VaultHomePage, ItemsArrivingWithNothingSelectedYetNeverShowTheFirstRunCard) {
  Home h({1000, 640});
  h.vault->start_loading();
  h.settle();
  // With nothing listed the selection is gone, which is the state in which the first-run card
  // could wrongly appear.
  ASSERT_EQ(h.scope->read(svc::selected_item_id_provider), std::nullopt);
  // The watchers start after the loading state has settled, so shows from the setup are not
  // counted.
  ShowWatch card("get_started_card");
  ShowWatch hint("no_selection_pane");
  h.vault->arrive(500);
  // Checked straight after the list arrives and before events run, the moment when there are items
  // but none is selected yet.
  EXPECT_EQ(visible_child(h.window, "get_started_card"), nullptr) << "before the frame";
  h.settle();
  EXPECT_EQ(h.scope->read(svc::selected_item_id_provider), std::optional<std::string>("n0000"));
  EXPECT_EQ(card.shown, 0);
  EXPECT_EQ(hint.shown, 0);
  ASSERT_FALSE(h.details.empty());
  EXPECT_EQ(h.details.back(), "n0000");
  h.timers.advance(400ms);
  ASSERT_TRUE(ds::testing::grab_to_png(h.window, "vault_home_first_rows"));

  // The list is empty again but this time not loading, and that difference is what lets the card
  // appear.
  h.vault->empty();
  h.settle();
  EXPECT_EQ(h.scope->read(svc::selected_item_id_provider), std::nullopt);
  EXPECT_NE(visible_child(h.window, "get_started_card"), nullptr) << "an empty vault";
  h.timers.advance(400ms);
  ASSERT_TRUE(ds::testing::grab_to_png(h.window, "vault_home_empty_vault_card"));
}

// The wide layout built ahead, under the window but before the page has its
// place, is the one the placed page shows, in the window's theme and with
// the same content as one built when placed: the list of what arrived
// meanwhile, its first item selected and in the pane. While held, nothing
// is arranged.
TEST(VaultHomePage, AWideLayoutBuiltAheadIsTheOneShownWithTheSameContent) {
  // The empty loading list and the 40 items follow each other with no events between, so the page
  // sees them as one quick arrival.
  const auto arrive = [](Home& h) {
    h.vault->start_loading();
    h.vault->arrive(40);
    h.settle();
  };
  // This page is built after the items arrived and serves as the model; the one below is built
  // before they arrive and has to catch up.
  Home placed({1000, 640}, ds::Brightness::dark, false, arrive);
  Home ahead({1000, 640}, ds::Brightness::dark, true, [&](Home& h) {
    // A failed assertion here leaves just this callback. The comparison of the two list pointers
    // further down would then still run.
    ASSERT_NE(h.prepared_list, nullptr) << "built before it was placed";
    arrive(h);
    EXPECT_EQ(h.page->detail_widget(), nullptr) << "the pane waits for the page's place";
    // Drawn while hidden, no part of it may count as on screen: a part that
    // did would take the shows and fades meant for a page in a window.
    for (const QWidget* part : h.page->findChildren<QWidget*>())
      EXPECT_FALSE(part->isVisible()) << part->objectName().toStdString() << " counts as shown while held";
  });
  // Both pages get the same virtual time, so any fade has gone equally far in each and can't cause
  // a difference in the pictures.
  for (Home* h : {&placed, &ahead}) {
    h->timers.advance(400ms);
    h->settle();
  }
  EXPECT_EQ(ahead.page->list_panel(), ahead.prepared_list) << "not built again when placed";
  EXPECT_TRUE(ahead.page->list_panel()->isVisible());
  EXPECT_TRUE(ahead.page->detail_host()->isVisible());
  EXPECT_EQ(ahead.scope->read(svc::selected_item_id_provider), std::optional<std::string>("n0000"));
  EXPECT_EQ(placed.scope->read(svc::selected_item_id_provider), std::optional<std::string>("n0000"));
  ASSERT_FALSE(ahead.details.empty());
  ASSERT_FALSE(placed.details.empty());
  EXPECT_EQ(ahead.details.back(), placed.details.back());
  EXPECT_EQ(ahead.page->detail_content(), placed.page->detail_content());
  // Which window last took the keyboard is the test's, not the page's.
  for (Home* h : {&placed, &ahead})
    if (QWidget* focus = h->window.focusWidget()) focus->clearFocus();
  // Compares the pixels of the pages alone, not of their windows, since one page sits directly in
  // its window and the other in a shell.
  EXPECT_EQ(ahead.page->grab().toImage(), placed.page->grab().toImage()) << "drawn alike, in the window's theme";
}

// A create lists the new item at once under a stand-in id, before the
// store gives it its own: with the editor open on the new item, the list
// selects nothing of its own, so no detail is asked for under that id; the
// saved item is selected by its real id. An editor left unsaved gives the
// list its first item back.
TEST(VaultHomePage, ANewItemBeingCreatedIsNotSelectedBeforeItHasItsId) {
  Home h;
  h.vault->empty();
  h.set_selected(std::nullopt);
  // Forgets what building the page fetched, so the check below can name the exact list of
  // requests.
  h.vault->fetched.clear();
  h.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>(ItemKind::Login));
  h.settle();
  h.vault->create(models::share(item_of("draft-1", "New Login")));
  h.settle();
  EXPECT_EQ(h.scope->read(svc::selected_item_id_provider), std::nullopt);
  EXPECT_EQ(h.page->detail_content(), home::DetailContent::new_item_editor);
  h.vault->list_only(item_of("stored-1", "New Login"));
  h.settle();
  // The real id is selected before the editor is closed. In the other order the list would be free
  // to make a choice of its own in between.
  h.scope->set(svc::selected_item_id_provider, std::optional<std::string>("stored-1"));
  h.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>());
  h.settle();
  // One request in all: none for "draft-1", and none repeated for "stored-1" when the editor
  // closed.
  EXPECT_EQ(h.vault->fetched, std::vector<std::string>{"stored-1"});

  // The second half is an editor that is opened and left unsaved: nothing is selected while it is
  // open, and closing it gives the selection back to the list.
  h.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>(ItemKind::Login));
  h.set_selected(std::nullopt);
  EXPECT_EQ(h.scope->read(svc::selected_item_id_provider), std::nullopt);
  h.scope->set(svc::creating_new_item_kind_provider, std::optional<ItemKind>());
  h.settle();
  EXPECT_EQ(h.scope->read(svc::selected_item_id_provider), std::optional<std::string>("stored-1"));
}

// Visible labels anywhere in the window reading this text.
int visible_labels(const QWidget& root, const QString& text) {
  int found = 0;
  for (const auto* shown : root.findChildren<QLabel*>())
    if (shown->isVisible() && shown->text() == text) ++found;
  return found;
}

// An empty vault with the first-run card dismissed: the list says the vault
// is empty, and the pane beside it says nothing of picking an item.
TEST(VaultHomePage, AnEmptyVaultShowsOnlyTheEmptyVaultState) {
  Home h({1000, 640});
  // Dismissed before the vault is emptied, so the card has no moment in which it could be shown.
  h.scope->set(svc::get_started_dismissed_provider, true);
  h.vault->empty();
  h.set_selected(std::nullopt);
  h.timers.advance(400ms);
  h.settle();
  const auto& table = AppLocalizations::en();
  ASSERT_NE(h.page->list_panel(), nullptr);
  const auto& listed = h.page->list_panel()->empty_content();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->title, table.empty_vault_title());
  // The state shown in the list is enough; a "nothing selected" text next to it would ask for a
  // choice that can't be made.
  EXPECT_EQ(visible_labels(h.window, QString::fromUtf8(table.no_selection_title())), 0);
  ASSERT_TRUE(ds::testing::grab_to_png(h.window, "vault_home_empty_vault_dismissed_card"));
}

TEST(VaultHomeLook, ListAndDetailInLightAndDark) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Home h({1000, 640}, brightness);
    h.set_selected("a");
    // Virtual time is moved on before the picture, so it doesn't catch the pane partway through a
    // fade.
    h.timers.advance(400ms);
    const bool light = brightness == ds::Brightness::light;
    ASSERT_TRUE(ds::testing::grab_to_png(h.window, light ? "vault_home_light" : "vault_home_dark"));
    h.page->open_new_item_menu();
    h.settle();
    ASSERT_TRUE(ds::testing::grab_to_png(h.window, light ? "new_item_dialog_light" : "new_item_dialog_dark"));
  }
}

// Shows the menu by itself, without a page, and counts what it reports. Kind and smart-paste
// callbacks are replaced by counters; the scan callback stays as the test passed it, since its
// presence decides whether the chip is shown.
struct Menu : WidgetApp {
  explicit Menu(home::NewItemTypeMenuParts parts) {
    ds::install_theme(window, ds::ZelviTheme::light());
    // Tests that don't care about the language leave the table unset and get English; the Chinese
    // test passes its own.
    if (!parts.table) parts.table = &AppLocalizations::en();
    parts.on_kind_selected = [this](ItemKind kind) { kinds.push_back(kind); };
    parts.on_smart_paste = [this] { ++pastes; };
    menu = new home::NewItemTypeMenu(std::move(parts), &window);
    // 380 is the width limit the dialog is held to above, and 900 leaves plenty of height for the
    // grid.
    window.resize(380, 900);
    menu->resize(window.size());
    window.show();
    QApplication::processEvents();
  }
  QWidget window;
  home::NewItemTypeMenu* menu = nullptr;
  std::vector<ItemKind> kinds;
  int pastes = 0;
  int scans = 0;
};

TEST(NewItemTypeMenuView, TheChipShowsOnlyWithAScanCallbackAndOnlyItTaps) {
  Menu without({});
  EXPECT_EQ(without.menu->scan_chip(), nullptr);
  int scans = 0;
  home::NewItemTypeMenuParts parts;
  parts.on_scan_label = [&scans] { ++scans; };
  Menu with(parts);
  ASSERT_NE(with.menu->scan_chip(), nullptr);
  EXPECT_EQ(with.menu->scan_chip()->accessibleName(), "Scan a label");
  // The title sits with the chip in the header, so this click shows that the chip alone reacts and
  // not the whole header.
  QTest::mouseClick(with.menu->title(), Qt::LeftButton);
  EXPECT_EQ(scans, 0);
  QTest::mouseClick(with.menu->scan_chip(), Qt::LeftButton);
  EXPECT_EQ(scans, 1);
  QTest::mouseClick(with.menu->tiles().back(), Qt::LeftButton);
  EXPECT_EQ(with.pastes, 1);
  // The thirteenth tile, counted from zero, is the Wi-Fi one. Its reported kind and its spoken
  // name are checked together so that the two can't drift apart.
  QTest::mouseClick(with.menu->tiles()[12], Qt::LeftButton);
  EXPECT_EQ(with.kinds, (std::vector<ItemKind>{ItemKind::Wifi}));
  EXPECT_EQ(with.menu->tiles()[12]->accessibleName(), "Wi-Fi router");
}

TEST(NewItemTypeMenuView, CellsAre56HighAtNormalTextAnd73AtOneAndAHalf) {
  Menu normal({});
  EXPECT_EQ(normal.menu->tiles().front()->height(), 56);
  home::NewItemTypeMenuParts large;
  large.text_scale = 1.5;
  Menu big(large);
  // One and a half times 56 would be 84, but the cell grows by just 17 to 73, so a part of its
  // height stays fixed while the text grows.
  EXPECT_EQ(big.menu->tiles().front()->height(), 73);
}

TEST(NewItemTypeMenuView, TheSheetFormScrollsOnlyWhenShorterThanItsGrid) {
  home::NewItemTypeMenuParts parts;
  parts.in_sheet = true;
  parts.text_scale = 1.5;
  Menu sheet(parts);
  ASSERT_NE(sheet.menu->grid_scroll(), nullptr);
  sheet.menu->resize(380, 900);
  QApplication::processEvents();
  // Measured and not assumed, because the header's height depends on the font. Adding it to the
  // heights below means they describe the room for the grid alone.
  const int header = sheet.menu->grid_scroll()->geometry().top();
  // At this text scale the grid needs exactly 786 pixels: with 786 it fits and must not scroll,
  // with 785 it is one short and must. Testing both sides catches a limit that is off by one.
  sheet.menu->resize(380, header + 786);
  QApplication::processEvents();
  EXPECT_FALSE(sheet.menu->grid_scrolls());
  sheet.menu->resize(380, header + 785);
  QApplication::processEvents();
  EXPECT_TRUE(sheet.menu->grid_scrolls());
}

TEST(NewItemTypeMenuView, ChineseTexts) {
  home::NewItemTypeMenuParts parts;
  parts.table = &AppLocalizations::zh();
  // An empty function still counts as a callback being set, which is all it takes for the chip to
  // exist.
  parts.on_scan_label = [] {};
  Menu zh(parts);
  // title() gives a plain widget, so it has to be cast to a label before its text can be read;
  // this holds as long as the title is made as a QLabel.
  EXPECT_EQ(static_cast<QLabel*>(zh.menu->title())->text(), "创建新条目");
  EXPECT_EQ(zh.menu->scan_chip()->text(), "拍照识别");
  EXPECT_EQ(zh.menu->tiles().back()->text(), "智能粘贴");
  EXPECT_EQ(zh.menu->tiles().front()->text(), "登录信息");
}

}  // namespace vault_home_page_test
