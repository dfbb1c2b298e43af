#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "base/log.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/testing/visibility_log.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/shell/desktop_shortcuts.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/list/list_extras.hpp"

namespace item_list_panel_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
namespace list = vault_ui::vault::list;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using models::VaultItem;
using vault_ui::shell::SidebarSection;
using vault_ui::shell::SidebarSelection;
using namespace std::chrono_literals;

constexpr std::int64_t now_ms = 1'718'452'800'000;  // 2024-06-15 12:00 UTC

VaultItem item_of(std::string id, std::string title, ItemKind kind = ItemKind::Login) {
  VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = kind;
  item.created_at = now_ms - 86'400'000;
  item.updated_at = now_ms - 86'400'000;
  return item;
}

// A vault whose deep search answers when the test says so.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  FakeVault(const base::Clock& clock, std::vector<VaultItem> items) : app_core::testing::MemoryVaultService(clock) {
    replace(std::move(items));
  }
  void replace(std::vector<VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
  svc::Task<std::set<std::string>> search_deep_ids(const std::string& query) override {
    searches.push_back(query);
    pending.emplace_back();
    return pending.back().future();
  }
  void answer(std::size_t which, std::set<std::string> ids) { pending.at(which).complete(std::move(ids)); }
  bool still_loading() const override { return loading; }
  // Publishes the list the store's first load brings.
  void arrive(std::vector<VaultItem> items) {
    loading = false;
    replace(std::move(items));
  }
  void permanently_delete(const std::string& id) override {
    deleted.push_back(id);
    app_core::testing::MemoryVaultService::permanently_delete(id);
  }

  std::vector<std::string> searches;
  std::vector<app_core::async::Promise<std::set<std::string>, svc::ServiceError>> pending;
  std::vector<std::string> deleted;
  bool loading = false;
};

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back(message); }
  std::vector<std::string> shown;
};

struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Panel : WidgetApp {
  explicit Panel(std::vector<VaultItem> items, ds::Brightness brightness = ds::Brightness::light)
      : vault(std::make_shared<FakeVault>(clock, std::move(items))) {
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(app_core::services::favicon_service_provider,
                                        app_core::testing::unknown_site_icons()),
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::preferences_service_provider, prefs),
        app_core::state::override_build(svc::deleted_vaults_provider,
                                        [this](app_core::state::Watch&) {
                                          return svc::Task<std::vector<svc::DeletedVaultEntry>>::ready(deleted_vaults);
                                        }),
        app_core::state::override_build(svc::ai_access_log_provider, [this](app_core::state::Watch&) {
          return svc::Task<std::vector<models::AiAccessEntry>>::ready(access_log);
        })});
    svc::bind_item_list(*scope);
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(340, 560);
    list::ItemListPanelParts parts{*scope, timers, &toasts, &AppLocalizations::en()};
    parts.on_select = [this](models::VaultItemPtr item) { opened.push_back(item->id); };
    parts.on_create = [this] { ++creates; };
    parts.run_item_action = [this](models::VaultItemPtr item, const std::string& action) {
      actions.push_back(action + ":" + item->id);
    };
    parts.confirm = [this](ds::ConfirmOptions options) {
      asked.push_back(options.message.toStdString());
      return ds::ConfirmFuture::ready(confirm_answer);
    };
    parts.push = [this](const std::string& location) { pushed.push_back(location); };
    panel = new list::ItemListPanel(std::move(parts), &window);
    panel->resize(window.size());
    window.show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  void select(SidebarSelection selection) {
    scope->set(vault_ui::shell::sidebar_selection_provider, selection);
    settle();
  }
  std::optional<std::string> selected() const { return scope->read(svc::selected_item_id_provider); }
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(panel->list_view(), key, modifiers);
    settle();
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (const auto& item : *panel->listed()) out.push_back(item->id);
    return out;
  }
  QWidget* editor() const { return panel->search_bar()->input()->editor(); }

  base::testing::TempDir folder{"orbalen-list"};
  std::shared_ptr<svc::PreferencesService> prefs = std::make_shared<svc::PreferencesService>(
      svc::PreferencesStore::open(folder / "preferences.json"), [] { return std::vector<std::string>{}; });
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault;
  std::vector<svc::DeletedVaultEntry> deleted_vaults;
  std::vector<models::AiAccessEntry> access_log;
  std::unique_ptr<app_core::state::Scope> scope;
  QWidget window;
  Toasts toasts;
  list::ItemListPanel* panel = nullptr;
  std::vector<std::string> opened;
  std::vector<std::string> actions;
  std::vector<std::string> asked;
  std::vector<std::string> pushed;
  std::optional<bool> confirm_answer = true;
  int creates = 0;
};

std::vector<VaultItem> abc() { return {item_of("a", "Alpha"), item_of("b", "Bank"), item_of("c", "Cloud")}; }

// Runs the event loop until `done` holds, for a generous while at most.
bool events_until(const std::function<bool()>& done) {
  return app_core::testing::process_events_until(done, std::chrono::seconds(30));
}

TEST(ItemListPanel, TypingCommitsOnceAfterThePauseAndClearingAtOnce) {
  Panel p(abc());
  QTest::keyClicks(p.editor(), "a");
  p.timers.advance(100ms);
  QTest::keyClicks(p.editor(), "b");
  p.timers.advance(219ms);
  EXPECT_EQ(p.panel->committed_query(), "");
  EXPECT_TRUE(p.vault->searches.empty());
  p.timers.advance(1ms);
  EXPECT_EQ(p.panel->committed_query(), "ab");
  EXPECT_EQ(p.vault->searches, (std::vector<std::string>{"ab"}));
  QTest::keyClicks(p.editor(), "c");
  p.panel->search_bar()->clear();
  EXPECT_EQ(p.panel->committed_query(), "");
  EXPECT_EQ(p.listed().size(), 3u);
  p.timers.advance(500ms);  // the pending commit of "abc" was cancelled
  EXPECT_EQ(p.panel->committed_query(), "");
  EXPECT_EQ(p.vault->searches.size(), 1u);
}

