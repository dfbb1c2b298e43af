// The bulk kind change page offscreen: selection under a search, the run's
// locks, its toasts and what stays ticked, and screenshots in both themes.
#include "vault_ui/vault/batch_change_kind_page.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QTest>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"

namespace batch_change_kind_page_test {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
namespace vault = vault_ui::vault;
using models::ItemKind;
using models::VaultItem;

// Every item gets the same username, so rows differ by title and kind alone and a title search can
// tell them apart.
VaultItem item_of(std::string id, std::string title, ItemKind kind = ItemKind::Login) {
  VaultItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.title = std::move(title);
  item.username = "ann@example.com";
  return item;
}

// Writes wait for the test when held; refused ids fail; an outright failure fails the call.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  FakeVault(const base::Clock& clock, std::vector<VaultItem> items) : app_core::testing::MemoryVaultService(clock) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
  // Answers in one of three ways. An outright failure comes first and wins even while hold is set;
  // with hold off the batch is written before the call returns; with hold on it is parked until
  // release().
  svc::Task<std::vector<std::string>> update_many_and_wait(const std::vector<models::VaultItemPtr>& items,
                                                           std::function<void(int done)> progress) override {
    if (fail_outright)
      return svc::Task<std::vector<std::string>>::failed(svc::ServiceError{"disk gone", svc::ErrorKind::Io});
    // Captures items and progress by copy, because a held write runs after this call has returned
    // and the caller's vector may be gone by then. A refused id short-circuits before update(), so
    // that item keeps its old kind, yet it still counts as done: with "b" refused out of a and b,
    // progress reports 1 and 2 and the answer is {"b"}.
    auto write = [this, items, progress] {
      std::vector<std::string> failed;
      int count = 0;
      for (const auto& item : items) {
        if (refused.contains(item->id) || !update(*item)) failed.push_back(item->id);
        if (progress) progress(++count);
      }
      return failed;
    };
    if (!hold) return svc::Task<std::vector<std::string>>::ready(write());
    held.emplace_back();
    // The future is taken while the promise is still in place at the back of held; release() later
    // moves the promise out and completes it from there.
    auto future = held.back().second.future();
    held.back().first = write;
    return future;
  }
  // The queue is moved out before the loop. Completing a promise can run the page's follow-up
  // code, and a write started from there would then join the emptied held instead of growing the
  // vector being walked.
  void release() {
    auto waiting = std::move(held);
    held.clear();
    for (auto& [write, promise] : waiting) promise.complete(write());
  }
  bool hold = false;
  bool fail_outright = false;
  std::set<std::string> refused;
  std::vector<std::pair<std::function<std::vector<std::string>()>,
                        app_core::async::Promise<std::vector<std::string>, svc::ServiceError>>>
      held;
};

class FakeNavigator final : public vault_ui::router::Navigator {
 public:
  void go(std::string_view) override {}
  void push(std::string_view, std::optional<std::string>) override {}
  bool can_pop() const override { return true; }
  // Only counted, so a test can tell a refused back (0) from one that went through (1) while the
  // page stays open.
  void pop() override { ++pops; }
  std::optional<std::string> top_location() const override { return "/settings/batch-change-kind"; }
  int pops = 0;
};

// Keeps plain messages and errors apart, so a test can check that one kind of toast came and the
// other did not.
class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { errors.push_back(message); }
  std::vector<std::string> shown;
  std::vector<std::string> errors;
};

