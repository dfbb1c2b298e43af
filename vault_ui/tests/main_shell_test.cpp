// The main shell on real widgets: the key table with exact modifiers and
// enablement, the viewed-items history behind Alt+Left and Alt+Right, the
// focus hand-off and reclaim, the narrow routes handed to tabs, the
// sidebar's accessibility and lock button, and screenshots of the sidebar
// and the vault dialogs at two zooms and both brightnesses.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/testing/visibility_log.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/desktop_shortcuts.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"
#include "vault_ui/shell/main_shell.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/shell/vault_switcher.hpp"
#include "vault_ui/tests/shell_support.hpp"

namespace vault_ui::shell {
namespace main_shell_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace state = app_core::state;
using app_core::models::VaultItem;
using app_core::models::VaultItemPtr;

// Six passes rather than one, because handling an event can post another that is left for a later
// pass. It doesn't wait for time to go by: work that depends on real timers or slow reads may
// still be open afterwards, which is why some tests poll with qWaitFor instead.
void settle() {
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// What the fake clipboard was last given, held apart from it so the fixture can still look after
// the adapter has been moved into the clipboard service. Empty means nothing has been copied yet,
// which tests rely on to show that a copy did not happen.
struct Board {
  std::optional<std::string> content;
};

class FakeClipboard final : public core::ClipboardAdapter {
 public:
  explicit FakeClipboard(std::shared_ptr<Board> board) : board_(std::move(board)) {}
  // Keeps a plain copy of the secret and drops the two further arguments. The task returned is
  // already done, so the clipboard adds no wait of its own to a copy.
  core::Task<void> set_text(const base::SecretString& text, bool, std::optional<std::int64_t>) override {
    board_->content = std::string(text.view());
    return core::done_task();
  }
  // Reports an empty clipboard whatever was set before; tests read the board directly.
  core::Task<std::optional<base::SecretString>> get_text() override {
    return core::Task<std::optional<base::SecretString>>::ready(std::nullopt);
  }

 private:
  std::shared_ptr<Board> board_;
};

// Puts the toasts in one list in the order they come, so a test can compare kind, text and
// duration as one string. Errors get "error:" in front; infos get "info:" in front and the
// milliseconds behind, as in "info:text:2000". Plain toasts and those with an action are stored
// bare, without the action or its callback.
struct FakeToasts final : utils::ToastPresenter {
  std::vector<std::string> shown;
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error:" + message); }
  void show_info(const std::string& message, std::chrono::milliseconds duration) override {
    shown.push_back("info:" + message + ":" + std::to_string(duration.count()));
  }
};

// Derives the other texts from the id, so "a" gives the title "Item a" and the username "user-a",
// which the copy test expects on the clipboard. The change runs last and can therefore replace any
// of these defaults.
VaultItemPtr item(std::string id, std::function<void(VaultItem&)> change = {}) {
  auto made = std::make_shared<VaultItem>();
  made->id = id;
  made->title = "Item " + id;
  made->username = "user-" + id;
  if (change) change(*made);
  return made;
}

// Holds the services, the scope and the window for one test. The order of the members matters: the
// initialiser of scope_ calls overrides(), which reads the services declared above it, and window_
// comes after them all, so the widgets are destroyed before what they use.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    // No QWidget may be built before the application object exists, so this comes ahead of the
    // open() a test calls.
    ds::testing::ensure_widget_application();
    info_->vaults = {{"v1", "Personal", false, true}, {"v2", "Work", false, false}, {"v3", "Home", false, false}};
    // From here the info fake writes its calls to events_. The vault fake is not connected to that
    // log until a test sets its own events pointer.
    info_->events = &events_;
    scope_->set(core::locale_provider, core::AppLocale::En);
    scope_->set(core::is_unlocked_provider, true);
    core::bind_item_list(*scope_);
    // Four ordinary items and one in the trash: deleted_at on "t" is what the test of disabled
    // keys relies on.
    vault_->show_items({item("a"), item("b"), item("c"), item("d"), item("t", [](VaultItem& i) { i.deleted_at = 1; })});
  }
  void TearDown() override {
    // The window goes while the scope and the services are still alive, then the events its end
    // has posted are run before those go too.
    window_.reset();
    settle();
  }