TEST(ItemListPanel, ARequestCommitsAtOnceAndFocusesTheField) {
  Panel p(abc());
  p.window.activateWindow();
  p.scope->set(svc::search_query_request_provider, std::optional<std::string>("bank"));
  p.settle();
  EXPECT_EQ(p.panel->committed_query(), "bank");
  EXPECT_EQ(p.panel->field_text(), "bank");
  EXPECT_EQ(p.scope->read(svc::search_query_request_provider), std::nullopt);
  EXPECT_EQ(p.listed(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(p.vault->searches, (std::vector<std::string>{"bank"}));
  EXPECT_EQ(QApplication::focusWidget(), p.editor());
  p.timers.advance(500ms);  // no debounce runs after a request
  EXPECT_EQ(p.vault->searches.size(), 1u);
}

TEST(ItemListPanel, ALateDeepAnswerIsDropped) {
  Panel p(abc());
  QTest::keyClicks(p.editor(), "zz");
  p.timers.advance(220ms);
  ASSERT_EQ(p.vault->searches.size(), 1u);
  QTest::keyClicks(p.editor(), "z");  // the field moved on
  p.vault->answer(0, {"c"});
  p.settle();
  EXPECT_TRUE(p.panel->deep_matches().empty());
  p.timers.advance(220ms);
  ASSERT_EQ(p.vault->searches.size(), 2u);
  p.vault->answer(1, {"c"});
  p.settle();
  EXPECT_EQ(p.panel->deep_matches(), (std::set<std::string>{"c"}));
  EXPECT_EQ(p.listed(), (std::vector<std::string>{"c"}));
  // A deep-only match says so in its row.
  EXPECT_EQ(p.panel->rows().display(0).subtitle, "Matched in notes or field contents");
  // The next keystroke drops stale deep matches at once.
  QTest::keyClicks(p.editor(), "z");
  EXPECT_TRUE(p.panel->deep_matches().empty());
}

// What a person sees of the list: each row's item and its second line.
std::vector<std::string> shown_rows(Panel& p) {
  std::vector<std::string> rows;
  for (int row = 0; row < p.panel->rows().rowCount(); ++row) {
    const auto& entry = p.panel->rows().entries().at(static_cast<std::size_t>(row));
    rows.push_back(entry.item ? entry.item->id + ": " + p.panel->rows().display(row).subtitle.toStdString()
                              : entry.header);
  }
  return rows;
}

// A deep answer naming only items the list holds keeps the list as it is
// (at 100,000 items a build takes a tenth of a second), as does dropping
// such matches at the next keystroke; what shows is what building the list
// again shows, the hint of an item matched only in its details included.
TEST(ItemListPanel, DeepMatchesOfListedItemsAloneKeepTheListAsABuildWouldShowIt) {
  auto mail = item_of("d", "Mail");
  mail.subtitle = "Box";
  const std::vector<VaultItem> items = {item_of("a", "Alpha"), item_of("b", "Bank"), item_of("c", "Cloud"), mail};
  struct Case {
    const char* query;
    std::set<std::string> answer;
    bool kept;
    std::vector<std::string> rows;  // as the answer leaves them
  };
  const std::string deep_hint = "Matched in notes or field contents";
  const Case cases[] = {
      {"a", {}, true, {"a: ", "b: ", "d: Box"}},
      {"a", {"a", "b"}, true, {"a: ", "b: ", "d: Box"}},
      // A text match across two fields: by its rank only its details matched.
      {"l b", {"d"}, true, {"d: " + deep_hint}},
      {"a", {"a", "c"}, false, {"a: ", "b: ", "d: Box", "c: " + deep_hint}},
      {"zz", {"c"}, false, {"c: " + deep_hint}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Panel p(items);
    Panel built(items);  // builds its list again at each step
    for (Panel* panel : {&p, &built}) {
      QTest::keyClicks(panel->editor(), c.query);
      panel->timers.advance(220ms);
    }
    const models::ItemList before = p.panel->listed();
    p.vault->answer(0, c.answer);
    built.vault->answer(0, c.answer);
    p.settle();
    built.vault->replace(items);
    built.settle();
    EXPECT_EQ(p.panel->listed() == before, c.kept);
    EXPECT_EQ(p.panel->deep_matches(), c.answer);
    EXPECT_EQ(shown_rows(p), c.rows);
    EXPECT_EQ(shown_rows(p), shown_rows(built));
    // The next keystroke drops the deep matches at once; the list is the committed query's text matches.
    const models::ItemList answered = p.panel->listed();
    QTest::keyClicks(p.editor(), "q");
    QTest::keyClicks(built.editor(), "q");
    built.vault->replace(items);
    built.settle();
    EXPECT_TRUE(p.panel->deep_matches().empty());
    EXPECT_EQ(p.panel->listed() == answered, c.kept);
    EXPECT_EQ(shown_rows(p), shown_rows(built));
  }
}

// A lock empties the vault's list and the next unlock's is on its way:
// whatever the list showed (another order, a section, a search), the panel
// holds none of the old list's items meanwhile.
TEST(ItemListPanel, WhileTheNextListLoadsNoItemOfTheLastIsHeld) {
  struct Case {
    const char* name;
    std::optional<QString> sort;
    SidebarSelection selection;
    const char* query;
  };
  const Case cases[] = {
      {"by update time", "updatedAt", {}, ""},
      {"favourites by title", std::nullopt, {SidebarSection::favorites, {}}, ""},
      {"a search by title", std::nullopt, {}, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fav = item_of("f", "Fav");
    fav.favorite = true;
    Panel p({item_of("a", "Alpha"), item_of("b", "Bank"), fav});
    // A search first, so that the panel's matches by title have been made.
    p.scope->set(svc::search_query_request_provider, std::optional<std::string>("b"));
    p.settle();
    p.scope->set(svc::search_query_request_provider, std::optional<std::string>(c.query));
    p.settle();
    if (c.sort) p.panel->choose_sort(*c.sort);
    p.select(c.selection);
    ASSERT_FALSE(p.listed().empty());
    std::vector<std::weak_ptr<const VaultItem>> old;
    for (const auto& item : *p.vault->items()) old.push_back(item);
    p.vault->loading = true;
    p.vault->replace({});
    p.settle();
    p.scope->set(svc::selected_item_id_provider, std::optional<std::string>());
    p.settle();
    for (const auto& item : old) EXPECT_TRUE(item.expired());
  }
}

TEST(ItemListPanel, ASectionChangeClearsTheSearchAndRestoresTheItem) {
  auto fav = item_of("f", "Fav");
  fav.favorite = true;
  auto fav2 = item_of("g", "Good");
  fav2.favorite = true;
  Panel p({item_of("a", "Alpha"), item_of("b", "Bank"), fav, fav2});
  EXPECT_EQ(p.selected(), std::optional<std::string>("a"));  // the first item at start
  p.panel->list_view()->setFocus();
  p.key(Qt::Key_Down);
  p.key(Qt::Key_Down);
  EXPECT_EQ(p.selected(), std::optional<std::string>("f"));
  p.select({SidebarSection::favorites, {}});
  EXPECT_EQ(p.selected(), std::optional<std::string>("f"));  // kept: listed here too
  p.key(Qt::Key_Down);
  EXPECT_EQ(p.selected(), std::optional<std::string>("g"));
  QTest::keyClicks(p.editor(), "o");
  p.select({SidebarSection::all, {}});
  EXPECT_EQ(p.panel->field_text(), "");
  EXPECT_EQ(p.panel->committed_query(), "");
  EXPECT_EQ(p.selected(), std::optional<std::string>("g"));
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("b"));
  p.settle();
  p.select({SidebarSection::favorites, {}});
  EXPECT_EQ(p.selected(), std::optional<std::string>("g"));  // remembered for favourites
  p.select({SidebarSection::archived, {}});
  EXPECT_EQ(p.selected(), std::nullopt);
}

TEST(ItemListPanel, TheKeyTable) {
  auto trashed = item_of("t", "Trashed");
  trashed.deleted_at = now_ms;
  Panel p({item_of("a", "Alpha"), item_of("b", "Bank"), item_of("c", "Cloud"), trashed});
  QWidget detail(&p.window);
  detail.setFocusPolicy(Qt::StrongFocus);
  detail.show();
  (*p.scope->read(vault_ui::shell::detail_pane_focus_provider))->attach(&detail);
  p.window.activateWindow();
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>());
  p.panel->list_view()->setFocus();
  p.key(Qt::Key_Up);
  EXPECT_EQ(p.selected(), std::optional<std::string>("c"));
  p.key(Qt::Key_Down);
  EXPECT_EQ(p.selected(), std::optional<std::string>("c"));  // the end stays
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>());
  p.key(Qt::Key_Down);
  EXPECT_EQ(p.selected(), std::optional<std::string>("a"));
  p.key(Qt::Key_Up);
  EXPECT_EQ(p.selected(), std::optional<std::string>("a"));
  p.key(Qt::Key_Return);
  EXPECT_EQ(p.opened, (std::vector<std::string>{"a"}));
  p.key(Qt::Key_Delete);
  EXPECT_EQ(p.actions, (std::vector<std::string>{"archive:a"}));
  p.key(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), &detail);

  p.select({SidebarSection::trash, {}});
  EXPECT_EQ(p.selected(), std::optional<std::string>("t"));
  p.panel->list_view()->setFocus();
  p.key(Qt::Key_Delete);
  EXPECT_EQ(p.actions.size(), 1u);
  p.key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(p.actions, (std::vector<std::string>{"archive:a", "permanent_delete:t"}));
}