// A base class rather than a call in the constructor body: bases are built before members, and
// Page has a QWidget member, which Qt allows only once a QApplication exists.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// The whole setting for one page: a fake vault, the scope that serves it, a window, and scripted
// answers for the menu and the question. The constructor leaves the page shown and settled, so a
// test can click at once.
struct Page : WidgetApp {
  explicit Page(std::vector<VaultItem> items, ds::Brightness brightness = ds::Brightness::light,
                svc::AppLocale locale = svc::AppLocale::En)
      : vault(std::make_shared<FakeVault>(clock, std::move(items))) {
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::locale_provider, locale)});
    svc::bind_item_list(*scope);
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(420, 560);
    // The member named vault does not get in the way here, as a name before :: is looked up among
    // namespaces and types only. In the scope overrides above, the bare name does mean the member.
    vault::BatchChangeKindPageParts parts;
    parts.scope = scope.get();
    parts.toasts = &toasts;
    parts.navigator = &navigator;
    // This and confirm below return futures that are already answered, so no dialog opens and a
    // single change() can go from the button through the menu and the question to the write.
    parts.choose_kind = [this](QWidget&) {
      ++menus;
      return vault::KindChoice::ready(chosen_kind);
    };
    parts.confirm = [this](ds::ConfirmOptions options) {
      asked.push_back(options.title.toStdString());
      return ds::ConfirmFuture::ready(confirm_answer);
    };
    page = new vault::BatchChangeKindPage(std::move(parts), &window);
    page->resize(window.size());
    window.show();
    settle();
  }
  // Several rounds, because a handler that runs in one round may queue further work for the next.
  void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  // Replaces the whole search text through key presses. An empty text sends no keys after the
  // Backspace, so type("") simply clears the search.
  void type(const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(page->search()->editor());
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
    settle();
  }
  // Clicks the first row with this title, which toggles it: a second call would untick it. The row
  // must pass the current search, otherwise the test fails with its title. Whether the click had
  // any effect is left to the caller to check, since during a run it should have none.
  void tick_row(const std::string& title) {
    auto* list = page->list_view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
      const QModelIndex index = list->model()->index(row, 0);
      if (index.data().toString().toStdString() != title) continue;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
      settle();
      return;
    }
    ADD_FAILURE() << "no row " << title;
  }
  void tick_select_all() {
    // ASSERT ends only this helper, not the test that called it. The control is null whenever the
    // list has no rows to show.
    ASSERT_NE(page->select_all(), nullptr);
    QTest::mouseClick(page->select_all(), Qt::LeftButton, {}, QPoint(8, page->select_all()->height() / 2));
    settle();
  }
  void change() {
    page->change_button()->click();
    settle();
  }
  // Asks the page about each item in the vault, not about the rows shown, so ticks hidden by a
  // search are included. The ids come in vault order, whatever order they were clicked in.
  std::vector<std::string> selected() const {
    std::vector<std::string> out;
    for (const auto& item : *vault->items())
      if (page->state().is_selected(item->id)) out.push_back(item->id);
    return out;
  }
  bool search_read_only() const { return qobject_cast<QLineEdit*>(page->search()->editor())->isReadOnly(); }

  // Member order matters: the clock is built before the vault that takes it, and the scope
  // outlives the window, because the page under that window holds a bare pointer to the scope.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  std::shared_ptr<FakeVault> vault;
  std::unique_ptr<app_core::state::Scope> scope;
  QWidget window;
  Toasts toasts;
  FakeNavigator navigator;
  vault::BatchChangeKindPage* page = nullptr;
  // Both this and confirm_answer are read at the moment the page asks, so a test may change them
  // between two calls of change(). An empty value stands for a menu or question that was
  // dismissed.
  std::optional<ItemKind> chosen_kind = ItemKind::SecureNote;
  ds::ConfirmAnswer confirm_answer = true;
  std::vector<std::string> asked;
  int menus = 0;
};

// "alp" finds Alpha (a) and Alpine (c) but not Beta (b), which gives the search tests two shown
// rows and one hidden row.
std::vector<VaultItem> three() { return {item_of("a", "Alpha"), item_of("b", "Beta"), item_of("c", "Alpine")}; }

