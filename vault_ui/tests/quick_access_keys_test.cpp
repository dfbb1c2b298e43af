/*
 * Exercises quick access from a key press to the effect of a command, with no real window. Key
 * decisions are a pure function of the press and a state snapshot, so they are tested as a table;
 * list steps and command filtering are plain functions too. Commands act through a host interface,
 * and the fake one here writes its calls to a log whose order the tests compare. Its tasks are
 * already finished when returned, except the share dialog's, so a command's effects can be checked
 * right after the call.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/async/future.hpp"
#include "vault_ui/vault/quick_access_keys.hpp"

namespace quick_access_keys_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace qa = vault_ui::vault::quick_access;
using app_core::l10n::AppLocalizations;
using qa::QaKey;
using qa::QaKeyAction;
using qa::QaKeyPress;
using qa::QaKeyState;

QaKeyPress press(QaKey key, bool ctrl = false, bool shift = false, bool alt = false, bool repeat = false) {
  return {.key = key, .ctrl = ctrl, .shift = shift, .alt = alt, .repeat = repeat};
}
// Ctrl is set for digits because the vault shortcut is Ctrl plus a number; adding Shift makes it a
// different chord that is not handled.
QaKeyPress digit(int d, bool shift = false) { return {.key = QaKey::Digit, .digit = d, .ctrl = true, .shift = shift}; }

// The common starting point: a typed query and the middle of three rows active, so a move in
// either direction has somewhere to go. Fields not named keep their defaults, and the cases switch
// them one by one.
QaKeyState listing() { return {.query_empty = false, .has_active_item = true, .list_size = 3, .active_index = 1}; }
// Keeps the list and query of listing() and adds command mode on top. Eight is also the number of
// commands an empty filter shows.
QaKeyState commands() {
  auto state = listing();
  state.command_mode = true;
  state.visible_commands = 8;
  return state;
}

struct KeyCase {
  const char* name;
  QaKeyPress press;
  QaKeyState state;
  // NotHandled leaves the key to whoever else wants it, while Handled uses it up without doing
  // anything.
  QaKeyAction action;
};

TEST(QuickAccessKeys, TheTableRowByRow) {
  auto empty_query = listing();
  empty_query.query_empty = true;
  auto saved = commands();
  saved.saved_query = true;
  auto no_commands = commands();
  no_commands.visible_commands = 0;
  auto selection = listing();
  selection.field_has_selection = true;
  auto caret_inside = listing();
  caret_inside.caret_at_end = false;
  auto no_item = listing();
  no_item.has_active_item = false;
  // Starts from no_item because a list without rows cannot have an active item either; setting the
  // size alone would describe an impossible state.
  auto empty_list = no_item;
  empty_list.list_size = 0;
  // Models a list that got shorter under the selection: index 7 with three rows, hence no active
  // item. Enter must then do nothing instead of acting on a row that is gone.
  auto shrunk = no_item;
  shrunk.active_index = 7;
  auto fill = listing();
  fill.fill_mode = true;
  // While an input method is composing text, Enter and Escape belong to it, so both must come back
  // NotHandled although each has a meaning in this state.
  auto composing = listing();
  composing.composing = true;
  // The number in a name is the row of the key table. Where conditions overlap, precedence is what
  // is tested: Shift beats Alt, and selected text beats copying the username so that the field's
  // own copy still works. Auto-repeat is accepted for Down, but a held Ctrl+C, Ctrl+W or Right is
  // not handled, so holding them doesn't repeat the action. Down with nothing to move to is
  // Handled, so it doesn't reach the text field.
  const std::vector<KeyCase> cases = {
      {"1 ctrl+w", press(QaKey::W, true), commands(), QaKeyAction::CloseDialog},
      {"1 ctrl+w repeat", press(QaKey::W, true, false, false, true), listing(), QaKeyAction::NotHandled},
      {"2 escape in command mode", press(QaKey::Escape), commands(), QaKeyAction::LeaveCommandMode},
      {"2 escape with query", press(QaKey::Escape), listing(), QaKeyAction::ClearQuery},
      {"2 escape empty", press(QaKey::Escape), empty_query, QaKeyAction::CloseDialog},
      {"3 left with saved query", press(QaKey::Left), saved, QaKeyAction::LeaveCommandMode},
      {"3 left without", press(QaKey::Left), commands(), QaKeyAction::NotHandled},
      {"4 down", press(QaKey::Down), commands(), QaKeyAction::CommandDown},
      {"4 down none visible", press(QaKey::Down), no_commands, QaKeyAction::Handled},
      {"5 up", press(QaKey::Up), commands(), QaKeyAction::CommandUp},
      {"6 enter", press(QaKey::Enter), commands(), QaKeyAction::RunSelectedCommand},
      {"6 enter none visible", press(QaKey::Enter), no_commands, QaKeyAction::NotHandled},
      {"7 ctrl+c in command mode", press(QaKey::C, true), commands(), QaKeyAction::NotHandled},
      {"8 ctrl+1", digit(1), listing(), QaKeyAction::SwitchVault},
      {"8 ctrl+shift+2", digit(2, true), listing(), QaKeyAction::NotHandled},
      {"9 ctrl+shift+c", press(QaKey::C, true, true), listing(), QaKeyAction::CopyPassword},
      {"9 shift wins over alt", press(QaKey::C, true, true, true), listing(), QaKeyAction::CopyPassword},
      {"10 ctrl+alt+c", press(QaKey::C, true, false, true), listing(), QaKeyAction::CopyCode},
      {"11 selection wins", press(QaKey::C, true), selection, QaKeyAction::NotHandled},
      {"12 ctrl+c", press(QaKey::C, true), listing(), QaKeyAction::CopyUsername},
      {"12 held ctrl+c", press(QaKey::C, true, false, false, true), listing(), QaKeyAction::NotHandled},
      {"12 no item", press(QaKey::C, true), no_item, QaKeyAction::NotHandled},
      {"13 ctrl+shift+o", press(QaKey::O, true, true), listing(), QaKeyAction::OpenInMain},
      {"14 shift+enter", press(QaKey::Enter, false, true), listing(), QaKeyAction::FillCurrentTab},
      {"14 shift wins over alt", press(QaKey::Enter, false, true, true), listing(), QaKeyAction::FillCurrentTab},
      {"14 ctrl+shift+enter", press(QaKey::Enter, true, true), listing(), QaKeyAction::CopyPasswordAndClose},
      {"15 alt+enter", press(QaKey::Enter, false, false, true), listing(), QaKeyAction::OpenAndFill},
      {"16 right at end", press(QaKey::Right), listing(), QaKeyAction::EnterCommandMode},
      {"16 right inside", press(QaKey::Right), caret_inside, QaKeyAction::NotHandled},
      {"16 right repeat", press(QaKey::Right, false, false, false, true), listing(), QaKeyAction::NotHandled},
      {"17 down", press(QaKey::Down), listing(), QaKeyAction::MoveDown},
      {"17 down repeat", press(QaKey::Down, false, false, false, true), listing(), QaKeyAction::MoveDown},
      {"17 down empty", press(QaKey::Down), empty_list, QaKeyAction::Handled},
      {"18 up", press(QaKey::Up), listing(), QaKeyAction::MoveUp},
      {"19 enter", press(QaKey::Enter), listing(), QaKeyAction::CopyPasswordAndClose},
      {"19 enter fill mode", press(QaKey::Enter), fill, QaKeyAction::FillActive},
      {"19 enter past the list", press(QaKey::Enter), shrunk, QaKeyAction::NotHandled},
      {"20 tab", press(QaKey::Other), listing(), QaKeyAction::NotHandled},
      {"composition ignored", press(QaKey::Enter), composing, QaKeyAction::NotHandled},
      {"composition escape", press(QaKey::Escape), composing, QaKeyAction::NotHandled},
  };
  for (const auto& c : cases) EXPECT_EQ(qa::decide_key(c.press, c.state).action, c.action) << c.name;
  // Positions count from zero while the keys count from one, so Ctrl+3 selects position 2.
  EXPECT_EQ(qa::decide_key(digit(3), listing()).vault_position, 2);
}

TEST(QuickAccessKeys, QtKeysMapAsTheTableNamesThem) {
  // The keypad's Enter and the main Return are two Qt keys but must act as one, and the keypad
  // modifier must not get in the way.
  EXPECT_EQ(qa::qa_key_press(Qt::Key_Enter, Qt::KeypadModifier, false).key, QaKey::Enter);
  EXPECT_EQ(qa::qa_key_press(Qt::Key_Return, Qt::NoModifier, false).key, QaKey::Enter);
  const auto meta = qa::qa_key_press(Qt::Key_C, Qt::MetaModifier, false);
  // Meta is kept apart from Ctrl, so Meta+C does not become a copy shortcut.
  EXPECT_FALSE(meta.ctrl);
  const auto two = qa::qa_key_press(Qt::Key_2, Qt::ControlModifier, false);
  EXPECT_EQ(two.key, QaKey::Digit);
  EXPECT_EQ(two.digit, 2);
  // A digit from the keypad is not a vault number: with the keypad modifier the same key and Ctrl
  // give Other.
  EXPECT_EQ(qa::qa_key_press(Qt::Key_2, Qt::ControlModifier | Qt::KeypadModifier, false).key, QaKey::Other);
  EXPECT_TRUE(qa::qa_key_press(Qt::Key_Down, Qt::NoModifier, true).repeat);
}

// Arguments are the current index and the row count. Steps stop at the ends and do not wrap, and
// an index left over from a longer list is brought back in range: up from 9 with three rows gives
// 2, not 8. An empty list gives 0, which callers must not take for a valid row.
TEST(QuickAccessKeys, StepsStayInRange) {
  EXPECT_EQ(qa::step_down(1, 3), 2u);
  EXPECT_EQ(qa::step_down(2, 3), 2u);
  EXPECT_EQ(qa::step_up(0, 3), 0u);
  EXPECT_EQ(qa::step_up(9, 3), 2u);  // the list shrank: to the last row
  EXPECT_EQ(qa::step_down(9, 3), 2u);
  EXPECT_EQ(qa::step_down(0, 0), 0u);
}

// decide_key only names the action, so the test applies each effect to the state by hand before
// the next press. Escape undoes one layer at a time: command mode, then the query, then the
// dialog.
TEST(QuickAccessKeys, EscapeThreeTimesFromCommandModeEnteredByRight) {
  auto state = commands();
  state.saved_query = true;
  EXPECT_EQ(qa::decide_key(press(QaKey::Escape), state).action, QaKeyAction::LeaveCommandMode);
  state = listing();  // the saved query is back
  EXPECT_EQ(qa::decide_key(press(QaKey::Escape), state).action, QaKeyAction::ClearQuery);
  state.query_empty = true;
  EXPECT_EQ(qa::decide_key(press(QaKey::Escape), state).action, QaKeyAction::CloseDialog);
}

// --- command filtering -------------------------------------------------------------

std::vector<std::string> words(const std::vector<qa::QaCmd>& cmds) {
  std::vector<std::string> out;
  for (auto cmd : cmds) out.emplace_back(qa::info_of(cmd).slash_word);
  return out;
}

TEST(QuickAccessCommands, FilterBySlashWordOrLabelInBothLanguages) {
  const auto& en = AppLocalizations::en();
  const auto& zh = AppLocalizations::zh();
  // Spaces around the word and its case are ignored, so "/ FAV " still finds favorite by the start
  // of its slash word.
  EXPECT_EQ(words(qa::visible_commands(qa::command_query("/ FAV "), en)), (std::vector<std::string>{"favorite"}));
  // No slash word contains the Chinese text, so these four are found by their translated labels.
  EXPECT_EQ(words(qa::visible_commands(qa::command_query("/复制"), zh)),
            (std::vector<std::string>{"copy-user", "copy-pass", "copy-totp", "copy-url"}));
  EXPECT_TRUE(qa::visible_commands(qa::command_query("/xyz"), en).empty());
  // A lone slash leaves an empty filter, which matches all eight commands.
  EXPECT_EQ(qa::visible_commands(qa::command_query("/"), en).size(), 8u);
  EXPECT_EQ(words(qa::visible_commands("trash", en)), (std::vector<std::string>{"delete"}));  // by the label
  // Text without a leading slash is not a command query and yields an empty string.
  EXPECT_EQ(qa::command_query("fav"), "");
  // The selected index must follow a shrinking result: 6 with two matches becomes 1, the last one.
  // With no matches it is 0, so the count has to be checked before indexing.
  EXPECT_EQ(qa::clamp_command_index(6, 2), 1u);
  EXPECT_EQ(qa::clamp_command_index(1, 2), 1u);
  EXPECT_EQ(qa::clamp_command_index(3, 0), 0u);
  EXPECT_TRUE(qa::info_of(qa::QaCmd::Delete).danger);
}

// --- running commands ---------------------------------------------------------------

class FakeHost final : public qa::QaCommandHost {
 public:
  // A pointer, so a test can change language on a host already in use. It must not be null, since
  // texts() dereferences it.
  const AppLocalizations* table = &AppLocalizations::en();
  bool exists = true;
  // When null, no detail is on hand and a command has to call fetch_detail, which shows in the log
  // as "fetch" plus the id.
  models::VaultItemPtr loaded;
  std::optional<qa::ShownCode> code;
  // What fetch_detail delivers. Left null, the fetch still succeeds but brings no item.
  models::VaultItemPtr fetched;
  // Without a value, generate_code fails instead of returning a code.
  std::optional<std::string> generated = "654321";
  std::vector<std::string> log;
  std::vector<std::string> toasts;
  // Three outcomes: true and false are the user's answers, and no value makes the confirmation
  // task fail.
  std::optional<bool> confirm_answer = true;
  std::function<void()> undo;
  std::function<void()> toast_ended;
  // Completed by the test to stand for the user closing the share dialog; until then the task from
  // show_share stays pending.
  app_core::async::Promise<void, svc::ServiceError> share_closed;
  // The task passed to hold_close, kept so a test can see when the window would be released.
  std::optional<svc::Task<void>> held;

  const AppLocalizations& texts() const override { return *table; }
  bool dialog_exists() const override { return exists; }
  // Besides logging, this clears exists, so tests can tell a closed dialog from one that stayed.
  void close_dialog() override {
    log.push_back("close");
    exists = false;
  }
  models::VaultItemPtr loaded_detail() const override { return loaded; }
  std::optional<qa::ShownCode> shown_code() const override { return code; }
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string& id) override {
    log.push_back("fetch " + id);
    return svc::Task<models::VaultItemPtr>::ready(fetched);
  }
  svc::Task<base::SecretString> generate_code(const base::SecretString&) override {
    if (!generated) return svc::Task<base::SecretString>::failed(svc::ServiceError{"bad secret"});
    return svc::Task<base::SecretString>::ready(base::SecretString(*generated));
  }
  void toast(const std::string& text) override { toasts.push_back(text); }
  // Closing is part of this call, so a "copy" entry is followed by "close". The secret is written
  // out in the log to let tests compare the exact value copied.
  svc::Task<void> copy_value_and_close(const std::string& label, base::SecretString value,
                                       const std::string& item_id) override {
    log.push_back("copy " + label + " " + std::string(value.view()) + " " + item_id);
    close_dialog();
    return svc::done_task();
  }
  // Unlike copy_value_and_close, this logs one entry and leaves the dialog open, so expected logs
  // for passwords have no "close".
  svc::Task<void> copy_password_and_close(const models::VaultItemPtr& item) override {
    log.push_back("copy password " + item->id);
    return svc::done_task();
  }
  void toggle_favorite(const std::string& id) override { log.push_back("favorite " + id); }
  void delete_item(const std::string& id) override { log.push_back("delete " + id); }
  void restore_item(const std::string& id) override { log.push_back("restore " + id); }
  svc::Task<bool> confirm_trash(const std::string& title, const std::string& message,
                                const std::string& confirm) override {
    log.push_back("confirm " + title + " | " + message + " | " + confirm);
    if (!confirm_answer) return svc::Task<bool>::failed(svc::ServiceError{"dismissed"});
    return svc::Task<bool>::ready(*confirm_answer);
  }
  // Both callbacks are stored, not called. The test decides when the user presses the action and
  // when the toast ends.
  void show_root_action_toast(const std::string& text, std::chrono::milliseconds duration, const std::string& action,
                              std::function<void()> on_action, std::function<void()> ended) override {
    log.push_back("root toast " + text + " " + std::to_string(duration.count()) + " " + action);
    undo = std::move(on_action);
    toast_ended = std::move(ended);
  }
  svc::Task<void> show_share(const std::string& id, const std::string& title) override {
    log.push_back("share " + id + " " + title);
    return share_closed.future();
  }
  svc::Task<void> open_in_editor(const std::string& id) override {
    log.push_back("edit " + id);
    return svc::done_task();
  }
  void hold_close(svc::Task<void> lingering) override {
    log.push_back("hold");
    held = std::move(lingering);
  }
};

// Carries just an id and a title, like a sparse list entry. Username, website and code are absent,
// so a command must find them in the detail or report them missing.
models::VaultItemPtr target_of(std::string id = "t1") {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = "GitHub";
  return models::share(item);
}

// Takes the item by value and shares the changed copy, so the item behind the pointer a caller
// dereferenced stays as it was.
models::VaultItemPtr with(models::VaultItem item, const std::function<void(models::VaultItem&)>& change) {
  change(item);
  return models::share(std::move(item));
}

using Log = std::vector<std::string>;

// A null target must be caught before anything is fetched, copied or closed; the user gets a hint
// in the current language and can still pick an item.
TEST(QuickAccessCommands, NoTargetAsksForAnItem) {
  auto host = std::make_shared<FakeHost>();
  qa::run_command(host, qa::QaCmd::CopyUser, nullptr);
  EXPECT_EQ(host->toasts, (Log{"Pick an item first, then type a command"}));
  host->table = &AppLocalizations::zh();
  qa::run_command(host, qa::QaCmd::Share, nullptr);
  EXPECT_EQ(host->toasts.back(), "请先选择一个条目，再输入命令");
  EXPECT_TRUE(host->exists);
}

TEST(QuickAccessCommands, MissingDataGivesAToastAndTheDialogStays) {
  struct Case {
    qa::QaCmd cmd;
    const char* toast;
  };
  for (const auto& c : {Case{qa::QaCmd::CopyUser, "This item has no username"},
                        Case{qa::QaCmd::CopyTotp, "This item has no code (TOTP)"},
                        Case{qa::QaCmd::CopyUrl, "This item has no website"}}) {
    // fetched is left null, so these cases also cover a fetch that brings no detail: the toast
    // appears and nothing is dereferenced or copied.
    auto host = std::make_shared<FakeHost>();
    qa::run_command(host, c.cmd, target_of());
    EXPECT_EQ(host->toasts, (Log{c.toast}));
    EXPECT_TRUE(host->exists);
  }
}

TEST(QuickAccessCommands, CopiesTakeTheDetailFirst) {
  auto host = std::make_shared<FakeHost>();
  host->fetched = with(*target_of(), [](auto& item) {
    item.username = "octo";
    item.urls = {"https://github.com/login", "https://gist.github.com"};
  });
  // No detail is loaded, so the fetch comes first and the username is taken from its result.
  qa::run_command(host, qa::QaCmd::CopyUser, target_of());
  EXPECT_EQ(host->log, (Log{"fetch t1", "copy Username octo t1", "close"}));
  host = std::make_shared<FakeHost>();
  host->loaded = with(*target_of(), [](auto& item) { item.urls = {"https://github.com/login"}; });
  // A loaded detail makes the fetch unnecessary, which is why the log has no "fetch" entry.
  qa::run_command(host, qa::QaCmd::CopyUrl, target_of());
  EXPECT_EQ(host->log, (Log{"copy Website https://github.com/login t1", "close"}));
  host = std::make_shared<FakeHost>();
  // Passwords take another route: the target goes straight to copy_password_and_close, with no
  // detail requested here.
  qa::run_command(host, qa::QaCmd::CopyPass, target_of());
  EXPECT_EQ(host->log, (Log{"copy password t1"}));
}

// The second field of ShownCode is the time the code has left. With 2 left the shown 111111 could
// expire before it is pasted, so the generated 654321 is copied; with 20 left the shown code is
// used as it is.
TEST(QuickAccessCommands, ACodeAboutToChangeIsMadeAfresh) {
  auto host = std::make_shared<FakeHost>();
  host->loaded = with(*target_of(), [](auto& item) { item.totp = base::SecretString("JBFHX9CSUMMI2IFV"); });
  host->code = qa::ShownCode{base::SecretString("111111"), 2};
  qa::run_command(host, qa::QaCmd::CopyTotp, target_of());
  EXPECT_EQ(host->log, (Log{"copy Code 654321 t1", "close"}));
  host = std::make_shared<FakeHost>();
  host->loaded = with(*target_of(), [](auto& item) { item.totp = base::SecretString("JBFHX9CSUMMI2IFV"); });
  host->code = qa::ShownCode{base::SecretString("111111"), 20};
  qa::run_command(host, qa::QaCmd::CopyTotp, target_of());
  EXPECT_EQ(host->log, (Log{"copy Code 111111 t1", "close"}));
  host = std::make_shared<FakeHost>();  // a failing generation keeps the shown code
  host->loaded = with(*target_of(), [](auto& item) { item.totp = base::SecretString("JBFHX9CSUMMI2IFV"); });
  host->code = qa::ShownCode{base::SecretString("222222"), 1};
  host->generated.reset();
  qa::run_command(host, qa::QaCmd::CopyTotp, target_of());
  EXPECT_EQ(host->log, (Log{"copy Code 222222 t1", "close"}));
}

TEST(QuickAccessCommands, EditAndFavorite) {
  auto host = std::make_shared<FakeHost>();
  qa::run_command(host, qa::QaCmd::Edit, target_of());
  // The dialog closes before the editor opens.
  EXPECT_EQ(host->log, (Log{"close", "edit t1"}));
  host = std::make_shared<FakeHost>();
  qa::run_command(host, qa::QaCmd::Favorite, target_of());
  // The wording follows the flag before the toggle: an item that was not a favorite reports
  // "Favorited", one that was reports its removal.
  EXPECT_EQ(host->toasts, (Log{"Favorited"}));
  EXPECT_EQ(host->log, (Log{"favorite t1", "close"}));
  host = std::make_shared<FakeHost>();
  qa::run_command(host, qa::QaCmd::Favorite, with(*target_of(), [](auto& item) { item.favorite = true; }));
  EXPECT_EQ(host->toasts, (Log{"Removed from favorites"}));
}

TEST(QuickAccessCommands, TrashIsConfirmedAndTheWindowWaitsForTheUndo) {
  auto host = std::make_shared<FakeHost>();
  qa::run_command(host, qa::QaCmd::Delete, target_of());
  // Asserted, not just expected, because the lines below index into the log and would read past
  // its end if entries were missing.
  ASSERT_EQ(host->log.size(), 5u);
  EXPECT_EQ(host->log[0],
            "confirm Move to Trash | \"GitHub\" will be moved to Trash. You can restore it under Settings → Trash "
            "(auto-deleted after 30 days). Continue? | Move to Trash");
  // The hold must come before the close: the window has to be told to wait while it is still
  // there, or it could go away with the undo toast. The toast offers Undo for 5000 milliseconds.
  EXPECT_EQ((Log(host->log.begin() + 1, host->log.end())),
            (Log{"delete t1", "hold", "close", "root toast Moved to Trash 5000 Undo"}));
  ASSERT_TRUE(host->held);
  EXPECT_FALSE(host->held->is_ready());
  // Undo restores the item by its id. The hold is released by the toast ending, which is a
  // separate callback.
  host->undo();
  EXPECT_EQ(host->log.back(), "restore t1");
  host->toast_ended();
  EXPECT_TRUE(host->held->is_ready());

  host = std::make_shared<FakeHost>();
  host->confirm_answer = false;
  qa::run_command(host, qa::QaCmd::Delete, target_of());
  // A refusal leaves just the confirmation in the log: nothing is deleted or held, and the dialog
  // stays open.
  EXPECT_EQ(host->log.size(), 1u);
  EXPECT_TRUE(host->exists);
  host->table = &AppLocalizations::zh();
  EXPECT_EQ(qa::trash_message(host->texts(), "GitHub"),
            "「GitHub」将移到回收站，可在「设置 → 回收站」恢复（30 天后永久删除）。继续吗？");
}

TEST(QuickAccessCommands, ShareKeepsTheWindowUntilItsDialogCloses) {
  auto host = std::make_shared<FakeHost>();
  qa::run_command(host, qa::QaCmd::Share, target_of());
  // As with the trash, holding comes first. The dialog then closes before the share dialog is
  // shown, and the pending share task keeps the window alive.
  EXPECT_EQ(host->log, (Log{"hold", "close", "share t1 GitHub"}));
  ASSERT_TRUE(host->held);
  EXPECT_FALSE(host->held->is_ready());
  // Completing the promise finishes the held task at once, with no event loop to run.
  host->share_closed.complete({});
  EXPECT_TRUE(host->held->is_ready());
}

// Enter outside fill mode copies what the kind is used for: the password
// of the password kinds, else the kind's main value from the detail (the
// list's copy has no kind fields); a missing one says so and stays.
TEST(QuickAccessCommands, EnterCopiesEachKindsMainValue) {
  using models::ItemKind;
  struct Case {
    ItemKind kind;
    const char* key;  // the kind field set in the detail; none: notes
    Log log;
    const char* missing;
  };
  // The same digits serve as the value for each kind, so the label and the field looked up are
  // what distinguish the rows. Notes are a plain member of the item, not an entry in extra, hence
  // the null key.
  const std::vector<Case> cases{
      {ItemKind::CreditCard,
       "number",
       {"fetch t1", "copy Card number 4242424242424242 t1", "close"},
       "This item has no card number"},
      {ItemKind::SshKey,
       "private_key",
       {"fetch t1", "copy Private key 4242424242424242 t1", "close"},
       "This item has no private key"},
      {ItemKind::Identity, "email", {"fetch t1", "copy Email 4242424242424242 t1", "close"}, "This item has no email"},
      {ItemKind::Membership,
       "membership_number",
       {"fetch t1", "copy Member ID 4242424242424242 t1", "close"},
       "This item has no member ID"},
      {ItemKind::SecureNote,
       nullptr,
       {"fetch t1", "copy Notes 4242424242424242 t1", "close"},
       "This item has no notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(models::item_kind_core_text(c.kind)));
    // The target has the kind but no value, so a copied value can only have come from the fetched
    // detail.
    const auto target = with(*target_of(), [&c](auto& item) { item.kind = c.kind; });
    auto host = std::make_shared<FakeHost>();
    host->fetched = with(*target, [&c](auto& item) {
      if (c.key != nullptr)
        item.extra = {{c.key, base::SecretString("4242424242424242")}};
      else
        item.notes = "4242424242424242";
    });
    qa::copy_main_and_close(host, target);
    EXPECT_EQ(host->log, c.log);
    host = std::make_shared<FakeHost>();
    // Here the detail is as bare as the target, so the lookup finds nothing and the kind's own
    // message must appear.
    host->fetched = target;
    qa::copy_main_and_close(host, target);
    EXPECT_EQ(host->toasts, (Log{c.missing}));
    EXPECT_TRUE(host->exists);
  }
  auto host = std::make_shared<FakeHost>();
  // One host can serve three calls because the fake's password copy leaves the dialog open. The
  // log holds no fetch, as these kinds skip the detail lookup.
  for (const auto kind : {ItemKind::Login, ItemKind::Wifi, ItemKind::Server})
    qa::copy_main_and_close(host, with(*target_of(), [kind](auto& item) { item.kind = kind; }));
  EXPECT_EQ(host->log, (Log{"copy password t1", "copy password t1", "copy password t1"}));
  host = std::make_shared<FakeHost>();
  host->table = &AppLocalizations::zh();
  host->fetched = with(*target_of(), [](auto& item) { item.kind = ItemKind::CreditCard; });
  qa::copy_main_and_close(host, host->fetched);
  EXPECT_EQ(host->toasts, (Log{"该条目没有卡号"}));
}

}  // namespace quick_access_keys_test