  std::vector<state::Override> overrides() {
    // Assigns a member while scope_ is still being initialised. That works because clipboard_ is
    // declared above scope_; declared below it, its own initialisation would come later and wipe
    // this pointer out.
    clipboard_ = std::make_shared<core::ClipboardSecurityService>(std::make_unique<FakeClipboard>(board_), timers_);
    return {state::override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info_)),
            state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault_)),
            state::override_value(core::preferences_service_provider, preferences_),
            state::override_value(core::auth_service_provider, std::shared_ptr<core::AuthService>(auth_)),
            state::override_value(core::clipboard_security_service_provider, clipboard_),
            state::override_value(router::navigator_provider, std::shared_ptr<router::Navigator>(navigator_)),
            state::override_value(core::sync_service_provider, std::shared_ptr<core::SyncService>(sync_))};
  }

  // A window with the shell around a page that has a list and a search field.
  void open(QSize size = {1200, 700}, std::string location = "/", ds::Scale scale = ds::Scale(),
            bool attach_list = true) {
    // A second call in the same test replaces the former window, and shell_, list_ and search_
    // then point into the new one. The scope is not renewed, so provider values set under the
    // earlier window carry over.
    window_ = std::make_unique<QWidget>();
    ds::install_theme(*window_, ds::ZelviTheme::light(), scale);
    window_->resize(size);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    search_ = new QLineEdit(page);
    search_->setObjectName("search");
    list_ = new QListWidget(page);
    list_->addItems({"a", "b", "c"});
    column->addWidget(search_);
    column->addWidget(list_);
    // Left out on request, so that a test can let the list turn up after the shell has started to
    // look for it.
    if (attach_list) attach_list_pane();
    (*scope_->read(search_focus_provider))->attach(search_);
    shell_ = new MainShell({*scope_, timers_, &toasts_, scale}, page, location, window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell_);
    window_->show();
    // press() sends keys to the application's focus widget, and there is none until one of its
    // windows is active. The wait turns a window that stays inactive into a clear failure here
    // instead of a puzzling one at the first key.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    settle();
  }
  // Also called by a test on its own, to attach the list late.
  void attach_list_pane() { (*scope_->read(list_pane_focus_provider))->attach(list_); }

  void select(const std::string& id) { scope_->set(core::selected_item_id_provider, std::optional<std::string>(id)); }
  std::optional<std::string> selected() { return scope_->read(core::selected_item_id_provider); }
  // The key goes to whatever has the focus, so a test first gives the focus to the list or the
  // field. keyClick offers the key as a shortcut override before the press, as a real keyboard
  // press would, which lets a text field claim it for itself.
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    settle();
  }
  // A press the keyboard repeats (the toolkit sends no shortcut override for it here).
  void repeat(int key, Qt::KeyboardModifiers modifiers) {
    // The last argument marks the event as an auto-repeat. It is sent as a bare press, with no
    // release after it.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
    settle();
  }

  // First among the members, so the directory is removed after the preferences service that keeps
  // its file there has gone.
  base::testing::TempDir dir_{"orbalen-main-shell"};
  base::testing::TestClock clock_;
  // Time for the shell's timers stands still until a test calls advance(), so delays can be
  // checked to the millisecond without waiting.
  app_core::time::testing::VirtualTimers timers_{clock_};
  // One log for several fakes, with entries such as "set_active_vault:v2". A test looks for an
  // entry, or for its absence, to learn which service calls a key or a click led to.
  std::vector<std::string> events_;
  std::shared_ptr<Board> board_ = std::make_shared<Board>();
  std::shared_ptr<core::ClipboardSecurityService> clipboard_;
  std::shared_ptr<shell_support::FakeVaultInfo> info_ = std::make_shared<shell_support::FakeVaultInfo>();
  std::shared_ptr<shell_support::RecordingVaultService> vault_ =
      std::make_shared<shell_support::RecordingVaultService>(clock_);
  // The real service over a file in the temporary directory, so tests neither read nor change the
  // user's own preferences.
  std::shared_ptr<core::PreferencesService> preferences_ =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(dir_ / "preferences.json"));
  std::shared_ptr<shell_support::ScriptedAuth> auth_ = std::make_shared<shell_support::ScriptedAuth>();
  std::shared_ptr<shell_support::RecordingNavigator> navigator_ = std::make_shared<shell_support::RecordingNavigator>();
  std::shared_ptr<shell_support::ScriptedSync> sync_ = std::make_shared<shell_support::ScriptedSync>();
  std::unique_ptr<state::Scope> scope_ = std::make_unique<state::Scope>(overrides());
  // The shell is given a plain pointer to this, so it stands before window_ and outlives it.
  FakeToasts toasts_;
  // Starts as true so that a false found later must have been written during the lock call.
  bool unlocked_at_lock_ = true;
  std::unique_ptr<QWidget> window_;
  // These three pointers do not own anything: the widgets belong to the window's tree and die with
  // window_, so they must not be used between a reset and the next open().
  MainShell* shell_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* search_ = nullptr;
};

// Checks the key table as a plain function, without a window. The rows without a command matter as
// much as the others: one modifier too many or too few has to give nothing.
TEST(ShellKeys, TheTableWithExactModifiers) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<ShellCommand> command;
    // Counts from zero and matters for switching vaults: Ctrl+1 gives 0 and Ctrl+9 gives 8. The
    // other commands are expected to leave it at 0.
    int index = 0;
  };
  const auto ctrl = Qt::ControlModifier;
  const auto shift = Qt::ShiftModifier;
  const auto alt = Qt::AltModifier;
  // The keypad flag is passed over for the arrows, where Alt+Left still means back, but not for
  // digits, where Ctrl+5 on the keypad gives no command. Ctrl+Shift+/ is listed under two key
  // codes because the shifted key may arrive as the slash or as the question mark.
  const Case cases[] = {
      {Qt::Key_F, ctrl, ShellCommand::search},
      {Qt::Key_N, ctrl, ShellCommand::new_item},
      {Qt::Key_E, ctrl, ShellCommand::edit},
      {Qt::Key_C, ctrl, ShellCommand::copy_username},
      {Qt::Key_C, ctrl | shift, ShellCommand::copy_password},
      {Qt::Key_C, ctrl | alt, ShellCommand::copy_code},
      {Qt::Key_F, ctrl | shift, ShellCommand::open_and_fill},
      {Qt::Key_R, ctrl, ShellCommand::reveal},
      {Qt::Key_L, ctrl | shift, ShellCommand::lock},
      {Qt::Key_Comma, ctrl, ShellCommand::settings},
      {Qt::Key_Slash, ctrl | shift, ShellCommand::shortcuts},
      {Qt::Key_Question, ctrl | shift, ShellCommand::shortcuts},
      {Qt::Key_Left, alt, ShellCommand::back},
      {Qt::Key_Right, alt, ShellCommand::forward},
      {Qt::Key_Left, alt | Qt::KeypadModifier, ShellCommand::back},
      {Qt::Key_D, ctrl | shift, ShellCommand::toggle_sidebar},
      {Qt::Key_1, ctrl, ShellCommand::switch_vault, 0},
      {Qt::Key_9, ctrl, ShellCommand::switch_vault, 8},
      {Qt::Key_5, ctrl | Qt::KeypadModifier, std::nullopt},
      {Qt::Key_E, ctrl | shift, std::nullopt},
      {Qt::Key_F, Qt::MetaModifier, std::nullopt},
      {Qt::Key_F, ctrl | Qt::MetaModifier, std::nullopt},
      {Qt::Key_F, Qt::NoModifier, std::nullopt},
      {Qt::Key_Left, ctrl | alt, std::nullopt},
      {Qt::Key_Question, ctrl, std::nullopt},
  };
  for (const Case& c : cases) {
    // Puts the key combination in the failure message, since the rows share the same expectations
    // and a line number alone would not tell them apart.
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString());
    const auto intent = shell_intent_for(c.key, c.modifiers);
    // An ASSERT, because the lines below read the expected command and may do so only when both
    // sides agree that there is one.
    ASSERT_EQ(intent.has_value(), c.command.has_value());
    if (intent) {
      EXPECT_EQ(intent->command, *c.command);
      EXPECT_EQ(intent->index, c.index);
    }
  }
}

// Two clipboards are told apart here: the system one, which the text field writes by itself, and
// the board behind the clipboard service, which the shell's command writes.
TEST_F(Shell, CtrlCCopiesTheFieldsSelectionInAFieldAndTheUsernameFromTheList) {
  open();
  select("a");
  search_->setText("hello world");
  search_->setFocus();
  search_->setSelection(0, 5);
  settle();
  // A known text first, so that "hello" found afterwards can only come from this key press and not
  // from an earlier test.
  QGuiApplication::clipboard()->setText("before");
  press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  EXPECT_FALSE(board_->content) << "the username stayed where it was";
  list_->setFocus();
  settle();
  press(Qt::Key_C, Qt::ControlModifier);
  // The username reaches the clipboard by way of the service, which may finish after settle()
  // returns, so the board is polled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return board_->content.has_value(); }, 5000));
  EXPECT_EQ(*board_->content, "user-a");
}