// Ctrl+F's field, then Down: the keyboard is on the list with the first
// row selected and ringed, so Delete archives that row and types nothing.
TEST(ItemListPanel, DownFromTheSearchFieldGoesToTheRowsWithAVisibleRing) {
  Panel p(abc());
  p.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>());
  p.editor()->setFocus(Qt::ShortcutFocusReason);
  p.settle();
  QTest::keyClick(p.editor(), Qt::Key_Down);
  p.settle();
  EXPECT_EQ(QApplication::focusWidget(), p.panel->list_view());
  EXPECT_EQ(p.selected(), std::optional<std::string>("a"));
  p.timers.advance(std::chrono::seconds(2));  // the rows' fade-in
  p.settle();
  ASSERT_TRUE(ds::testing::grab_to_png(p.window, "item_list_keyboard_row"));
  const QRect row =
      p.panel->list_view()->visualRect(p.panel->list_view()->model()->index(p.panel->rows().row_of("a"), 0));
  const QImage focused = p.panel->list_view()->viewport()->grab(row).toImage();
  p.editor()->setFocus(Qt::OtherFocusReason);
  p.settle();
  const QImage unfocused = p.panel->list_view()->viewport()->grab(row).toImage();
  EXPECT_NE(focused, unfocused) << "the keyboard's row looks like any selected row";
  p.panel->list_view()->setFocus(Qt::OtherFocusReason);
  p.settle();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  p.settle();
  EXPECT_EQ(p.actions, (std::vector<std::string>{"archive:a"}));
  EXPECT_EQ(p.panel->field_text(), "");
}

TEST(ItemListPanel, ASelectionFarDownIsScrolledIntoView) {
  std::vector<VaultItem> many;
  for (int i = 0; i < 3000; ++i) many.push_back(item_of("i" + std::to_string(i), fmt::format("Item {:04}", i)));
  Panel p(std::move(many));
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("i2900"));
  for (int i = 0; i < 20; ++i) p.settle();
  auto* view = p.panel->list_view();
  const QRect box = view->visualRect(p.panel->rows().index(p.panel->rows().row_of("i2900")));
  EXPECT_TRUE(box.isValid());
  EXPECT_TRUE(view->viewport()->rect().intersects(box)) << box.y() << " of " << view->viewport()->height();
}

std::vector<VaultItem> numbered(int count) {
  std::vector<VaultItem> items;
  for (int i = 0; i < count; ++i) items.push_back(item_of("i" + std::to_string(i), fmt::format("Item {:04}", i)));
  return items;
}

// Lets the view lay out until `row` has a place; false when it never gets one.
bool laid_out(Panel& p, int row) {
  auto* view = p.panel->list_view();
  for (int i = 0; i < 1000 && !view->visualRect(p.panel->rows().index(row)).isValid(); ++i)
    QApplication::processEvents();
  return view->visualRect(p.panel->rows().index(row)).isValid();
}

// Every entry has a place below the one before it.
void expect_rows_in_order(Panel& p) {
  auto* view = p.panel->list_view();
  auto& rows = p.panel->rows();
  for (int row = 1; row < rows.rowCount(); ++row)
    ASSERT_GT(view->visualRect(rows.index(row)).top(), view->visualRect(rows.index(row - 1)).top()) << row;
}

TEST(ItemListPanel, ALongListShowsItsFirstRowsAndLaysOutTheRestInOrder) {
  Panel p(numbered(1500));
  auto& rows = p.panel->rows();
  ASSERT_EQ(rows.rowCount(), 1 + 1500);  // the "I" header and every item
  EXPECT_TRUE(p.panel->list_view()->visualRect(rows.index(1)).isValid());
  ASSERT_TRUE(laid_out(p, rows.rowCount() - 1));
  expect_rows_in_order(p);
  for (int i = 0; i < 1500; ++i)
    ASSERT_EQ(rows.entries()[static_cast<std::size_t>(i + 1)].item->id, fmt::format("i{}", i));
  EXPECT_EQ(p.panel->header_text(), "1500 items · By title");
}

// Laying out asks every row its height; only the rows painted (or read)
// make and keep their texts.
TEST(ItemListPanel, ALaidOutListHoldsTextsOnlyForThePaintedRows) {
  std::vector<VaultItem> items = numbered(1500);
  for (std::size_t i = 0; i < items.size(); i += 2) items[i].username = "user" + std::to_string(i) + "@example.com";
  Panel p(std::move(items));
  auto& rows = p.panel->rows();
  auto* view = p.panel->list_view();
  ASSERT_TRUE(laid_out(p, rows.rowCount() - 1));
  view->viewport()->repaint();
  const std::size_t first_screen = rows.displays_held();
  EXPECT_GT(first_screen, 0u);
  EXPECT_LT(first_screen, 60u) << "rows never painted hold their texts";
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  view->viewport()->repaint();
  EXPECT_GT(rows.displays_held(), first_screen);
  EXPECT_LT(rows.displays_held(), 2 * first_screen + 10);
  // A row asked for its texts (an accessibility read) makes them then.
  const QString read = rows.data(rows.index(700), Qt::DisplayRole).toString();
  EXPECT_TRUE(read.startsWith("Item 0699")) << read.toStdString();
  EXPECT_EQ(rows.display(700).title, QStringLiteral("Item 0699"));
}

