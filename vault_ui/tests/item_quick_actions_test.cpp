/*
 * Drives the quick-actions sheet and the swipeable item row through simulated clicks, drags and
 * key presses, then checks what reached the vault, the clipboard and the toasts. Each test builds
 * a Board, which wires an in-memory vault, a fake clipboard and virtual timers into a provider
 * scope and hands the code under test a view pointing at the window, the texts, the toast recorder
 * and that scope. The window size passed to Board matters, because narrow and wide layouts behave
 * differently. Sheets and dialogs are deleted through deferred events, so those events have to be
 * flushed before a search for the widgets of the one now open.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/vault/item_quick_actions.hpp"
#include "vault_ui/vault/item_swipe_actions.hpp"

namespace item_quick_actions_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace mobile = vault_ui::mobile;
using app_core::l10n::AppLocalizations;
using app_core::models::ItemKind;
using app_core::models::VaultItem;
using app_core::models::VaultItemPtr;
using namespace std::chrono_literals;

// Writes into a string the test also holds, so a test can read what was copied after the adapter
// itself has been moved into the clipboard service. An empty optional means nothing has been
// copied. The two unnamed parameters of set_text are ignored.
class Clipboard final : public svc::ClipboardAdapter {
 public:
  explicit Clipboard(std::shared_ptr<std::optional<std::string>> board) : board_(std::move(board)) {}
  svc::Task<void> set_text(const base::SecretString& text, bool, std::optional<std::int64_t>) override {
    *board_ = std::string(text.view());
    return svc::done_task();
  }
  svc::Task<std::optional<base::SecretString>> get_text() override {
    // The outer pointer is assumed to be set; only the optional inside it may be empty, and that
    // is reported as nullopt rather than as an empty string.
    if (!*board_) return svc::Task<std::optional<base::SecretString>>::ready(std::nullopt);
    return svc::Task<std::optional<base::SecretString>>::ready(base::SecretString(**board_));
  }

 private:
  std::shared_ptr<std::optional<std::string>> board_;
};

// One recorded toast. The fields are filled by position in Toasts below, so their order is part of
// the contract; the defaults cover the kinds of toast that have no action, duration or warning
// flag.
struct Toast {
  std::string message{};
  std::string action{};
  std::function<void()> on_action{};
  std::chrono::milliseconds duration{0};
  bool warning = false;
};

// Records toasts instead of drawing them, oldest first, so back() is the latest. Errors and plain
// messages are stored alike; only show_warning sets the warning flag.
class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back({message}); }
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& label,
                        std::function<void()> on_action) override {
    shown.push_back({message, label, std::move(on_action), duration});
  }
  void show_error(const std::string& message) override { shown.push_back({message}); }
  // The empty label, callback and duration are placeholders needed to reach the fifth field,
  // warning.
  void show_warning(const std::string& message) override { shown.push_back({message, "", {}, {}, true}); }
  std::vector<Toast> shown;
};

// Builds an item titled "Bank", the title the sheet test expects as its accessible name. Passing
// no password leaves the field unset, which is not the same as storing an empty secret.
VaultItem item_of(std::string id, ItemKind kind, std::optional<std::string> user, std::optional<std::string> pass) {
  VaultItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.title = "Bank";
  item.username = std::move(user);
  if (pass) item.password = base::SecretString(*pass);
  return item;
}

// A base class rather than a member, because bases are constructed before members: the application
// object has to exist before Board's QWidget member is built.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// The fixture of every test here. Member order matters: each member is built from those declared
// above it, and destruction runs in reverse, so the window goes away while the scope, vault and
// timers it was used with still exist.
struct Board : WidgetApp {
  explicit Board(QSize size, ds::Brightness brightness = ds::Brightness::light) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(size);
    window.show();
    scope.set(svc::clipboard_clear_seconds_provider, std::int64_t{30});
    // The tests look this item up again by its id "i1", and the swipe widget derives its object
    // name "swipe-i1" from it.
    login = vault->create(std::make_shared<const VaultItem>(item_of("i1", ItemKind::Login, "ana", "s3cret")));
    note = vault->create(std::make_shared<const VaultItem>(item_of("n1", ItemKind::SecureNote, {}, {})));
  }
  // Collects the menu rows at any depth below the window. It flushes pending deletions first, so
  // it changes the widget tree although it is const, and pointers from an earlier call may no
  // longer be valid.
  std::vector<mobile::AdaptiveMenuRow*> rows() const {
    // Closed sheets are deleted first, so only the open one's rows count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto found = window.findChildren<mobile::AdaptiveMenuRow*>();
    return {found.begin(), found.end()};
  }
  // Returns null when no row has exactly this label; one test clicks the result directly and so
  // relies on the row being there.
  mobile::AdaptiveMenuRow* row(const char* label) const {
    for (auto* r : rows())
      if (r->label() == label) return r;
    return nullptr;
  }
  // Reduces the outcome to whether a value arrived within the 2 s passed to wait_for, which is
  // enough where a test checks side effects afterwards.
  template <class T>
  bool wait(app_core::async::Future<T, svc::ServiceError> future) {
    return app_core::testing::wait_for(std::move(future), 2s).has_value();
  }

  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<std::optional<std::string>> clipboard_text = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<svc::VaultService> vault = std::make_shared<app_core::testing::MemoryVaultService>(clock);
  // Replaces the real vault and clipboard services for everything that reads them through the
  // scope. The initialiser uses vault, clipboard_text and timers, so this member has to stay below
  // them.
  app_core::state::Scope scope{{
      app_core::state::override_value(svc::vault_service_provider, vault),
      app_core::state::override_value(
          svc::clipboard_security_service_provider,
          std::make_shared<svc::ClipboardSecurityService>(std::make_unique<Clipboard>(clipboard_text), timers)),
  }};
  QWidget window;
  // Ties animations in the window to the virtual timers, so a test moves them on with
  // timers.advance() instead of sleeping.
  ds::AnimationScope animations{window, timers};
  Toasts toasts;
  // Holds the addresses of other Board members, so a Board must stay where it was built and must
  // not be copied. One test swaps its table pointer to change the language.
  vault_ui::utils::ActionView view{&window, &AppLocalizations::en(), &toasts, &scope};
  // What create() returned at the start. Later changes are read with vault->get("i1"), not through
  // this pointer.
  VaultItemPtr login;
  VaultItemPtr note;
};

// Opens the sheet four times in one window: copy the password, add to favorites, edit, and dismiss
// with Escape. The edit counter shows that the callback runs for the Edit entry and not for a
// dismissal.
TEST(ItemQuickActions, FourEntriesInASheetTitledWithTheItem) {
  Board b(QSize(420, 700));
  int edits = 0;
  auto done = vault_ui::vault::show_item_quick_actions(b.window, b.view, b.login, [&] { ++edits; });
  std::vector<QString> labels;
  for (auto* row : b.rows()) labels.push_back(row->label());
  // Compares whole lists, so a missing entry, an extra one or a changed order fails the test.
  EXPECT_EQ(labels, (std::vector<QString>{"Copy username", "Copy password", "Add to favorites", "Edit"}));
  auto* route = mobile::open_sheet_routes(b.window).at(0);
  EXPECT_EQ(route->sheet().accessibleName(), "Bank");
  QTest::mouseClick(b.row("Copy password"), Qt::LeftButton);
  ASSERT_TRUE(b.wait(done));
  EXPECT_EQ(*b.clipboard_text, std::optional<std::string>("s3cret"));
  ASSERT_FALSE(b.toasts.shown.empty());
  EXPECT_EQ(b.toasts.shown.back().action, "Clear now");

  // Favourite flips the flag; the label follows it.
  vault_ui::vault::show_item_quick_actions(b.window, b.view, b.login, {});
  QTest::mouseClick(b.row("Add to favorites"), Qt::LeftButton);
  EXPECT_TRUE(b.vault->get("i1")->favorite);
  // Passes the item freshly read from the vault, since the label depends on the favorite flag of
  // the item handed in, and b.login was taken before the flip.
  vault_ui::vault::show_item_quick_actions(b.window, b.view, b.vault->get("i1"), [&] { ++edits; });
  EXPECT_NE(b.row("Remove from favorites"), nullptr);
  QTest::mouseClick(b.row("Edit"), Qt::LeftButton);
  EXPECT_EQ(edits, 1);
  // Dismissing does nothing.
  const auto toasts_before = b.toasts.shown.size();
  auto dismissed = vault_ui::vault::show_item_quick_actions(b.window, b.view, b.login, [&] { ++edits; });
  // Dismissing still completes the future, so the wait below succeeds; the unchanged edit and
  // toast counts show that nothing was carried out.
  QTest::keyClick(mobile::open_sheet_routes(b.window).at(0), Qt::Key_Escape);
  ASSERT_TRUE(b.wait(dismissed));
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(b.toasts.shown.size(), toasts_before);
}

TEST(ItemQuickActions, ASecureNotesCopiesWarnInEitherLanguage) {
  Board b(QSize(420, 700));
  // The last argument picks the field: false copies the username, true the password. The note has
  // neither, so each call ends in a warning toast, yet its future still completes with a value.
  ASSERT_TRUE(b.wait(vault_ui::vault::copy_item_field(b.view, b.note, false)));
  ASSERT_TRUE(b.wait(vault_ui::vault::copy_item_field(b.view, b.note, true)));
  ASSERT_EQ(b.toasts.shown.size(), 2u);
  EXPECT_EQ(b.toasts.shown[0].message, "This item has no username");
  EXPECT_EQ(b.toasts.shown[1].message, "This item has no password");
  EXPECT_TRUE(b.toasts.shown[0].warning && b.toasts.shown[1].warning);
  // Changing the pointer in the view is enough to switch language, because the text is looked up
  // from the view when the copy is made.
  b.view.table = &AppLocalizations::zh();
  ASSERT_TRUE(b.wait(vault_ui::vault::copy_item_field(b.view, b.note, true)));
  EXPECT_EQ(b.toasts.shown.back().message, "该条目没有密码");
  EXPECT_FALSE(b.clipboard_text->has_value());
}

// With an anchor and a 1000 px wide window the menu appears as a popup overlay. That popup
// contains no AdaptiveMenuRow, so an empty rows() together with the overlay found by name tells it
// from the sheet.
TEST(ItemQuickActions, AnAnchorInAWideWindowGivesThePopup) {
  Board b(QSize(1000, 640));
  auto* anchor = new QLabel("row", &b.window);
  anchor->setGeometry(100, 100, 300, 40);
  anchor->show();
  mobile::AdaptiveMenuOptions options;
  options.anchor = anchor;
  vault_ui::vault::show_item_quick_actions(b.window, b.view, b.login, {}, options);
  EXPECT_TRUE(b.rows().empty());
  EXPECT_NE(b.window.findChild<QWidget*>("zelvi_menu_overlay"), nullptr);
}

// Created without a parent; whoever receives it puts it into the widget tree. The fixed height of
// 60 matches the height the tests give the swipe widget around it.
QWidget* row_widget() {
  auto* row = new QLabel("  Bank · ana");
  row->setAutoFillBackground(true);
  row->setFixedHeight(60);
  return row;
}

// Sends eight evenly spaced moves, since a single jump would not look like a drag in progress.
// From x = 300 to x = 40, step 4 lands on 300 - 260 * 4 / 8 = 170 and step 8 exactly on 40.
// Multiplying before dividing keeps rounding from building up.
void drag(QWidget* target, QPoint from, QPoint to) {
  QTest::mousePress(target, Qt::LeftButton, {}, from);
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) QTest::mouseMove(target, from + (to - from) * i / steps);
  QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

// Repeats the same leftward drag of 260 px in a 390 px and a 1000 px window, and only the narrow
// one may open. The last part moves just 2 px, which must not open the row.
TEST(ItemSwipeActions, OnlyTheNarrowLayoutSwipesAndAClickStillTapsTheRow) {
  for (const bool narrow : {true, false}) {
    Board b(narrow ? QSize(390, 700) : QSize(1000, 640));
    auto* swipe = new vault_ui::vault::ItemSwipeActions(b.login, row_widget(), b.view, {}, &b.window);
    swipe->setGeometry(0, 100, b.window.width(), 60);
    swipe->show();
    EXPECT_EQ(swipe->objectName(), "swipe-i1");
    drag(swipe->row(), QPoint(300, 30), QPoint(40, 30));
    EXPECT_EQ(swipe->is_open(), narrow);
    if (narrow) {
      // The offset is negative because the row slides left. Once open it rests at exactly the
      // pane's width, not where the pointer was released.
      EXPECT_EQ(swipe->offset(), -swipe->pane_width());
    }
    // The pane is 66% of the window width, rounded: 390 gives 257.4, so 257, and 1000 gives 660.
    // The width is the same rule in the wide layout, even though the row does not open there.
    EXPECT_EQ(swipe->pane_width(), static_cast<int>(std::lround(b.window.width() * 0.66)));
  }
  // A short move under the drag distance is a tap: the row stays closed.
  Board b(QSize(390, 700));
  auto* swipe = new vault_ui::vault::ItemSwipeActions(b.login, row_widget(), b.view, {}, &b.window);
  swipe->setGeometry(0, 100, 390, 60);
  swipe->show();
  drag(swipe->row(), QPoint(200, 30), QPoint(198, 30));
  EXPECT_FALSE(swipe->is_open());
}

TEST(ItemSwipeActions, TrashAsksCancelKeepsAndUndoRestores) {
  Board b(QSize(390, 700));
  auto* swipe = new vault_ui::vault::ItemSwipeActions(b.login, row_widget(), b.view, {}, &b.window);
  swipe->setGeometry(0, 100, 390, 60);
  swipe->show();
  // Cancel has to come first: the item must still be untouched for the second pass, which moves it
  // to the trash.
  for (const bool confirm : {false, true}) {
    swipe->open_row();
    // The click goes to the swipe widget and not to the row, because action_box() is used as a
    // rectangle in the swipe widget's own coordinates.
    QTest::mouseClick(swipe, Qt::LeftButton, {}, swipe->action_box(vault_ui::vault::SwipeAction::Trash).center());
    EXPECT_FALSE(swipe->is_open());  // closed at once, under the confirmation
    // Removes the dialog left from the first pass; otherwise findChild could return a button of
    // the cancelled dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* button = b.window.findChild<ds::ZelviButton*>(confirm ? "confirm_button" : "cancel_button");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Lets half a second of virtual time pass for timer-driven work after the click, then delivers
    // the events it caused.
    b.timers.advance(500ms);
    QApplication::processEvents();
    EXPECT_EQ(b.vault->get("i1")->deleted_at.has_value(), confirm);
  }
  ASSERT_FALSE(b.toasts.shown.empty());
  const auto& moved = b.toasts.shown.back();
  EXPECT_EQ(moved.message, "Moved to Trash");
  EXPECT_EQ(moved.action, "Undo");
  EXPECT_EQ(moved.duration, 5000ms);
  // Runs the stored callback as a press on Undo would, and the deletion mark must be gone straight
  // afterwards.
  moved.on_action();
  EXPECT_FALSE(b.vault->get("i1")->deleted_at.has_value());
}

TEST(ItemSwipeActions, CopyAndFavoriteActionsAndTheListScrollCloses) {
  Board b(QSize(390, 700));
  auto* list = new QScrollArea(&b.window);
  list->setGeometry(b.window.rect());
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  auto* swipe = new vault_ui::vault::ItemSwipeActions(b.login, row_widget(), b.view);
  swipe->setFixedHeight(60);
  layout->addWidget(swipe);
  // Thirty filler rows of 60 px make the column at least 1860 px high in a 700 px window. Without
  // them the scroll bar would have no range and setValue(40) below would be clamped to 0.
  for (int i = 0; i < 30; ++i) layout->addWidget(row_widget());
  list->setWidget(column);
  list->setWidgetResizable(true);
  list->show();
  // Lets the layout settle before the click, since the action boxes and the scroll range depend on
  // the final sizes.
  QApplication::processEvents();
  swipe->open_row();
  QTest::mouseClick(swipe, Qt::LeftButton, {}, swipe->action_box(vault_ui::vault::SwipeAction::CopyPassword).center());
  // The copy may finish after the click returns, so events are processed until text appears, for
  // at most 2 s.
  app_core::testing::process_events_until([&] { return b.clipboard_text->has_value(); }, 2s);
  EXPECT_EQ(*b.clipboard_text, std::optional<std::string>("s3cret"));
  swipe->open_row();
  QTest::mouseClick(swipe, Qt::LeftButton, {}, swipe->action_box(vault_ui::vault::SwipeAction::Favorite).center());
  EXPECT_TRUE(b.vault->get("i1")->favorite);
  swipe->open_row();
  // Scrolling the surrounding list closes an open row; the position is set directly, with no wheel
  // or drag event.
  list->verticalScrollBar()->setValue(40);
  EXPECT_FALSE(swipe->is_open());
}

// Saves one picture per theme and checks only that saving worked. The theme is installed in
// Board's constructor, so each brightness needs its own Board.
TEST(ItemSwipeActions, ScreenshotsOfAnOpenRow) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Board b(QSize(390, 160), brightness);
    auto* swipe =
        new vault_ui::vault::ItemSwipeActions(b.login, row_widget(), b.view, {.corner_radius = 12}, &b.window);
    swipe->setGeometry(0, 50, 390, 60);
    swipe->show();
    swipe->open_row();
    ASSERT_TRUE(ds::testing::grab_to_png(
        b.window, brightness == ds::Brightness::light ? "item_swipe_open_light" : "item_swipe_open_dark"));
  }
}

}  // namespace item_quick_actions_test