// Each key that should do nothing is tried before the ones that should work, so the empty logs in
// the middle of the test still mean something.
TEST_F(Shell, KeysWithoutACommandOrDisabledOnesDoNothing) {
  open();
  list_->setFocus();
  settle();
  select("t");  // in the trash
  // Forgets the visits made while the window opened; what is in the list later comes from the keys
  // pressed here.
  navigator_->visits.clear();
  press(Qt::Key_E, Qt::ControlModifier);
  EXPECT_FALSE(scope_->read(core::editing_item_id_provider)) << "a trashed item is not edited";
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  press(Qt::Key_F, Qt::MetaModifier);
  // The fifth vault, of which there are only three.
  press(Qt::Key_5, Qt::ControlModifier);
  EXPECT_TRUE(navigator_->visits.empty());
  // How many vaults there are is known only once the list has been read. Without this wait the
  // next check could pass merely because no list had arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scope_->read(core::vault_list_provider).data() != nullptr; }, 5000));
  EXPECT_FALSE(shell_intent_enabled({ShellCommand::switch_vault, 4}, shell_->shortcuts().facts()));
  EXPECT_TRUE(std::ranges::find(events_, "set_active_vault:v1") == events_.end());
  select("b");
  press(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(scope_->read(core::editing_item_id_provider), std::optional<std::string>("b"));
  // Exactly one visit since the list was cleared: editing "b" went home, and the keys before it
  // added nothing.
  EXPECT_EQ(navigator_->visits, std::vector<std::string>{"go:/"});
  // Connects the vault fake to the log as well, so the change of list scope that follows a switch
  // of vault can be seen.
  vault_->events = &events_;
  press(Qt::Key_2, Qt::ControlModifier);
  // The switch runs over several steps, so the test waits for the scope change and then looks for
  // the activation of v2, the second vault.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::find(events_, "set_list_scope") != events_.end(); }, 5000));
  EXPECT_NE(std::ranges::find(events_, "set_active_vault:v2"), events_.end());
}

TEST_F(Shell, AHeldKeyRepeatsAndTheShiftedFormsArrive) {
  open();
  list_->setFocus();
  select("a");
  settle();
  // Two repeats in a row turn the secrets on and off again, which shows that a repeated press acts
  // each time instead of being swallowed.
  repeat(Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(scope_->read(reveal_secrets_provider));
  repeat(Qt::Key_R, Qt::ControlModifier);
  EXPECT_FALSE(scope_->read(reveal_secrets_provider));
  repeat(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(scope_->read(sidebar_collapsed_provider));
  // A collapsed sidebar is taken away, not merely hidden, so pointers to it must be fetched again
  // after it has been toggled.
  EXPECT_EQ(shell_->sidebar(), nullptr) << "collapsed";
  press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(shell_->sidebar(), nullptr);
  // The focus is put back on the list explicitly, so the next key does not depend on where it was
  // left when the sidebar returned.
  list_->setFocus();
  settle();
  press(Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(window_->findChild<QWidget*>("shortcut_sheet_content"), nullptr);
}

// Starts away from home with the focus in the list, so both effects of Ctrl+F have to show: the
// visit to "/" and the focus in the search field.
TEST_F(Shell, SearchGoesHomeThenFocusesTheField) {
  open({1200, 700}, "/settings");
  list_->setFocus();
  settle();
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(navigator_->visits.back(), "go:/");
  EXPECT_EQ(QApplication::focusWidget(), search_);
}

TEST_F(Shell, HistoryWalksBackAndForwardAndForgetsWhatItShould) {
  open();
  list_->setFocus();
  settle();
  // A reference to the live history, so the checks below see later selections without fetching it
  // again.
  auto& history = shell_->shortcuts().history();
  select("a");
  select("b");
  select("c");
  // From c two steps back lead over b to a. Walking is not recorded as viewing: otherwise the
  // entries further down would hold more than a and d.
  press(Qt::Key_Left, Qt::AltModifier);
  press(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(selected(), std::optional<std::string>("a"));
  // Choosing something new in the middle of the history cuts off what lay ahead: with a, b, c and
  // the position on a, picking d drops b and c and leaves a, d.
  select("d");
  EXPECT_EQ(history.entries(), (std::vector<std::string>{"a", "d"}));
  navigator_->visits.clear();
  // d is the last entry, so forward has nowhere to go and the selection must stay.
  press(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(selected(), std::optional<std::string>("d")) << "nothing later";
  EXPECT_FALSE(shell_->shortcuts().facts().can_go_forward);
  select("d");
  EXPECT_EQ(history.entries().size(), 2u) << "the same item twice is one entry";
}

TEST_F(Shell, HistoryKeepsFiftyAndSkipsDeletedItems) {
  open();
  std::vector<VaultItemPtr> many;
  // One item more than the history holds: i0 to i50 are 51 selections, so with room for fifty i0
  // falls out and i1 becomes the oldest.
  for (int i = 0; i < 51; ++i) many.push_back(item("i" + std::to_string(i)));
  vault_->show_items(many);
  for (int i = 0; i < 51; ++i) select("i" + std::to_string(i));
  auto& history = shell_->shortcuts().history();
  EXPECT_EQ(history.entries().size(), 50u);
  EXPECT_EQ(history.entries().front(), "i1") << "the oldest dropped";

  // Replaces the vault's items, so the entries left from the loop above no longer name anything
  // that exists.
  vault_->show_items({item("a"), item("b"), item("c")});
  select("a");
  select("b");
  select("c");
  // b disappears while it stands between a and c in the history. Back from c has to pass over it
  // and land on a.
  vault_->show_items({item("a"), item("c")});
  list_->setFocus();
  settle();
  press(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(selected(), std::optional<std::string>("a")) << "b is gone";
  // Whatever lies before a is one of the i items, which are gone from the vault, so it must not
  // count as somewhere to go back to.
  EXPECT_FALSE(shell_->shortcuts().facts().can_go_back);
  EXPECT_FALSE(scope_->read(reveal_secrets_provider)) << "every selection hides secrets";
}

// Checks both the return of the focus and its timing: the check straight after cancel() runs
// before any event has been handled, the one after settle() once the shell has had its turn.
TEST_F(Shell, ClosingADialogReturnsFocusToTheListAfterOneFrame) {
  open();
  list_->setFocus();
  settle();
  ASSERT_EQ(QApplication::focusWidget(), list_);
  auto answer = show_vault_name_dialog(*shell_, VaultNameDialog::Purpose::rename, "Work",
                                       l10n::localizations_for(core::AppLocale::En), ds::Scale());
  settle();
  auto* dialog = dynamic_cast<VaultNameDialog*>(window_->findChild<QWidget*>("rename_vault_dialog"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(QApplication::focusWidget(), list_) << "the dialog took the focus";
  // The focus falls back to the page, as it does when the dialog's control goes.
  shell_->parentWidget()->setFocusPolicy(Qt::StrongFocus);
  // The parent is the window itself, so the focus now rests on nothing useful, which is the state
  // the shell is expected to reclaim it from.
  shell_->parentWidget()->setFocus();
  dialog->cancel();
  EXPECT_EQ(QApplication::focusWidget(), shell_->parentWidget()) << "not before the frame";
  settle();
  EXPECT_EQ(QApplication::focusWidget(), list_);
}

// Typing as the keyboard does: into whatever holds the window's focus.
void type_in_window(QWidget& window, const QString& text) {
  // Keys go to the window, not to a widget, so the toolkit decides who gets them. A dialog that
  // failed to take the focus would show up as missing text. Only Latin-1 characters can be typed
  // this way.
  for (const QChar c : text) QTest::keyClick(window.windowHandle(), c.toLatin1());
  settle();
}

TEST_F(Shell, NewVaultAndRenameTakeTypingFromTheSwitchersMenu) {
  // In an English interface this stored name is shown as "My Vault", and the rename dialog has to
  // start from what is shown, not from what is stored.
  info_->vaults[0].name = "默认保险库";  // the stored default name
  info_->current = "v1";
  vault_->events = &events_;
  open();
  auto* switcher = window_->findChild<QWidget*>("vault_switcher");
  ASSERT_NE(switcher, nullptr);
  // Opens the switcher's menu with a click and picks an entry by keyboard, counting from zero. The
  // first Down lands on the first entry, so entry 4 takes five presses.
  const auto choose_from_menu = [&](int entry) {
    // The click is sent to the window, so the middle of the switcher is first turned into window
    // coordinates.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                      switcher->mapTo(window_.get(), switcher->rect().center()));
    // The menu opens once the vault list has been read (a closing one
    // lets presses through while it fades).
    ASSERT_TRUE(app_core::testing::process_events_until([&] {
      for (auto* menu : window_->findChildren<QWidget*>("zelvi_menu_overlay"))
        if (menu->isVisible() && !menu->testAttribute(Qt::WA_TransparentForMouseEvents)) return true;
      return false;
    }));
    for (int i = 0; i <= entry; ++i) QTest::keyClick(window_->windowHandle(), Qt::Key_Down);
    QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
    settle();
  };
  // The three vaults, then "New vault…", then "Rename current…".
  choose_from_menu(4);
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return window_->findChild<QWidget*>("rename_vault_dialog") != nullptr; }));
  auto* rename = window_->findChild<QWidget*>("rename_vault_dialog");
  ASSERT_NE(rename, nullptr);
  auto* name = rename->findChild<ds::ZelviInput*>("vault_name_input");
  EXPECT_EQ(name->text(), "My Vault") << "the name the sidebar shows";
  // Moves the cursor behind the name that is already there, so the space and the 2 are added to
  // it.
  QTest::keyClick(window_->windowHandle(), Qt::Key_End);
  QTest::keyClick(window_->windowHandle(), Qt::Key_Space);
  type_in_window(*window_, "2");
  EXPECT_EQ(name->text(), "My Vault 2");
  QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
  EXPECT_TRUE(app_core::testing::process_events_until(
      [&] { return std::ranges::find(events_, "rename_vault:v1:My Vault 2") != events_.end(); }));
  // The dialog may outlive its answer for a while. The menu must not be opened again until it is
  // hidden or gone, or the next click could land on the dialog.
  ASSERT_TRUE(app_core::testing::process_events_until([&] {
    auto* dialog = window_->findChild<QWidget*>("rename_vault_dialog");
    return dialog == nullptr || !dialog->isVisible();
  }));

  choose_from_menu(3);
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return window_->findChild<QWidget*>("create_vault_dialog") != nullptr; }));
  auto* create = window_->findChild<QWidget*>("create_vault_dialog");
  ASSERT_NE(create, nullptr);
  auto* field = create->findChild<ds::ZelviInput*>("vault_name_input");
  ASSERT_NE(field, nullptr);
  // Nothing is clicked between the menu and the typing: the name field must have taken the focus
  // by itself when the dialog opened.
  type_in_window(*window_, "Family");
  EXPECT_EQ(field->text(), "Family") << "the name field takes what is typed";
  ASSERT_TRUE(ds::testing::grab_to_png(*window_, "shell_create_vault_typed"));
  QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
  EXPECT_TRUE(app_core::testing::process_events_until(
      [&] { return std::ranges::find(events_, "create_named_vault:Family:v9") != events_.end(); }));
  ASSERT_TRUE(app_core::testing::process_events_until([&] {
    auto* dialog = window_->findChild<QWidget*>("create_vault_dialog");
    return dialog == nullptr || !dialog->isVisible();
  }));
  // The creation's last steps (the list scope, the views read again) end
  // before this test's services go: a late step would reach the next test.
  EXPECT_TRUE(app_core::testing::process_events_until(
      [&] { return std::ranges::find(events_, "set_list_scope") != events_.end(); }));
  settle();
}

TEST_F(Shell, TheHandOffWaitsForALateList) {
  // The last argument holds the list back, as when the page builds its list later than the shell.
  open({1200, 700}, "/", ds::Scale(), false);
  shell_->setFocus();
  settle();
  ASSERT_EQ(QApplication::focusWidget(), shell_);
  // After 300 ms there is still nothing to hand the focus to, and the shell keeps it. The list
  // attached now is found within the next 100 ms, so the shell goes on trying rather than giving
  // up after one attempt.
  timers_.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(QApplication::focusWidget(), shell_) << "no list yet";
  attach_list_pane();
  timers_.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(QApplication::focusWidget(), list_);
}

TEST_F(Shell, ANarrowWindowHandsSettingsToTheTabsAndADesktopOneStays) {
  // At 700 pixels wide the shell has no sidebar and no settings page of its own to show: it leaves
  // the tab to open as a pending action and goes home. At 1200 the same route is left alone.
  open({700, 700}, "/settings");
  EXPECT_EQ(shell_->mode(), LayoutMode::mobile);
  EXPECT_EQ(shell_->sidebar(), nullptr);
  EXPECT_EQ(scope_->read(core::pending_quick_action_provider), std::optional<std::string>("tab-settings"));
  EXPECT_EQ(navigator_->visits.back(), "go:/");
  // The scope outlives the window, so the action left by the narrow shell has to be cleared, or
  // the check after the second open would find it.
  scope_->set(core::pending_quick_action_provider, std::optional<std::string>());
  navigator_->visits.clear();
  window_.reset();
  open({1200, 700}, "/settings");
  EXPECT_EQ(shell_->mode(), LayoutMode::desktop);
  EXPECT_NE(shell_->sidebar(), nullptr);
  EXPECT_FALSE(scope_->read(core::pending_quick_action_provider));
  EXPECT_TRUE(navigator_->visits.empty());
  // The mapping on its own: some routes name a tab, others an action such as the generator, and an
  // item's route has neither, so it gives nothing.
  EXPECT_EQ(narrow_tab_for("/watchtower"), std::optional<std::string>("tab-security"));
  EXPECT_EQ(narrow_tab_for("/generator"), std::optional<std::string>("generator"));
  EXPECT_EQ(narrow_tab_for("/item/x"), std::nullopt);
}

TEST_F(Shell, AppEventsShowTheirNotices) {
  open({1200, 700}, "/item/a");
  select("a");
  // The provider holds a counter, and raising it by one is the event; the value itself carries no
  // meaning for this test.
  scope_->update(core::master_password_changed_elsewhere_provider, [](std::int64_t n) { return n + 1; });
  scope_->update(core::shared_vault_removed_provider, [](std::int64_t n) { return n + 1; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return toasts_.shown.size() == 2; }, 5000));
  // The number at the end is the duration added by the toast fake: 6000 ms here against 2000 ms
  // for the plain removal notice below.
  EXPECT_EQ(toasts_.shown[0],
            "info:Master password changed on another device · Use the new one next time you unlock.:6000");
  EXPECT_EQ(toasts_.shown[1], "info:You were removed from a shared vault; it has been removed from this device:2000");
  // The item on screen may belong to the vault that was removed, so the selection is dropped, the
  // shell goes home and v1 becomes the active vault.
  EXPECT_FALSE(selected());
  EXPECT_EQ(navigator_->visits.back(), "go:/");
  EXPECT_NE(std::ranges::find(events_, "set_active_vault:v1"), events_.end());

  // A removal that took changes made here names them, for longer.
  scope_->set(core::shared_vault_removed_unsynced_provider, std::vector<std::string>{"Bank", "Mail"});
  scope_->update(core::shared_vault_removed_provider, [](std::int64_t n) { return n + 1; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return toasts_.shown.size() == 3; }, 5000));
  EXPECT_EQ(toasts_.shown[2],
            "info:You were removed from a shared vault; it has been removed from this device, with these changes made "
            "here that had not synced: Bank, Mail:10000");
}

TEST(RemovalNotice, NamesTheUnsyncedChangesInBothLanguages) {
  using app_core::l10n::AppLocalizations;
  // The names are joined the way the language does it: with "、" in Chinese, with a comma and a
  // space in the English notice checked above. Without names the plain sentence is used.
  EXPECT_EQ(vault_ui::shell::removed_from_shared_vault_notice(AppLocalizations::zh(), {"银行", "邮箱"}).text,
            "你已被移出一个共享保险库,它已从这台设备上移除,这台设备上尚未同步的这些修改也随之移除:银行、邮箱");
  EXPECT_EQ(vault_ui::shell::removed_from_shared_vault_notice(AppLocalizations::en(), {}).text,
            std::string(AppLocalizations::en().shell_removed_from_shared_vault()));
}

TEST_F(Shell, EntriesReadAsButtonsWithTheirLabelAndSelectedState) {
  open();
  auto* sidebar = shell_->sidebar();
  ASSERT_NE(sidebar, nullptr);
  // Asks through the toolkit's accessibility layer, as a screen reader would, so role, name and
  // state are checked as they are published and not as the widget stores them.
  QAccessibleInterface* all = QAccessible::queryAccessibleInterface(sidebar->entry_view("all"));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->role(), QAccessible::Button);
  EXPECT_EQ(all->text(QAccessible::Name), "All Items");
  EXPECT_TRUE(all->state().selected);
  QAccessibleInterface* favorites = QAccessible::queryAccessibleInterface(sidebar->entry_view("favorites"));
  EXPECT_FALSE(favorites->state().selected);
  // An entry that is not selected still has to say that it could be, or a reader could not tell it
  // from an ordinary button.
  EXPECT_TRUE(favorites->state().selectable);
  // "Vault" stands in until the vault's facts have been read, so the test waits for the label to
  // change before comparing it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->switcher()->label_text() != "Vault"; }, 5000));
  EXPECT_EQ(sidebar->switcher()->label_text(), "Personal vault · v1") << "an unnamed vault by its id";
  QAccessibleInterface* lock = QAccessible::queryAccessibleInterface(sidebar->lock_button());
  EXPECT_EQ(lock->role(), QAccessible::Button);
  EXPECT_EQ(lock->text(QAccessible::Name), "Lock vault");
}