// A new list resets the rows: the paint that follows, before any timer has
// run (the list's own layout timer among them), draws its first screen.
TEST(ItemListPanel, TheFirstPaintAfterANewListDrawsItsRows) {
  Panel p(abc());
  auto& rows = p.panel->rows();
  auto* view = p.panel->list_view();
  view->viewport()->repaint();
  const std::size_t painted = p.panel->entrance().seen_count();  // a row's first paint starts its entrance
  ASSERT_EQ(painted, 3u);
  p.vault->replace(numbered(1500));
  ASSERT_EQ(rows.rowCount(), 1 + 1500);
  view->viewport()->repaint();
  EXPECT_GT(p.panel->entrance().seen_count(), painted) << "the first paint after the new list drew no row";
  ASSERT_TRUE(laid_out(p, rows.rowCount() - 1));
  expect_rows_in_order(p);
}

TEST(ItemListPanel, ASearchTypedWhileTheListIsLaidOutListsItsMatches) {
  Panel p(numbered(1500));
  QTest::keyClicks(p.editor(), "item 14");
  p.timers.advance(list::search_debounce);
  p.settle();
  std::vector<std::string> expected;
  for (int i = 1400; i < 1500; ++i) expected.push_back("i" + std::to_string(i));
  EXPECT_EQ(p.listed(), expected);
  auto& rows = p.panel->rows();
  ASSERT_EQ(rows.rowCount(), 100);  // no headers under a query
  ASSERT_TRUE(laid_out(p, rows.rowCount() - 1));
  expect_rows_in_order(p);
  EXPECT_EQ(rows.entries().back().item->id, "i1499");
}

TEST(ItemListPanel, SortMenuChoicesAndTheHeader) {
  Panel p(abc());
  EXPECT_EQ(p.panel->header_text(), "3 items · By title");
  p.panel->choose_sort("rev");
  EXPECT_EQ(p.listed(), (std::vector<std::string>{"c", "b", "a"}));
  p.panel->choose_sort("createdAt");
  EXPECT_EQ(p.panel->header_text(), "3 items · Created");
  p.select({SidebarSection::recent, {}});
  EXPECT_EQ(p.panel->header_text(), "3 items · Created");  // a chosen mode outlives sections
  EXPECT_LE(p.panel->header_button()->sizeHint().width(), 180 + 14);
}

std::string empty_title(const Panel& p) {
  if (p.panel->showing_list() || !p.panel->empty_content() || p.panel->empty_state() == nullptr) return "";
  return p.panel->empty_content()->title;
}

// Until the store's first list arrives an empty list says nothing: no
// "empty vault" card, whatever the section, and the rows once it comes.
TEST(ItemListPanel, NoEmptyCardWhileTheFirstListIsLoading) {
  Panel p({});
  p.vault->loading = true;
  p.vault->replace({});
  p.settle();
  for (const SidebarSelection& selection :
       {SidebarSelection{SidebarSection::all, {}}, SidebarSelection{SidebarSection::favorites, {}},
        SidebarSelection{SidebarSection::category, ItemKind::Login}}) {
    p.select(selection);
    EXPECT_FALSE(p.panel->showing_list());
    EXPECT_EQ(p.panel->empty_state(), nullptr);
    EXPECT_FALSE(p.panel->empty_content().has_value());
    EXPECT_TRUE(p.panel->header_text().startsWith("Loading items · ")) << p.panel->header_text().toStdString();
  }
  p.select({SidebarSection::all, {}});
  p.vault->arrive({item_of("a", "Alpha"), item_of("b", "Bravo")});
  p.settle();
  EXPECT_EQ(p.panel->header_text(), "2 items · By title");
  EXPECT_TRUE(p.panel->showing_list());
  EXPECT_GT(p.panel->list_view()->model()->rowCount(), 0);
  // A vault that is really empty says so once its list came.
  p.vault->replace({});
  p.settle();
  EXPECT_EQ(empty_title(p), "Your vault is empty");
}

// Each widget shown on its own under the shown panel has the toolkit ask
// the X server where the pointer is. As the list comes in after an unlock,
// and as a search finds nothing and is cleared, the body shows once per
// change (the rows with their scroll bar, the empty state with its holder)
// and no widget is hidden and shown again; a change that shows the same
// shows nothing.
TEST(ItemListPanel, EachChangeShowsAtMostOneWidgetAndNoneTwice) {
  std::vector<VaultItem> whole;
  for (int i = 0; i < 300; ++i) whole.push_back(item_of("i" + std::to_string(i), fmt::format("Item {:03}", i)));
  const std::vector<VaultItem> first_screen(whole.begin(), whole.begin() + 64);
  Panel p({});
  p.vault->loading = true;
  p.vault->replace({});
  p.settle();
  struct Step {
    const char* what;
    std::function<void()> act;
    int shows;
  };
  const Step steps[] = {
      {"the first screen", [&] { p.vault->replace(first_screen); }, 1},
      {"the whole list", [&] { p.vault->arrive(whole); }, 0},
      {"the same list again", [&] { p.vault->replace(whole); }, 0},
      // The field's clear button shows as well.
      {"a search that finds nothing",
       [&] {
         QTest::keyClicks(p.editor(), "zzz");
         p.timers.advance(1s);
       },
       2},
      {"the search cleared", [&] { p.panel->search_bar()->clear(); }, 1},
      {"an empty vault", [&] { p.vault->replace({}); }, 1},
  };
  for (const Step& step : steps) {
    ds::testing::VisibilityLog log(p.panel);
    step.act();
    p.settle();
    EXPECT_EQ(log.shows(), step.shows) << step.what << "\n" << log.describe();
    EXPECT_EQ(log.changed_twice(), std::vector<std::string>{}) << step.what << "\n" << log.describe();
  }
  EXPECT_EQ(empty_title(p), "Your vault is empty");
}

// The rows' focus, as the list goes empty under it, goes to the body, not
// to the empty state's button (Enter there would make an item).
TEST(ItemListPanel, TheRowsFocusStaysOffTheEmptyStatesButton) {
  Panel p({item_of("a", "Alpha")});
  p.panel->list_view()->setFocus();
  ASSERT_EQ(p.window.focusWidget(), p.panel->list_view());
  p.vault->replace({});
  p.settle();
  ASSERT_EQ(empty_title(p), "Your vault is empty");
  ASSERT_NE(p.panel->empty_state()->findChild<ds::ZelviButton*>(), nullptr);
  EXPECT_EQ(p.window.focusWidget(), p.panel->empty_state()->parentWidget());
}