TEST(BatchChangeKindPage, SelectAllUnderASearchTicksOnlyTheShownRows) {
  Page p(three());
  p.type("alp");
  EXPECT_EQ(p.page->list_view()->model()->rowCount(), 2);
  p.tick_select_all();
  EXPECT_EQ(p.selected(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(p.page->status_label()->text().toStdString(), "2 selected");
  // With the search cleared and Beta ticked, all three are selected. Back under "alp" both shown
  // rows are already ticked, so select all works as untick all for a and c, and the hidden b
  // stays.
  p.type("");
  p.tick_row("Beta");
  p.type("alp");
  p.tick_select_all();  // unticks only the shown ones
  EXPECT_EQ(p.selected(), (std::vector<std::string>{"b"}));
}

// Beta is ticked first and then hidden by the search, yet it counts in the status, the question
// and the toast, and its kind changes too. The final two rows are Alpha and Alpine, as the search
// is still in place.
TEST(BatchChangeKindPage, HiddenSelectedItemsAreCountedAndConverted) {
  Page p(three());
  p.tick_row("Beta");
  p.type("alp");
  p.tick_select_all();
  EXPECT_EQ(p.page->status_label()->text().toStdString(), "3 selected");
  p.change();
  EXPECT_EQ(p.asked, (std::vector<std::string>{"Change 3 items to Secure note?"}));
  for (const auto& item : *p.vault->items()) EXPECT_EQ(item->kind, ItemKind::SecureNote) << item->id;
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Changed 3 items to Secure note"}));
  EXPECT_TRUE(p.selected().empty());
  // The changed items stay listed with their new kind.
  EXPECT_EQ(p.page->list_view()->model()->rowCount(), 2);
}

TEST(BatchChangeKindPage, TheButtonWaitsForASelectionAndADismissedMenuDoesNothing) {
  Page p(three());
  EXPECT_TRUE(p.page->change_button()->options().disabled);
  EXPECT_EQ(p.page->status_label()->text().toStdString(), "0 selected");
  p.tick_row("Alpha");
  EXPECT_FALSE(p.page->change_button()->options().disabled);
  // First the menu is dismissed, so the question is never reached. Then a kind is picked but the
  // question is dismissed, so it was asked once and the item is still a Login.
  p.chosen_kind.reset();
  p.change();
  EXPECT_EQ(p.menus, 1);
  EXPECT_TRUE(p.asked.empty());
  p.chosen_kind = ItemKind::Password;
  p.confirm_answer.reset();
  p.change();
  EXPECT_EQ(p.asked, (std::vector<std::string>{"Change 1 item to Password?"}));
  EXPECT_EQ(p.vault->get("a")->kind, ItemKind::Login);
}

TEST(BatchChangeKindPage, WhileRunningTheSearchIsReadOnlyAndTheBackIsRefused) {
  Page p(three());
  // Holding the write stops the run before its first item is reported, so the locks can be checked
  // at a steady "Changing 0 of 2".
  p.vault->hold = true;
  p.tick_row("Alpha");
  p.tick_row("Beta");
  p.change();
  ASSERT_TRUE(p.page->state().running());
  EXPECT_TRUE(p.search_read_only());
  EXPECT_TRUE(p.page->progress_bar()->isVisible());
  EXPECT_FALSE(p.page->change_button()->isVisible());
  EXPECT_EQ(p.page->status_label()->text().toStdString(), "Changing 0 of 2");
  // Both ways back are tried, the bar's back box and Escape. The same Escape is sent again after
  // the run and must then pop exactly once, which shows that the lock was lifted and the early
  // presses were not saved up.
  QTest::mouseClick(p.page->bar(), Qt::LeftButton, {}, p.page->bar()->back_box().center());
  QTest::keyClick(p.page, Qt::Key_Escape);
  EXPECT_EQ(p.navigator.pops, 0);
  // Neither click may alter the selection during the run: Alpine stays unticked, and select all
  // leaves a and b as they were.
  p.tick_row("Alpine");
  p.tick_select_all();
  EXPECT_EQ(p.selected(), (std::vector<std::string>{"a", "b"}));

  p.vault->release();
  p.settle();
  EXPECT_FALSE(p.page->state().running());
  EXPECT_FALSE(p.search_read_only());
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Changed 2 items to Secure note"}));
  QTest::keyClick(p.page, Qt::Key_Escape);
  EXPECT_EQ(p.navigator.pops, 1);
}

// In a mixed result the changed item loses its tick and the refused one keeps it, so pressing the
// button again would retry b alone. The error toast replaces the success toast even though a was
// changed.
TEST(BatchChangeKindPage, AFailedItemStaysTickedWithTheRetryToast) {
  Page p(three());
  p.vault->refused = {"b"};
  p.tick_row("Alpha");
  p.tick_row("Beta");
  p.change();
  EXPECT_EQ(p.toasts.errors, (std::vector<std::string>{"1 item wasn't changed and is still selected. Try again"}));
  EXPECT_TRUE(p.toasts.shown.empty());
  EXPECT_EQ(p.selected(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(p.vault->get("a")->kind, ItemKind::SecureNote);
}

// The service answers with "disk gone" and the Io kind; the toast must show the text for that
// kind, not the raw message. No item was written, so the whole selection remains for another try.
TEST(BatchChangeKindPage, AFailedRunKeepsTheSelectionAndShowsTheFriendlyError) {
  Page p(three());
  p.vault->fail_outright = true;
  p.tick_row("Alpha");
  p.change();
  ASSERT_EQ(p.toasts.errors.size(), 1u);
  EXPECT_EQ(p.toasts.errors[0], "File I/O failed — please check disk permissions or path");
  EXPECT_EQ(p.selected(), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(p.page->state().running());
}

// Two different empty lists. A passkey item and a project can't change kind, so the first page has
// no candidates at all; the second has three, but the search matches none of them. Select all is
// absent in both cases.
TEST(BatchChangeKindPage, EmptyTexts) {
  VaultItem passkey = item_of("p", "Key", ItemKind::CustomItem);
  passkey.tags = {"passkey"};
  Page empty({passkey, item_of("j", "Project", ItemKind::Project)});
  EXPECT_TRUE(empty.page->empty_label()->isVisible());
  EXPECT_EQ(empty.page->empty_label()->text().toStdString(), "No items can change type");
  EXPECT_EQ(empty.page->select_all(), nullptr);

  Page p(three());
  EXPECT_FALSE(p.page->empty_label()->isVisible());
  p.type("zzz");
  EXPECT_EQ(p.page->empty_label()->text().toStdString(), "No matching items");
  EXPECT_EQ(p.page->select_all(), nullptr);
}

// Uses a count of 1, where the English texts switch to a singular; the Chinese ones keep the same
// wording for any count.
TEST(BatchChangeKindPage, ChineseTexts) {
  Page p(three(), ds::Brightness::light, svc::AppLocale::Zh);
  p.tick_row("Alpha");
  EXPECT_EQ(p.page->status_label()->text().toStdString(), "已选 1 条");
  p.change();
  EXPECT_EQ(p.asked, (std::vector<std::string>{"把 1 条换成「安全备注」？"}));
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"已把 1 条换成「安全备注」"}));
}

// A mix of kinds for the pictures, including a row without a username and one with a subtitle.
// Indexes start at 0 while ids start at "1", so items[1] is the router with id "2".
std::vector<VaultItem> mixed() {
  std::vector<VaultItem> items{item_of("1", "GitHub"), item_of("2", "Home router", ItemKind::Wifi),
                               item_of("3", "Visa card", ItemKind::CreditCard), item_of("4", "Prod database"),
                               item_of("5", "Notes from import", ItemKind::SecureNote)};
  items[1].username.reset();
  items[2].subtitle = "•••• 4242";
  return items;
}

TEST(BatchChangeKindScreenshots, IdleAndRunningInBothThemes) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    Page p(mixed(), brightness);
    p.tick_row("GitHub");
    p.tick_row("Prod database");
    ASSERT_TRUE(ds::testing::grab_to_png(p.window, "batch_change_kind_idle_" + theme));
    // Set only after the idle picture, so that the next run stays at its start while the second
    // picture is taken.
    p.vault->hold = true;
    p.chosen_kind = ItemKind::Database;
    p.change();
    ASSERT_TRUE(p.page->state().running());
    ASSERT_TRUE(ds::testing::grab_to_png(p.window, "batch_change_kind_running_" + theme));
    // Lets the held run finish while the page, its toasts and its scope still exist, before the
    // next theme builds a new Page.
    p.vault->release();
    p.settle();
  }
}

}  // namespace batch_change_kind_page_test