TEST_F(Shell, TheFooterFollowsAChangeOfLanguage) {
  open();
  auto* sidebar = shell_->sidebar();
  ASSERT_NE(sidebar, nullptr);
  EXPECT_EQ(sidebar->settings_button()->text(), "Settings");
  // The sidebar fetched before the switch is used after it as well, so the new texts have to
  // appear on the same widgets.
  scope_->set(core::locale_provider, core::AppLocale::Zh);
  settle();
  EXPECT_EQ(sidebar->settings_button()->text(), "设置");
  EXPECT_EQ(sidebar->lock_button()->toolTip(), "锁定保险库");
  EXPECT_EQ(sidebar->entry_view("all")->entry().label, "全部");
  ASSERT_TRUE(ds::testing::grab_to_png(*sidebar, "shell_sidebar_switched_to_chinese"));
}

TEST_F(Shell, TheLockButtonLeavesFirstAndReportsARefusedLock) {
  open();
  // The auth fake notes, at the moment lock is called, what read_unlocked returns. A false in
  // unlocked_at_lock_ therefore proves that the interface had already locked by then.
  auth_->unlocked_at_lock = &unlocked_at_lock_;
  auth_->read_unlocked = [this] { return scope_->read(core::is_unlocked_provider); };
  // Makes the core refuse. The interface must stay locked and on the unlock page all the same; the
  // refusal shows up as an error toast.
  auth_->lock_failure = core::AuthFailure{std::nullopt, "core busy"};
  QTest::mouseClick(shell_->sidebar()->lock_button(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(unlocked_at_lock_) << "the UI locked before the core was asked";
  EXPECT_FALSE(scope_->read(core::is_unlocked_provider));
  EXPECT_EQ(navigator_->visits.back(), "go:/unlock");
  ASSERT_EQ(toasts_.shown.size(), 1u);
  // Only the prefix and the reason are compared, so the sentence around them can change without
  // touching this test.
  EXPECT_EQ(toasts_.shown[0].substr(0, 6), "error:");
  EXPECT_NE(toasts_.shown[0].find("core busy"), std::string::npos);
}

TEST_F(Shell, TappingAnEntryOffHomeGoesHomeAndSelects) {
  open({1200, 700}, "/generator");
  auto* sidebar = shell_->sidebar();
  EXPECT_TRUE(sidebar->entry_view("generator")->entry().selected);
  QTest::mouseClick(sidebar->entry_view("favorites"), Qt::LeftButton);
  settle();
  EXPECT_EQ(navigator_->visits.back(), "go:/");
  EXPECT_EQ(scope_->read(sidebar_selection_provider).section, SidebarSection::favorites);
  // The navigator fake records the visit without showing a page, so the test plays the router's
  // part and puts the home page in place; the highlight is checked after that.
  shell_->set_page(new QWidget, "/");
  settle();
  EXPECT_TRUE(sidebar->entry_view("favorites")->entry().selected);
}

// A vault whose sidebar shows every security entry and seven categories:
// more entries than a default window holds.
std::vector<VaultItemPtr> seven_kinds_with_findings() {
  using app_core::models::ItemKind;
  const ItemKind kinds[] = {ItemKind::Login,    ItemKind::SecureNote, ItemKind::CreditCard, ItemKind::BankAccount,
                            ItemKind::Identity, ItemKind::Wifi,       ItemKind::Server};
  std::vector<VaultItemPtr> items;
  // The number of items so far serves as the id, which gives "0" to "6" and keeps the seven apart.
  for (ItemKind kind : kinds)
    items.push_back(item(std::to_string(items.size()), [kind](VaultItem& i) {
      i.kind = kind;
      // Sets the flags together on each item, so the security entries all have something to count
      // and the sidebar grows as long as it can.
      i.flags = {.reused = true, .weak = true, .pwned = true, .expiring = true, .expired = true};
      i.two_factor_supported = true;
      i.ai_readable = true;
    }));
  // One archived and one deleted item, whose dates matter only in being set.
  items.push_back(item("archived", [](VaultItem& i) { i.archived_at = 1; }));
  items.push_back(item("trashed", [](VaultItem& i) { i.deleted_at = 1; }));
  return items;
}

// The headings and entries the sidebar's scroll area shows only in part.
std::vector<std::string> rows_cut_at_the_edges(const DesktopSidebar& sidebar) {
  const auto* area = sidebar.findChild<QScrollArea*>();
  // The viewport's own coordinates are the common ground: each row below is mapped into them,
  // which takes the scroll position into account.
  const QRect shown = area->viewport()->rect();
  std::vector<std::string> cut;
  for (const QObject* child : area->widget()->children()) {
    // The children include objects that are not widgets, such as the layout, and the cast skips
    // them.
    const auto* row = qobject_cast<const QWidget*>(child);
    // Asks whether the row is visible relative to the list, so a row scrolled out of view still
    // passes here and is judged by its position instead.
    if (row == nullptr || !row->isVisibleTo(area->widget())) continue;
    const QRect box(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
    // A row counts as cut when it overlaps the viewport without fitting in it. In a viewport 300
    // high, a 26-pixel row at 290 reaches 316 and is reported; one at 310 lies wholly outside and
    // is not.
    if (box.intersects(shown) && !shown.contains(box))
      cut.push_back(row->objectName().toStdString() + " at " + std::to_string(box.top()) + ".." +
                    std::to_string(box.bottom() + 1) + " of " + std::to_string(shown.height()));
  }
  return cut;
}

TEST_F(Shell, TheSidebarShowsWholeEntriesAtEveryHeightAndScrollsToTheLast) {
  vault_->show_items(seven_kinds_with_findings());
  for (const auto locale : {core::AppLocale::En, core::AppLocale::Zh}) {
    scope_->set(core::locale_provider, locale);
    for (const int height : {600, 580, 560, 540, 520, 500}) {
      const std::string name = std::string(locale == core::AppLocale::En ? "en" : "zh") + "_" + std::to_string(height);
      SCOPED_TRACE(name);
      // Opens a new window for each height while the items and the language stay in the scope.
      open(QSize(940, height));
      auto* sidebar = shell_->sidebar();
      ASSERT_NE(sidebar, nullptr);
      const auto entries = sidebar->entry_views();
      // Makes sure the list is as full as intended; with fewer entries the checks below would
      // prove little.
      ASSERT_EQ(std::ranges::count_if(entries, [](auto* e) { return e->entry().key.starts_with("category:"); }), 7);
      for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->height(), 26);
        // bottom() of a rectangle is its last row of pixels, so one more is the first free row,
        // where the next entry may begin.
        EXPECT_GE(entries[i]->y(), entries[i - 1]->geometry().bottom() + 1) << "overlaps the entry above";
      }
      EXPECT_EQ(rows_cut_at_the_edges(*sidebar), std::vector<std::string>{});
      if (height == 600) ASSERT_TRUE(ds::testing::grab_to_png(*window_, "shell_sidebar_seven_categories_" + name));
      // The wheel walks down to the last entry, whole at every step.
      auto* area = sidebar->findChild<QScrollArea*>();
      // If nothing could scroll, the wheel loop below would end at once and still pass.
      ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "more entries than the window holds scroll";
      // Forty is only a limit against a bar that never comes to rest; the normal way out is a turn
      // of the wheel that no longer moves it.
      for (int step = 0; step < 40; ++step) {
        const int before = area->verticalScrollBar()->value();
        const QPointF at(20, 20);
        // An angle of -120 is one notch of an ordinary wheel towards the user, which scrolls down.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        settle();
        EXPECT_EQ(rows_cut_at_the_edges(*sidebar), std::vector<std::string>{}) << "step " << step;
        if (area->verticalScrollBar()->value() == before) break;
      }
      // Checked in the viewport's coordinates after the scrolling has ended, so the last entry has
      // to be reachable and whole there.
      const QWidget* last = entries.back();
      EXPECT_TRUE(area->viewport()->rect().contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())))
          << "the last category shows whole at the end";
      if (height == 500) ASSERT_TRUE(ds::testing::grab_to_png(*window_, "shell_sidebar_scrolled_to_end_" + name));
    }
  }
}