// Facts that come after the list (a scan's flags, a list published again)
// change the rows they touch; the list is drawn once, its scroll kept. A
// list with other rows is drawn anew.
TEST(ItemListPanel, LaterFactsChangeTheirRowsAndNeverResetTheList) {
  std::vector<VaultItem> many;
  for (int i = 0; i < 60; ++i) many.push_back(item_of("i" + std::to_string(i), "Item " + std::to_string(100 + i)));
  Panel p(many);
  QAbstractItemModel* model = p.panel->list_view()->model();
  int resets = 0;
  std::vector<std::pair<int, int>> changed;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from.row(), to.row()); });
  p.panel->list_view()->verticalScrollBar()->setValue(p.panel->list_view()->verticalScrollBar()->maximum() / 2);
  const int scrolled = p.panel->list_view()->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);

  svc::WatchtowerFlagSets sets;
  sets.weak = {"i7"};
  p.vault->set_watchtower_flags(sets);
  p.settle();
  EXPECT_EQ(resets, 0);
  const int row = p.panel->rows().row_of("i7");
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{row, row}}));
  EXPECT_TRUE(p.panel->rows().entries()[static_cast<std::size_t>(row)].item->flags.weak);
  EXPECT_EQ(p.panel->list_view()->verticalScrollBar()->value(), scrolled);

  // The same list published again tells no row.
  std::vector<std::pair<std::string, int>> rows_before;
  for (const char* id : {"i0", "i7", "i59"}) rows_before.emplace_back(id, p.panel->rows().row_of(id));
  changed.clear();
  p.vault->replace([&] {
    std::vector<VaultItem> same;
    for (const auto& item : *p.vault->items()) same.push_back(*item);
    return same;
  }());
  p.settle();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(changed.size(), 1u);  // every item is a new object: one range, not a reset
  // The rows are found by id as before, once the objects first listed are gone.
  for (const auto& [id, at] : rows_before) EXPECT_EQ(p.panel->rows().row_of(id), at) << id;

  many.pop_back();
  p.vault->replace(many);
  p.settle();
  EXPECT_EQ(resets, 1);
}

// The first screen of the list, shown while the whole is still loading,
// then the whole list that starts with it: its rows are inserted behind the
// first screen's, never a second reset. Meanwhile the header counts nothing
// and a section other than all items by title waits for the whole list.
TEST(ItemListPanel, TheFirstScreenThenTheWholeListIsDrawnOnce) {
  std::vector<VaultItem> whole;
  for (int i = 0; i < 300; ++i) whole.push_back(item_of("i" + std::to_string(i), fmt::format("Item {:03}", i)));
  whole[5].favorite = true;
  const std::vector<VaultItem> first_screen(whole.begin(), whole.begin() + 64);
  Panel p({});
  p.vault->loading = true;
  p.vault->replace({});
  p.settle();
  QAbstractItemModel* model = p.panel->list_view()->model();
  int resets = 0;
  std::vector<std::pair<int, int>> inserted;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int from, int to) { inserted.emplace_back(from, to); });

  p.vault->replace(first_screen);  // still loading
  p.settle();
  EXPECT_TRUE(p.panel->showing_list());
  EXPECT_EQ(model->rowCount(), 65);  // its letter's header and 64 items
  EXPECT_TRUE(p.panel->header_text().startsWith("Loading items · ")) << p.panel->header_text().toStdString();
  p.select({SidebarSection::favorites, {}});
  EXPECT_FALSE(p.panel->showing_list()) << "a favourite beyond the first screen would be missing";
  EXPECT_EQ(p.panel->empty_state(), nullptr);
  p.select({SidebarSection::all, {}});
  EXPECT_EQ(model->rowCount(), 65);
  resets = 0;
  inserted.clear();

  p.vault->arrive(whole);
  p.settle();
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{65, 300}}));
  EXPECT_EQ(model->rowCount(), 301);
  EXPECT_EQ(p.panel->rows().row_of("i299"), 300);
  EXPECT_EQ(p.panel->header_text(), "300 items · By title");

  // The item chosen before a lock, beyond the first screen, is chosen again
  // once the whole list has come, not the first screen's first item.
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("i199"));
  p.settle();
  p.panel->list_view()->setFocus();
  p.key(Qt::Key_Down);
  ASSERT_EQ(p.selected(), std::optional<std::string>("i200"));
  p.vault->loading = true;
  p.vault->replace({});
  for (int i = 0; i < 5; ++i) p.settle();
  p.vault->replace(first_screen);
  for (int i = 0; i < 5; ++i) p.settle();
  EXPECT_NE(p.selected(), std::optional<std::string>("i0"));
  p.vault->arrive(whole);
  for (int i = 0; i < 5; ++i) p.settle();
  EXPECT_EQ(p.selected(), std::optional<std::string>("i200"));
}

// A long list after its first screen comes in slices, each after the
// window's next frame, so that no frame waits for the whole to be inserted
// and laid out: whole in the end, in order, with no reset. An item selected
// beyond the slices inserted is scrolled to once its row is there.
TEST(ItemListPanel, ALongListAfterItsFirstScreenIsInsertedInSlicesWithNoReset) {
  const int count = static_cast<int>(2 * list::ItemRowsModel::tail_slice_rows + 1000);
  std::vector<VaultItem> whole;
  for (int i = 0; i < count; ++i) whole.push_back(item_of("i" + std::to_string(i), fmt::format("Item {:05}", i)));
  const std::vector<VaultItem> first_screen(whole.begin(), whole.begin() + 64);
  Panel p({});
  p.vault->loading = true;
  p.vault->replace(first_screen);
  p.settle();
  QAbstractItemModel* model = p.panel->list_view()->model();
  ASSERT_EQ(model->rowCount(), 65);
  int resets = 0;
  std::vector<std::pair<int, int>> inserted;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int from, int to) { inserted.emplace_back(from, to); });

  p.vault->arrive(whole);
  EXPECT_EQ(model->rowCount(), static_cast<int>(65 + list::ItemRowsModel::tail_slice_rows))
      << "the list's first slice alone, before the next frame";
  EXPECT_TRUE(p.panel->rows().inserting());
  const std::string last = "i" + std::to_string(count - 1);
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>(last));
  ASSERT_TRUE(events_until([&] { return !p.panel->rows().inserting(); }));
  for (int i = 0; i < 5; ++i) p.settle();

  EXPECT_EQ(resets, 0);
  ASSERT_EQ(inserted.size(), 3u);
  int next = 65;
  for (const auto& [from, to] : inserted) {
    EXPECT_EQ(from, next);
    EXPECT_LE(to - from + 1, static_cast<int>(list::ItemRowsModel::tail_slice_rows));
    next = to + 1;
  }
  ASSERT_EQ(model->rowCount(), 1 + count);  // the "I" header and every item
  const auto& entries = p.panel->rows().entries();
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(entries[static_cast<std::size_t>(i + 1)].item->id, "i" + std::to_string(i)) << i;
  EXPECT_EQ(p.panel->rows().row_of(last), count);
  auto* view = p.panel->list_view();
  const QRect box = view->visualRect(p.panel->rows().index(count));
  EXPECT_TRUE(view->viewport()->rect().intersects(box)) << box.y() << " of " << view->viewport()->height();
}