// Entries made anew (other kinds in the vault, then fewer) show with their
// list in one show, and none is hidden and shown again: each widget shown
// on its own under the shown sidebar has the toolkit ask the X server where
// the pointer is.
TEST_F(Shell, TheSidebarShowsItsNewEntriesInOneShow) {
  open();
  auto* sidebar = shell_->sidebar();
  ASSERT_NE(sidebar, nullptr);
  const std::string servers =
      "category:" + std::string(app_core::models::item_kind_core_text(app_core::models::ItemKind::Server));
  // The items from SetUp include no server, so this entry has to be made new by the first change.
  ASSERT_EQ(sidebar->entry_view(servers), nullptr);
  // First the list grows to nine items of seven kinds, then shrinks to one, so entries are both
  // added and taken away.
  const std::vector<std::vector<VaultItemPtr>> changes{seven_kinds_with_findings(), {item("a")}};
  for (const auto& items : changes) {
    // A new log for each change, begun before the items are replaced, so it holds just what that
    // change caused.
    ds::testing::VisibilityLog log(sidebar->findChild<QScrollArea*>()->viewport());
    vault_->show_items(items);
    settle();
    // True for the nine items, false for the single one, which is no server.
    EXPECT_EQ(sidebar->entry_view(servers) != nullptr, items.size() > 1);
    EXPECT_LE(log.shows(), 1) << log.describe();
    EXPECT_EQ(log.changed_twice(), std::vector<std::string>{}) << log.describe();
    const auto entries = sidebar->entry_views();
    ASSERT_FALSE(entries.empty());
    // A low count of shows would also come from entries that were never shown, so each one must be
    // visible and have a height as well.
    for (const SidebarNavEntry* entry : entries) {
      EXPECT_TRUE(entry->isVisible()) << entry->entry().key;
      EXPECT_GT(entry->height(), 0) << entry->entry().key;
    }
  }
}