// Asks the list's own delegate, counting the rows the view measures.
class CountingDelegate final : public QStyledItemDelegate {
 public:
  explicit CountingDelegate(QAbstractItemDelegate& inner) : inner_(inner) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ++measured;
    return inner_.sizeHint(option, index);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    inner_.paint(painter, option, index);
  }
  mutable int measured = 0;

 private:
  QAbstractItemDelegate& inner_;
};

// The slices behind a first screen are measured alone and stacked below the
// rows laid out before: no slice lays out the rows above it again, which at
// 100,000 rows held the window's frames.
TEST(ItemListPanel, RowsInsertedBehindTheListAreMeasuredOnceAndStackedBelowIt) {
  const int count = static_cast<int>(2 * list::ItemRowsModel::tail_slice_rows + 1000);
  std::vector<VaultItem> whole;
  for (int i = 0; i < count; ++i) {
    whole.push_back(item_of("i" + std::to_string(i), fmt::format("Item {:05}", i)));
    // Rows of two heights: with and without a second line.
    if (i % 3 == 0) whole.back().username = fmt::format("user{}@example.com", i);
  }
  const std::vector<VaultItem> first_screen(whole.begin(), whole.begin() + 64);
  Panel p({});
  p.vault->loading = true;
  p.vault->replace(first_screen);
  p.settle();
  auto* view = p.panel->list_view();
  auto& rows = p.panel->rows();
  QAbstractItemDelegate* own = view->itemDelegate();
  CountingDelegate counting(*own);
  view->setItemDelegate(&counting);
  view->lay_out_pending_rows();
  ASSERT_TRUE(view->visualRect(rows.index(64)).isValid());
  const QRect last_before = view->visualRect(rows.index(64));
  counting.measured = 0;

  p.vault->arrive(whole);
  ASSERT_TRUE(events_until([&] { return !rows.inserting(); }));
  for (int i = 0; i < 3; ++i) p.settle();
  const int measured = counting.measured;
  view->setItemDelegate(own);
  view->lay_out_pending_rows();

  EXPECT_EQ(measured, count - 64) << "every row added measured once, none before it again";
  ASSERT_EQ(rows.rowCount(), 1 + count);
  EXPECT_EQ(view->visualRect(rows.index(64)), last_before);
  // Each row starts where the one above it ends, and the list scrolls to the last row's end.
  for (int row = 1; row < rows.rowCount(); ++row) {
    const QRect above = view->visualRect(rows.index(row - 1));
    ASSERT_EQ(view->visualRect(rows.index(row)).top(), above.top() + above.height()) << row;
  }
  const QRect last = view->visualRect(rows.index(count));
  EXPECT_EQ(view->verticalScrollBar()->maximum(),
            last.bottom() + 1 + view->verticalScrollBar()->value() - view->viewport()->height());
}

// A first screen's selection waits until its first row's fade has begun:
// the detail it leads to is built and painted after the frames that show
// the rows. The whole list coming first selects at once, and only once.
TEST(ItemListPanel, AFirstScreensSelectionWaitsForItsFirstRowsFade) {
  for (const bool whole_list_first : {false, true}) {
    SCOPED_TRACE(whole_list_first ? "the whole list comes first" : "the first screen alone");
    Panel p({});
    p.vault->loading = true;
    p.vault->replace({});
    p.settle();
    ASSERT_EQ(p.selected(), std::nullopt);
    int writes = 0;
    std::optional<double> opacity_at_selection;
    auto watching = p.scope->listen(svc::selected_item_id_provider, [&](const auto&, const auto& next) {
      if (!next) return;
      ++writes;
      opacity_at_selection = p.panel->entrance().frame("a", 1).opacity;
    });
    p.vault->replace(abc());  // still loading
    p.settle();
    ASSERT_TRUE(p.panel->entrance().seen("a")) << "the rows were drawn";
    EXPECT_EQ(p.selected(), std::nullopt) << "selected before the first row's fade began";
    if (whole_list_first) {
      p.vault->arrive(abc());
      p.settle();
      EXPECT_EQ(p.selected(), std::optional<std::string>("a"));
    }
    p.timers.advance(list::RowEntrance::stagger + 16ms);
    p.settle();
    ASSERT_EQ(p.selected(), std::optional<std::string>("a"));
    EXPECT_EQ(writes, 1);
    if (!whole_list_first) {
      ASSERT_TRUE(opacity_at_selection.has_value());
      EXPECT_GT(*opacity_at_selection, 0.0) << "the first row was still waiting";
    }
  }
}

std::vector<std::string> logged;
void log_into_logged(std::string_view line) { logged.emplace_back(line); }

// Every reset of the list is one log line with its row count and nothing
// of the items, so that the desktop program's resets can be counted from
// outside; publishing the same rows again says nothing.
TEST(ItemListPanel, EveryResetOfTheListIsOneLogLineWithItsRowCount) {
  Panel p({item_of("a", "Alpha"), item_of("b", "Bravo")});
  QAbstractItemModel* model = p.panel->list_view()->model();
  int resets = 0;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  logged.clear();
  base::testing::set_log_sink(log_into_logged);
  p.vault->replace({item_of("a", "Alpha"), item_of("b", "Bravo")});
  p.settle();
  EXPECT_EQ(resets, 0);
  EXPECT_TRUE(logged.empty());
  // A row ahead of those shown (rows added behind them are inserted, no reset).
  p.vault->replace({item_of("a", "Alpha"), item_of("b", "Bravo"), item_of("c", "Aardvark secret title")});
  p.settle();
  base::testing::set_log_sink(nullptr);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(logged, (std::vector<std::string>{
                        fmt::format("[Orbalen] item list reset: {} rows", p.panel->list_view()->model()->rowCount())}));
}

TEST(ItemListPanel, EmptyStatesInOrder) {
  auto trashed = item_of("t", "Trashed");
  trashed.deleted_at = now_ms;
  Panel p({trashed});
  p.select({SidebarSection::all, {}});
  EXPECT_EQ(empty_title(p), "Nothing to show here");  // not "Your vault is empty"
  QTest::keyClicks(p.editor(), "x");
  EXPECT_EQ(empty_title(p), "No matching items");  // before the commit
  EXPECT_EQ(p.panel->committed_query(), "");
  p.panel->search_bar()->clear();
  p.select({SidebarSection::category, {}});
  EXPECT_EQ(empty_title(p), "No items in this category yet");
  p.select({SidebarSection::category, ItemKind::Wifi});
  EXPECT_EQ(empty_title(p), "No items in Wi-Fi router yet");
  p.vault->replace({});
  p.settle();
  EXPECT_EQ(empty_title(p), "Your vault is empty");
  auto* add = p.panel->empty_state()->findChild<ds::ZelviButton*>();
  ASSERT_NE(add, nullptr);
  add->click();
  EXPECT_EQ(p.creates, 1);

  const auto& en = AppLocalizations::en();
  const auto none = models::make_item_list({});
  EXPECT_EQ(list::empty_state_for(en, {SidebarSection::expiring, {}}, none, "").title, "Your vault is empty");
  const auto one = models::make_item_list({models::share(item_of("a", "A"))});
  EXPECT_EQ(list::empty_state_for(en, {SidebarSection::expiring, {}}, one, "").icon, ds::ZelviIcons::expire);
  EXPECT_EQ(list::empty_state_for(AppLocalizations::zh(), {SidebarSection::category, {}}, one, "").title,
            "该分类下还没有条目");
}