// The app's router shows the new page within the tap, so the sidebar moves
// its highlight in place while the tapped entry's callback still runs.
TEST_F(Shell, AnEntryWhoseTapRedrawsTheSidebarAtOnceFinishesItsTap) {
  open({1200, 700}, "/generator");
  // Unlike the plain fake, which only records, this changes the page inside the navigator's call,
  // so the sidebar is updated before the click has returned.
  navigator_->on_go = [this](std::string_view location) { shell_->set_page(new QWidget, std::string(location)); };
  auto* sidebar = shell_->sidebar();
  SidebarNavEntry* favorites = sidebar->entry_view("favorites");
  ASSERT_FALSE(favorites->entry().selected);
  QTest::mouseClick(favorites, Qt::LeftButton);
  settle();
  // Compares the pointers: an entry replaced during its own tap would be destroyed while its
  // callback was still on the stack.
  EXPECT_EQ(sidebar->entry_view("favorites"), favorites) << "updated in place, not made anew";
  EXPECT_EQ(scope_->read(sidebar_selection_provider).section, SidebarSection::favorites);
  EXPECT_TRUE(favorites->entry().selected);
  EXPECT_FALSE(sidebar->entry_view("generator")->entry().selected);
  // Tapped again, the entry's new callback is the one that runs.
  QTest::mouseClick(sidebar->entry_view("all"), Qt::LeftButton);
  settle();
  EXPECT_EQ(scope_->read(sidebar_selection_provider).section, SidebarSection::all);
}

// The vault header's facts settle one by one after an unlock, most leaving
// what the sync badge says as it is: the badge stays (a new one shows on
// its own, which has the toolkit ask the X server where the pointer is),
// and one that says something else is made once.
TEST_F(Shell, TheSyncBadgeIsMadeAnewOnlyWhenItSaysSomethingElse) {
  open();
  auto* switcher = shell_->sidebar()->switcher();
  QWidget* badge = switcher->badge();
  ASSERT_NE(badge, nullptr);
  ds::testing::VisibilityLog log(switcher);
  // Has both facts read again with the same answers as before, so nothing the badge says can have
  // changed.
  scope_->invalidate(core::vault_info_provider);
  scope_->invalidate(core::sync_status_provider);
  settle();
  EXPECT_EQ(switcher->badge(), badge);
  EXPECT_EQ(log.shows(), 0) << log.describe();

  // Now the answer differs, and the badge must be replaced, with a single show and no widget shown
  // and hidden in turn.
  sync_->answer.enabled = true;
  sync_->answer.provider = "webdav";
  sync_->answer.last_success_at = QDateTime::currentDateTime();
  scope_->invalidate(core::sync_status_provider);
  settle();
  ASSERT_NE(switcher->badge(), badge);
  EXPECT_TRUE(switcher->badge()->isVisible());
  EXPECT_TRUE(static_cast<ds::SyncStatusBadge*>(switcher->badge())->shows_detail()) << "synced, and when";
  EXPECT_EQ(log.shows(), 1) << log.describe();
  EXPECT_EQ(log.changed_twice(), std::vector<std::string>{}) << log.describe();
}

// The vault header's sync status is cut only when the sidebar lacks the
// room: "Synced · just now" stands whole in either language at every zoom.
TEST_F(Shell, TheSyncStatusUnderTheVaultNameStandsWhole) {
  // Set before the windows open, so the first read of the sync status already gives a finished
  // sync.
  sync_->answer.enabled = true;
  sync_->answer.provider = "webdav";
  sync_->answer.last_success_at = QDateTime::currentDateTime();
  for (const auto locale : {core::AppLocale::En, core::AppLocale::Zh}) {
    for (const double factor : {0.8, 1.0, 1.1, 1.25, 1.5}) {
      SCOPED_TRACE(::testing::Message() << (locale == core::AppLocale::En ? "en " : "zh ") << factor);
      scope_->set(core::locale_provider, locale);
      const ds::Scale scale(factor);
      // The window grows with the zoom, so the sidebar has the same room in relation to its text
      // at each factor.
      open(QSize(scale.px(1000), scale.px(640)), "/", scale);
      auto* badge = window_->findChild<ds::SyncStatusBadge*>(QStringLiteral("sync_badge"));
      ASSERT_NE(badge, nullptr);
      ASSERT_TRUE(badge->shows_detail());
      // The badge carries this property only when it had to shorten the text, so its absence means
      // the label stands whole. The detail beside it is checked the same way.
      EXPECT_FALSE(badge->property("ds_cut_label").isValid()) << badge->width() << " of " << badge->sizeHint().width();
      EXPECT_FALSE(badge->property("ds_cut_detail").isValid()) << badge->width() << " of " << badge->sizeHint().width();
      if (factor == 1.1) {
        ASSERT_TRUE(ds::testing::grab_to_png(
            *shell_->sidebar(), std::string("shell_sidebar_synced_") + (locale == core::AppLocale::En ? "en" : "zh")));
      }
    }
  }
}