TEST(ItemListPanel, EmptyTrashDeletesOnlyTheListedItems) {
  std::vector<VaultItem> items;
  for (const char* title : {"Bank old", "Bank older", "Cloud"}) {
    auto item = item_of(title, title);
    item.deleted_at = now_ms;
    items.push_back(item);
  }
  Panel p(items);
  p.select({SidebarSection::trash, {}});
  EXPECT_FALSE(p.panel->empty_trash_button()->isHidden());
  p.scope->set(svc::search_query_request_provider, std::optional<std::string>("bank"));
  p.settle();
  p.confirm_answer = std::nullopt;
  p.panel->empty_trash();
  EXPECT_TRUE(p.vault->deleted.empty());
  p.confirm_answer = true;
  p.panel->empty_trash_button()->click();
  EXPECT_EQ(p.asked.back(), "This permanently deletes 2 item(s) in the trash. This cannot be undone.");
  EXPECT_EQ(p.vault->deleted, (std::vector<std::string>{"Bank old", "Bank older"}));
  EXPECT_EQ(p.toasts.shown.back(), "Permanently deleted 2 item(s)");
  // An emptied trash with deleted vaults shows them instead of the empty state.
  p.panel->search_bar()->clear();
  p.vault->replace({});
  p.deleted_vaults = {{"v9", "Old", QDateTime(), 1}};
  p.scope->invalidate(svc::deleted_vaults_provider);
  p.settle();
  EXPECT_EQ(empty_title(p), "");
}

TEST(ItemListPanel, TheAiSectionExtras) {
  auto ai = item_of("a", "Alpha");
  ai.ai_readable = true;
  Panel p({ai});
  p.access_log = {{now_ms - 604'800'000, "claude", "a", "read"},
                  {now_ms - 604'799'000, "claude", "a", "read"},
                  {now_ms - 1000, "codex", "a", "use"}};
  p.select({SidebarSection::ai_readable, {}});
  p.scope->invalidate(svc::ai_access_log_provider);
  p.settle();
  ASSERT_FALSE(p.panel->ai_access_row()->isHidden());
  EXPECT_EQ(p.panel->ai_access_row()->count(), 2);
  EXPECT_EQ(p.panel->ai_access_row()->accessibleName(), "Access log,2 in 7 days");
  EXPECT_FALSE(p.panel->ai_hint()->isHidden());
  QTest::mouseClick(p.panel->ai_hint(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(p.pushed, (std::vector<std::string>{"/settings/mcp"}));
  static_cast<QAbstractButton*>(p.panel->ai_hint()->dismiss_button())->click();
  p.settle();
  EXPECT_TRUE(p.panel->ai_hint()->isHidden());
  EXPECT_TRUE(p.scope->read(svc::ai_hint_dismissed_provider));
  app_core::testing::wait_for(p.prefs->store().flush(), 2s);
  EXPECT_TRUE(p.prefs->ai_hint_dismissed());
  p.select({SidebarSection::all, {}});
  EXPECT_TRUE(p.panel->ai_access_row()->isHidden());
  EXPECT_EQ(list::recent_ai_accesses({{now_ms - list::ai_access_window_ms, "x", "a", "r"}}, now_ms), 0);
}

TEST(ItemListPanel, RowsFadeInOnceStaggeredByIndex) {
  Panel p(abc());
  auto& entrance = p.panel->entrance();
  p.panel->list_view()->viewport()->repaint();
  EXPECT_TRUE(entrance.seen("c"));
  EXPECT_TRUE(entrance.animating());
  const auto first = entrance.frame("a", 1);
  const auto third = entrance.frame("c", 5);
  EXPECT_LT(third.opacity, 0.01);  // still waiting its turn
  EXPECT_LT(first.opacity, 1.0);
  p.timers.advance(400ms);
  EXPECT_FALSE(entrance.animating());
  EXPECT_EQ(entrance.frame("c", 5).opacity, 1.0);
  const std::size_t seen = entrance.seen_count();
  p.panel->choose_sort("rev");
  p.panel->list_view()->viewport()->repaint();
  EXPECT_EQ(entrance.seen_count(), seen);
  EXPECT_FALSE(entrance.animating());  // the same items never fade again
}

// Counts the paints a widget is given.
class PaintCount final : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The first row (behind its letter's header) waits 30 ms: the frame that
// shows it comes as its fade begins, not at the next of a steady 16 ms beat.
TEST(ItemListPanel, ARowWaitingItsTurnIsDrawnAsItsFadeBegins) {
  Panel p(abc());
  auto& entrance = p.panel->entrance();
  ASSERT_TRUE(entrance.seen("a"));
  PaintCount count(p.panel->list_view()->viewport());
  p.timers.advance(list::RowEntrance::stagger);
  p.settle();
  EXPECT_EQ(entrance.frame("a", 1).opacity, 0.0) << "still waiting";
  const int before = count.paints;
  p.timers.advance(1ms);
  p.settle();
  EXPECT_GT(count.paints, before) << "no frame as the row's fade began";
  EXPECT_GT(entrance.frame("a", 1).opacity, 0.0);
  // Then a steady beat to the end, and none after.
  p.timers.advance(400ms);
  p.settle();
  EXPECT_FALSE(entrance.animating());
  EXPECT_EQ(p.timers.pending(), 0u);
}

// Counts the rows its delegate is asked to paint, painting them as the list's own.
class PaintedRows final : public QStyledItemDelegate {
 public:
  explicit PaintedRows(QAbstractItemDelegate& inner) : inner_(inner) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return inner_.sizeHint(option, index);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    rows.push_back(index.row());
    inner_.paint(painter, option, index);
  }
  mutable std::vector<int> rows;

 private:
  QAbstractItemDelegate& inner_;
};

// A frame of the entrance draws the rows still fading in (and the top of the
// row below each), not those whose fade has ended.
TEST(ItemListPanel, AnEntranceFrameDrawsOnlyTheRowsStillFadingIn) {
  Panel p(numbered(40));
  auto* view = p.panel->list_view();
  auto& rows = p.panel->rows();
  QAbstractItemDelegate* own = view->itemDelegate();
  PaintedRows painted(*own);
  view->setItemDelegate(&painted);
  view->lay_out_pending_rows();
  ASSERT_TRUE(view->viewport()->rect().intersects(view->visualRect(rows.index(6)))) << "too few rows on the screen";
  // Row i (behind the header) waits i x 30 ms, then fades for 240 ms: rows 1 to 3 are in by 331 ms.
  p.timers.advance(331ms);
  p.settle();
  ASSERT_TRUE(p.panel->entrance().animating());
  painted.rows.clear();
  p.timers.advance(list::RowEntrance::stagger);
  p.settle();
  const std::vector<int> drawn = painted.rows;
  view->setItemDelegate(own);
  for (const int row : {1, 2, 3}) EXPECT_EQ(std::ranges::count(drawn, row), 0) << row;
  for (const int row : {4, 5, 6}) EXPECT_GT(std::ranges::count(drawn, row), 0) << row;
  p.timers.advance(400ms);
  p.settle();
  EXPECT_FALSE(p.panel->entrance().animating());
  EXPECT_EQ(p.panel->entrance().frame("i5", 6).opacity, 1.0);
}

// Assistive technology reads the list as a list of its rows, each with its texts.
TEST(ItemListPanel, TheListReadsAsAListOfItsRows) {
  Panel p(abc());
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(p.panel->list_view());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_GE(list->childCount(), p.panel->rows().rowCount());
  std::vector<std::string> names;
  for (int i = 0; i < list->childCount(); ++i)
    if (QAccessibleInterface* row = list->child(i)) names.push_back(row->text(QAccessible::Name).toStdString());
  EXPECT_TRUE(std::ranges::any_of(names, [](const std::string& name) { return name.starts_with("Alpha"); }))
      << names.size();
}

TEST(ItemListPanel, ARightClickOffersTheQuickActions) {
  Panel p(abc());
  auto* view = p.panel->list_view();
  const QRect box = view->visualRect(p.panel->rows().index(p.panel->rows().row_of("b")));
  // The menu opens on the press; the release follows, as a mouse's does (a
  // press left held would hold the button down for every later click).
  QTest::mousePress(view->viewport(), Qt::RightButton, {}, box.center());
  p.settle();
  QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, box.center());
  p.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  vault_ui::mobile::AdaptiveMenuRow* edit = nullptr;
  for (auto* row : p.window.findChildren<vault_ui::mobile::AdaptiveMenuRow*>())
    if (row->label() == "Edit") edit = row;
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  p.settle();
  EXPECT_EQ(p.selected(), std::optional<std::string>("b"));
  EXPECT_EQ(p.scope->read(svc::editing_item_id_provider), std::optional<std::string>("b"));
}

TEST(ItemListPanel, TheCreateButton) {
  Panel p(abc());
  auto* button = p.panel->create_button();
  EXPECT_EQ(button->size(), QSize(30, 30));
  EXPECT_EQ(button->accessibleName(), "New item");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(p.creates, 1);
}

std::vector<VaultItem> gallery() {
  auto login = item_of("1", "GitHub");
  login.username = "ana@example.com";
  login.host = "github.com";
  login.favorite = true;
  auto card = item_of("2", "Visa", ItemKind::CreditCard);
  card.extra = {{"cardholder", "Ana Lima"}, {"number", "4111111111111111"}};
  card.tags = {"work"};
  auto note = item_of("3", "Wi-Fi notes", ItemKind::SecureNote);
  auto ai = item_of("4", "Staging DB", ItemKind::Database);
  ai.extra = {{"db_name", "app"}, {"host", "10.0.0.5"}};
  ai.ai_readable = true;
  ai.tags = {"project:Shop", "work"};
  auto passkey = item_of("5", "Passkey site", ItemKind::CustomItem);
  passkey.tags = {"passkey"};
  passkey.extra = {{"passkey_rp_id", "example.org"}};
  auto expiring = item_of("6", "Passport", ItemKind::Passport);
  expiring.extra = {{"number", "X1234567"}};
  expiring.flags.expiring = true;
  return {login, card, note, ai, passkey, expiring};
}

// A row's title and its tag chip share the title line: each whole where
// both fit; a long tag beside a short title takes the room the title leaves
// rather than being cut at two fifths of the line; both long, the chip keeps
// two fifths.
TEST(ItemListPanelLook, TheTitleAndItsTagShareTheLineByWhatEachNeeds) {
  struct Case {
    double line, title, chip;
    double title_room, chip_width;
  };
  for (const auto& c : std::vector<Case>{{200, 60, 40, 154, 40},
                                         {200, 180, 40, 154, 40},
                                         {200, 50, 150, 50, 144},
                                         {200, 180, 150, 114, 80},
                                         {50, 0, 100, 0, 44}}) {
    const auto split = vault_ui::vault::list::split_title_line(c.line, c.title, c.chip, 6);
    EXPECT_DOUBLE_EQ(split.title_room, c.title_room) << c.line << " " << c.title << " " << c.chip;
    EXPECT_DOUBLE_EQ(split.chip_width, c.chip_width) << c.line << " " << c.title << " " << c.chip;
  }
  auto short_title = item_of("7", "Bank", ItemKind::BankAccount);
  short_title.tags = {"household-finances"};
  auto long_title = item_of("8", "Company payroll portal", ItemKind::Login);
  long_title.username = "ana@example.com";
  long_title.tags = {"work"};
  Panel p({short_title, long_title});
  p.window.resize(300, 240);
  p.panel->resize(p.window.size());
  p.settle();
  p.timers.advance(600ms);
  ASSERT_TRUE(ds::testing::grab_to_png(p.window, "item_list_title_beside_tag"));
}

TEST(ItemListPanelLook, RowsInLightAndDark) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Panel p(gallery(), brightness);
    p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("2"));
    p.settle();
    p.panel->list_view()->viewport()->repaint();
    p.timers.advance(600ms);
    p.panel->list_view()->on_hover(p.panel->rows().row_of("4"));
    const char* name = brightness == ds::Brightness::light ? "item_list_rows_light" : "item_list_rows_dark";
    auto shot = ds::testing::grab_to_png(p.window, name);
    ASSERT_TRUE(shot) << shot.error();
    // Rows: 14 x 10 insets inside a 1-high margin; a category tile of 32 and a site tile of 36.
    const auto& rows = p.panel->rows();
    const auto* view = p.panel->list_view();
    const int login = rows.row_of("1");
    const int card = rows.row_of("2");
    EXPECT_EQ(view->visualRect(rows.index(login)).height(), 2 + 20 + 36);
    EXPECT_EQ(view->visualRect(rows.index(card)).height(), 2 + 20 + 36);
    const int header = 0;
    EXPECT_TRUE(rows.entries()[header].is_header());
    EXPECT_FALSE(rows.display(rows.row_of("3")).has_second_line);
  }
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Panel empty({}, brightness);
    ASSERT_EQ(empty_title(empty), "Your vault is empty");
    ASSERT_TRUE(ds::testing::grab_to_png(
        empty.window, brightness == ds::Brightness::light ? "item_list_empty_light" : "item_list_empty_dark"));
  }
}

}  // namespace item_list_panel_test