// Runs the fixture once for each pair of brightness and zoom.
class Screens : public Shell, public ::testing::WithParamInterface<std::tuple<ds::Brightness, double>> {};

TEST_P(Screens, SidebarAndVaultDialogsKeepTheirSizes) {
  const auto [brightness, factor] = GetParam();
  const ds::Scale scale(factor);
  // One leaked password and one Wi-Fi entry, so that the sidebar has a security entry and a second
  // category besides the fixed ones.
  vault_->show_items({item("a", [](VaultItem& i) { i.flags.pwned = true; }), item("b"),
                      item("w", [](VaultItem& i) { i.kind = app_core::models::ItemKind::Wifi; })});
  open(QSize(scale.px(1000), scale.px(640)), "/", scale);
  // open() installs the light theme, so the one under test is put over it, at the same zoom.
  ds::install_theme(*window_, ds::ZelviTheme::of(brightness), scale);
  settle();
  auto* sidebar = shell_->sidebar();
  ASSERT_NE(sidebar, nullptr);
  // 188 wide, or wider (up to its limit) where the longest label needs it:
  // no label is cut.
  EXPECT_GE(sidebar->width(), scale.px(sidebar_width));
  EXPECT_LE(sidebar->width(), scale.px(sidebar_width_max));
  for (const char* key : {"all", "pwned", "favorites"})
    EXPECT_LE(sidebar->entry_view(key)->needed_width(), sidebar->entry_view(key)->width()) << key;
  EXPECT_EQ(sidebar->entry_view("all")->height(), scale.px(sidebar_entry_height));
  EXPECT_EQ(sidebar->lock_button()->size(), scale.size(sidebar_lock_button_size, sidebar_lock_button_size));
  EXPECT_EQ(sidebar_icon_size, 15);
  // Names the screenshots by theme and percentage, such as "dark_150" for a zoom of 1.5, so the
  // four runs don't overwrite one another.
  const std::string suffix = std::string(brightness == ds::Brightness::dark ? "dark" : "light") + "_" +
                             std::to_string(static_cast<int>(factor * 100));
  ASSERT_TRUE(ds::testing::grab_to_png(*sidebar, "shell_sidebar_" + suffix));

  const auto& en = l10n::localizations_for(core::AppLocale::En);
  show_vault_name_dialog(*shell_, VaultNameDialog::Purpose::create, "", en, scale);
  settle();
  auto* create = dynamic_cast<VaultNameDialog*>(window_->findChild<QWidget*>("create_vault_dialog"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->content()->width(), scale.px(create_dialog_width));
  create->submit();  // empty: the error line shows
  settle();
  EXPECT_TRUE(create->error_line()->isVisible());
  EXPECT_EQ(create->error_line()->text(), "Please enter a vault name");
  ASSERT_TRUE(ds::testing::grab_to_png(*window_, "shell_create_vault_" + suffix));
  // Closed and settled before the next dialog opens, so the two don't overlap in the next
  // screenshot.
  create->cancel();
  settle();
  show_vault_name_dialog(*shell_, VaultNameDialog::Purpose::rename, "Work", en, scale);
  settle();
  auto* rename = dynamic_cast<VaultNameDialog*>(window_->findChild<QWidget*>("rename_vault_dialog"));
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(rename->content()->width(), scale.px(rename_dialog_width));
  ASSERT_TRUE(ds::testing::grab_to_png(*window_, "shell_rename_vault_" + suffix));
  rename->cancel();
}

// Two themes times two zooms make four runs.
INSTANTIATE_TEST_SUITE_P(AtTwoZooms, Screens,
                         ::testing::Combine(::testing::Values(ds::Brightness::light, ds::Brightness::dark),
                                            ::testing::Values(1.0, 1.5)));

TEST_F(Shell, TheVaultDialogsSubmitTrimmedNamesAndRenameIgnoresBlank) {
  open();
  const auto& en = l10n::localizations_for(core::AppLocale::En);
  // Two layers, because no answer and a cancelled dialog are different things: the outer one is
  // empty while the dialog is open, the inner one is empty when it was cancelled, and otherwise it
  // holds the name.
  std::optional<std::optional<std::string>> created;
  show_vault_name_dialog(*shell_, VaultNameDialog::Purpose::create, "", en, ds::Scale())
      .then(nullptr, [&](auto result) { created = *result; });
  settle();
  auto* dialog = dynamic_cast<VaultNameDialog*>(window_->findChild<QWidget*>("create_vault_dialog"));
  dialog->input()->set_text("  Family  ");
  // Return goes to whatever has the focus, so this also shows that the dialog gave it to a control
  // that submits.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, std::optional<std::string>("Family"));
  std::optional<std::optional<std::string>> renamed;
  show_vault_name_dialog(*shell_, VaultNameDialog::Purpose::rename, "Work", en, ds::Scale())
      .then(nullptr, [&](auto result) { renamed = *result; });
  settle();
  auto* rename = dynamic_cast<VaultNameDialog*>(window_->findChild<QWidget*>("rename_vault_dialog"));
  EXPECT_EQ(rename->input()->text(), "Work");
  // Spaces alone count as blank. Creating answers a blank name with an error line; renaming does
  // nothing at all and stays open.
  rename->input()->set_text("   ");
  rename->submit();
  settle();
  EXPECT_FALSE(renamed) << "still open";
  EXPECT_FALSE(rename->error_line()->isVisible()) << "and silent";
  rename->cancel();
  settle();
  // The outer layer is now filled and the inner one empty: the dialog has answered, and the answer
  // is that no name was chosen.
  EXPECT_EQ(renamed, std::optional<std::optional<std::string>>(std::optional<std::string>()));
}

}  // namespace main_shell_test
}  // namespace vault_ui::shell
