// The shell's commands through a recording sink, the viewed-items history,
// and the shortcut sheet: its rows, its geometry and its screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/shell_commands.hpp"
#include "vault_ui/shell/shortcut_sheet.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/tests/shell_support.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::shell {
namespace shell_commands_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace state = app_core::state;
using shell_support::FakeVaultInfo;
using shell_support::RecordingVaultService;
using shell_support::ScriptedAuth;

// Handling one event can queue others, so a single pass may not be enough. The number of passes is
// fixed and no condition is awaited; work of unknown length goes through run(), which waits for
// its result.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Each request becomes one string in call order, so a test can compare the whole sequence and
// notice an extra or missing call. Frame callbacks are held back until next_frame(), which lets a
// test look at the state before and after the frame.
struct RecordingSink final : ShellCommandSink {
  std::vector<std::string> events;
  std::vector<std::function<void()>> frames;
  // Setting this to false plays a view that has gone while a command was still running.
  bool shown = true;
  bool mounted() const override { return shown; }
  void navigate(const std::string& path) override { events.push_back("go:" + path); }
  void after_next_frame(std::function<void()> callback) override {
    events.push_back("frame");
    frames.push_back(std::move(callback));
  }
  void focus_search() override { events.push_back("focus_search"); }
  // The id is part of the recorded string, so a test sees which item the command picked. The task
  // is already finished, so no event loop is needed for this step.
  core::Task<bool> copy_item_field(app_core::models::VaultItemPtr item, utils::ItemCopyField field) override {
    const char* name = field == utils::ItemCopyField::Username   ? "username"
                       : field == utils::ItemCopyField::Password ? "password"
                                                                 : "code";
    events.push_back(std::string("copy:") + name + ":" + item->id);
    return core::Task<bool>::ready(true);
  }
  core::Task<bool> open_website_and_fill(app_core::models::VaultItemPtr item) override {
    events.push_back("open_and_fill:" + item->id);
    return core::Task<bool>::ready(true);
  }
  core::Task<void> show_keyboard_shortcuts() override {
    events.push_back("sheet");
    return core::done_task();
  }
  void show_error(const std::string& message) override { events.push_back("error:" + message); }
  void next_frame() {
    // The callbacks are moved out before any of them runs. One that asks for another frame then
    // adds to the emptied list instead of the one being walked, and waits for the next call. The
    // clear() is needed because a moved-from vector has no guaranteed content.
    auto pending = std::move(frames);
    frames.clear();
    for (auto& f : pending) f();
  }
};

// Runs the real commands, history, scope and preferences against fake vault, vault list and
// sign-in services. Member order matters: the scope is built from the services above it, and the
// commands from the scope, sink and history, so moving a declaration could hand over something not
// yet constructed.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    ds::testing::ensure_widget_application();
    // Vault switching counts from zero in this order: 0 is v1, 1 is v2, 2 is v3, and 3 is past the
    // end.
    info_->vaults = {{"v1", "Personal", false, true}, {"v2", "Work", false, false}, {"v3", "Home", false, false}};
    // The fake gets a place to report the unlocked state it saw and a way to read it. That is how
    // the lock test can tell whether the UI or the core was locked first.
    auth_->unlocked_at_lock = &unlocked_at_lock_;
    auth_->read_unlocked = [this] { return scope_->read(core::is_unlocked_provider); };
    scope_->set(core::is_unlocked_provider, true);
    scope_->set(core::locale_provider, core::AppLocale::En);
    // These four items are what the selection tests move between; a test that needs others calls
    // show() again.
    vault_->show({"a", "b", "c", "d"});
    // What the shell view wires: every selection change reaches the history.
    recording_ = scope_->listen(core::selected_item_id_provider,
                                [this](const std::optional<std::string>&, const std::optional<std::string>& next) {
                                  history_.on_selection_changed(*scope_, next);
                                });
  }

  // Called while scope_ is being initialised, so the four services used here must be declared
  // before it. The casts to the base type match what the providers hold.
  std::vector<state::Override> overrides() {
    return {state::override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info_)),
            state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault_)),
            state::override_value(core::preferences_service_provider, preferences_),
            state::override_value(core::auth_service_provider, std::shared_ptr<core::AuthService>(auth_))};
  }

  // Starts a command and blocks until its task ends, then keeps the outcome in last_. A timeout
  // ends this helper, not the calling test, and leaves last_ as it was.
  void run(ShellIntent intent) {
    // Empty until the task reports back, which tells a running command apart from one that
    // finished with an error.
    std::optional<core::Task<void>::Result> result;
    commands_.run(intent).then(nullptr, [&](core::Task<void>::Result r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    // The command's end may have queued further events, so they are handled before the test looks
    // at any state.
    settle();
    last_ = std::move(*result);
  }
  // Goes through the provider, so the listener from SetUp updates the history as it does for any
  // other selection change.
  void select(const std::string& id) { scope_->set(core::selected_item_id_provider, std::optional<std::string>(id)); }

  // Declared first, so the directory exists before the preferences file is opened in it and
  // outlives everything that uses it.
  base::testing::TempDir dir_{"orbalen-shell-commands"};
  base::testing::TestClock clock_;
  std::shared_ptr<FakeVaultInfo> info_ = std::make_shared<FakeVaultInfo>();
  std::shared_ptr<RecordingVaultService> vault_ = std::make_shared<RecordingVaultService>(clock_);
  std::shared_ptr<core::PreferencesService> preferences_ =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(dir_ / "preferences.json"));
  std::shared_ptr<ScriptedAuth> auth_ = std::make_shared<ScriptedAuth>();
  // Starts as true, so a test that finds false knows the value was written during the lock.
  bool unlocked_at_lock_ = true;
  // The item list is bound before the scope is handed on, so the commands never see a scope
  // without it.
  std::unique_ptr<state::Scope> scope_ = [this] {
    auto scope = std::make_unique<state::Scope>(overrides());
    core::bind_item_list(*scope);
    return scope;
  }();
  RecordingSink sink_;
  ViewedHistory history_;
  ShellCommands commands_{*scope_, sink_, history_};
  // Declared after the scope and the history, so it is destroyed before both of them.
  state::Subscription recording_;
  core::Task<void>::Result last_{};
};

TEST_F(Commands, EachCommandHasItsEffect) {
  // The selection supplies the item for the edit, copy and fill commands further down.
  select("b");
  sink_.events.clear();
  run({ShellCommand::search});
  // Only the navigation and the frame request have happened so far; the focus call comes when the
  // frame runs.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"go:/", "frame"}));
  sink_.next_frame();
  EXPECT_EQ(sink_.events.back(), "focus_search") << "after the next frame";

  sink_.events.clear();
  run({ShellCommand::new_item});
  // Creating starts after the frame, not at once, so the state is still empty here. The next frame
  // sets it to a login, the kind used when none is chosen.
  EXPECT_EQ(scope_->read(core::creating_new_item_kind_provider), std::nullopt);
  sink_.next_frame();
  EXPECT_EQ(scope_->read(core::creating_new_item_kind_provider),
            std::optional<app_core::models::ItemKind>(app_core::models::ItemKind::Login));

  run({ShellCommand::edit});
  sink_.next_frame();
  EXPECT_EQ(scope_->read(core::editing_item_id_provider), std::optional<std::string>("b"));

  // The edit above left its own navigation events behind, which would spoil the exact comparison
  // below.
  sink_.events.clear();
  run({ShellCommand::copy_username});
  run({ShellCommand::copy_password});
  run({ShellCommand::copy_code});
  run({ShellCommand::open_and_fill});
  run({ShellCommand::settings});
  run({ShellCommand::shortcuts});
  // The list is exact: none of these six commands may request a frame or navigate elsewhere, and
  // every item command must name b.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"copy:username:b", "copy:password:b", "copy:code:b",
                                                    "open_and_fill:b", "go:/settings", "sheet"}));

  // Reveal and the sidebar are toggles kept in the scope, so each runs twice and has to return to
  // where it began.
  run({ShellCommand::reveal});
  EXPECT_TRUE(scope_->read(reveal_secrets_provider));
  run({ShellCommand::reveal});
  EXPECT_FALSE(scope_->read(reveal_secrets_provider));
  run({ShellCommand::toggle_sidebar});
  EXPECT_TRUE(scope_->read(sidebar_collapsed_provider));
  run({ShellCommand::toggle_sidebar});
  EXPECT_FALSE(scope_->read(sidebar_collapsed_provider));
}

// No item is selected here. Each command still has to finish normally, and even edit may not
// navigate or request a frame.
TEST_F(Commands, CommandsOnTheSelectedItemDoNothingWithoutOne) {
  for (auto command : {ShellCommand::edit, ShellCommand::copy_username, ShellCommand::copy_password,
                       ShellCommand::copy_code, ShellCommand::open_and_fill}) {
    run({command});
    EXPECT_TRUE(last_.has_value());
  }
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(Commands, LockTurnsTheUiLockedFirstAndAFailingCoreShowsTheLockError) {
  run({ShellCommand::lock});
  EXPECT_FALSE(unlocked_at_lock_) << "locked in the UI before the core is asked";
  EXPECT_FALSE(scope_->read(core::is_unlocked_provider));
  EXPECT_EQ(sink_.events, std::vector<std::string>{"go:/unlock"});

  // The first lock left the UI locked, so it is unlocked again; otherwise the check after the
  // failing lock would prove nothing.
  scope_->set(core::is_unlocked_provider, true);
  sink_.events.clear();
  // The fake now fails, with an Io error as the cause and a message that has been reworded on
  // purpose.
  auth_->lock_failure =
      core::AuthFailure{core::AuthError{"FfiError.io(field0: disk gone)", core::AuthErrorKind::Internal,
                                        core::ServiceError{"reworded", core::ErrorKind::Io, {}, "disk gone"}},
                        "disk gone"};
  run({ShellCommand::lock});
  EXPECT_TRUE(last_.has_value()) << "the failure is shown, not passed on";
  EXPECT_FALSE(scope_->read(core::is_unlocked_provider)) << "never left unlocked";
  // Both events are required in this order: the error is shown, and the user still ends up on the
  // unlock page although the core refused.
  ASSERT_EQ(sink_.events.size(), 2u);
  const auto& table = l10n::localizations_for(core::AppLocale::En);
  // The expected text is built from a different message with the same kind, so the wording has to
  // follow from the kind and the lock context, not from the failure's own text.
  EXPECT_EQ(sink_.events[0],
            "error:" + utils::friendly_error(utils::Failure{"x", core::ErrorKind::Io}, {"lock", &table}));
  EXPECT_EQ(sink_.events[1], "go:/unlock");

  sink_.events.clear();
  // Once mounted() is false, a lock that succeeds must leave the sink untouched.
  sink_.shown = false;
  auth_->lock_failure.reset();
  run({ShellCommand::lock});
  EXPECT_TRUE(sink_.events.empty()) << "no navigation once the view is gone";
}

TEST_F(Commands, SwitchVaultActivatesOnlyAnotherVaultOfTheList) {
  std::vector<std::string> calls;
  // The fake writes its calls here, so the test can see how far each switch got.
  info_->events = &calls;
  info_->current = "v2";
  // Index 3 with three vaults is out of range. The list is read to learn that, and the command
  // then ends without an error.
  run({ShellCommand::switch_vault, 3});
  EXPECT_TRUE(last_.has_value());
  EXPECT_EQ(calls, std::vector<std::string>{"list_vaults"}) << "beyond the list: nothing else";
  // Index 1 is v2, already current. Asking for the current vault is the last call, so the command
  // stops after comparing.
  run({ShellCommand::switch_vault, 1});
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_active_vault:v2"), 0) << "the current vault: nothing";
  EXPECT_EQ(calls.back(), "current_vault_id");
  // The sidebar is moved to the trash first, so that its return to the default after the switch
  // can be seen.
  scope_->set(sidebar_selection_provider, SidebarSelection{SidebarSection::trash, std::nullopt});
  run({ShellCommand::switch_vault, 0});
  EXPECT_TRUE(last_.has_value());
  // A real switch changes three places: the service, the saved preference and the sidebar
  // selection.
  EXPECT_EQ(info_->current, "v1");
  EXPECT_EQ(preferences_->active_vault_id(), "v1");
  EXPECT_EQ(scope_->read(sidebar_selection_provider), SidebarSelection{});
}

// Viewing a, b and c puts the position at 2, and two steps back bring it to 0. Selecting d then
// drops b and c, which lay ahead, and leaves a and d with the position at 1.
TEST_F(Commands, BackTwiceThenANewItemLeavesTheHistoryAThenD) {
  select("a");
  select("b");
  select("c");
  run({ShellCommand::back});
  run({ShellCommand::back});
  EXPECT_EQ(scope_->read(core::selected_item_id_provider), std::optional<std::string>("a"));
  // Going back changes the selection too, and the listener passes that on. The history has to
  // recognise its own step, or it would add a again and lose the way forward.
  EXPECT_EQ(history_.entries(), (std::vector<std::string>{"a", "b", "c"})) << "stepping never records";
  EXPECT_EQ(sink_.events.back(), "go:/");
  select("d");
  EXPECT_EQ(history_.entries(), (std::vector<std::string>{"a", "d"}));
  // step() reports the index it would reach, or nothing at the end of the history. Asking doesn't
  // move: the next line still counts from d at 1 and gets 0.
  EXPECT_EQ(commands_.step(+1), std::nullopt) << "forward disabled";
  EXPECT_EQ(commands_.step(-1), std::optional<std::size_t>(0));
  select("d");
  EXPECT_EQ(history_.entries().size(), 2u) << "the same item twice adds one entry";
}

TEST_F(Commands, SixtyViewedItemsKeepTheLastFifty) {
  // The fixture shows just a to d, so the sixty items are put in the vault before they are
  // selected.
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) ids.push_back("item-" + std::to_string(i));
  vault_->show(ids);
  for (const auto& id : ids) select(id);
  // Sixty entries minus the cap of fifty drops the ten oldest, item-0 to item-9. The position is
  // an index, so the newest entry is at 49, not 50.
  ASSERT_EQ(history_.entries().size(), 50u);
  EXPECT_EQ(history_.entries().front(), "item-10");
  EXPECT_EQ(history_.entries().back(), "item-59");
  EXPECT_EQ(history_.position(), 49);
}

TEST_F(Commands, BackSkipsADeletedItem) {
  select("a");
  select("b");
  select("c");
  // Item b disappears after it was viewed, while its history entry stays. Stepping back from c
  // passes over index 1 and lands on a at index 0.
  vault_->show({"a", "c", "d"});
  run({ShellCommand::back});
  EXPECT_EQ(scope_->read(core::selected_item_id_provider), std::optional<std::string>("a"));
  EXPECT_EQ(commands_.step(-1), std::nullopt) << "nothing earlier left";
  // Forward skips b in the same way and reaches c.
  run({ShellCommand::forward});
  EXPECT_EQ(scope_->read(core::selected_item_id_provider), std::optional<std::string>("c"));
}

// Reveal belongs to the item it was switched on for; without the reset, the next item's secrets
// would appear uncovered.
TEST_F(Commands, ANewSelectionTurnsRevealOff) {
  select("a");
  run({ShellCommand::reveal});
  ASSERT_TRUE(scope_->read(reveal_secrets_provider));
  select("b");
  EXPECT_FALSE(scope_->read(reveal_secrets_provider));
}

// Adds nothing to the fixture; it gives the shortcut sheet tests a suite name of their own.
class Sheet : public Commands {};

TEST_F(Sheet, TheQuickPanelRowShowsTheRegisteredElseTheChosenHotkey) {
  // A registered label wins over the chosen hotkey, because it is the combination that really
  // works.
  scope_->set(core::registered_hotkey_label_provider, std::optional<std::string>("Ctrl+Alt+Space"));
  EXPECT_EQ(quick_panel_keys(*scope_), QStringLiteral("Ctrl+Alt+Space"));
  // An empty optional means that no hotkey is registered, so the label of the choice is used
  // instead.
  scope_->set(core::registered_hotkey_label_provider, std::optional<std::string>());
  const auto& table = l10n::localizations_for(core::AppLocale::En);
  scope_->set(core::hotkey_choice_provider, core::HotkeyChoice::Auto);
  EXPECT_EQ(quick_panel_keys(*scope_).toStdString(), l10n::hotkey_choice_glyph(table, core::HotkeyChoice::Auto));
  // The quick panel keys are passed in as text and land in the first row of the first group. The
  // other rows come from the locale alone.
  const auto groups = shortcut_groups(core::AppLocale::En, QStringLiteral("Ctrl+Shift+Space"));
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].rows[0].keys, QStringLiteral("Ctrl+Shift+Space"));
  EXPECT_EQ(groups[0].rows[0].description, QStringLiteral("Open or close the quick panel"));
  // These counts change with every shortcut added or removed, and so does the row total in the
  // layout test below.
  EXPECT_EQ(groups[1].rows.size(), 21u);
  EXPECT_EQ(groups[2].rows.size(), 11u);
  EXPECT_EQ(groups[3].rows.size(), 3u);
  EXPECT_EQ(groups[1].rows[14].keys, QString::fromUtf8("Ctrl+1 \u2013 Ctrl+9"));
  EXPECT_EQ(groups[1].rows[15].keys, QString::fromUtf8("Alt+\u2190  Alt+\u2192"));
  // Two spaces separate alternative keys in one row. The fitting test splits the text on them, so
  // the separator has to stay.
  EXPECT_EQ(groups[2].rows[5].keys, QStringLiteral("Ctrl+C  Ctrl+Shift+C  Ctrl+Alt+C"));
  EXPECT_EQ(groups[3].rows[0].keys, QStringLiteral("Ctrl+\\"));
  // The keys are a dummy text here, since these checks look at headings and descriptions.
  const auto chinese = shortcut_groups(core::AppLocale::Zh, QStringLiteral("x"));
  EXPECT_EQ(chinese[0].heading, QString::fromUtf8("全局"));
  EXPECT_EQ(chinese[3].rows[2].description, QString::fromUtf8("生成强密码并复制"));
  EXPECT_EQ(shortcut_sheet_title(core::AppLocale::Zh), QString::fromUtf8("键盘快捷键"));
}

TEST_F(Sheet, TheChosenHotkeyLabelWhenNoneIsRegistered) {
  const auto& table = l10n::localizations_for(core::AppLocale::En);
  // The label is compared with the shared glyph function, not with fixed text, so both places must
  // agree for each choice.
  for (auto choice : {core::HotkeyChoice::Auto, core::HotkeyChoice::CmdShiftSpace, core::HotkeyChoice::OptShiftSpace}) {
    scope_->set(core::hotkey_choice_provider, choice);
    EXPECT_EQ(quick_panel_keys(*scope_).toStdString(), l10n::hotkey_choice_glyph(table, choice));
  }
}

// The parameter picks the theme: false is light, true is dark.
class SheetShots : public Sheet, public ::testing::WithParamInterface<bool> {};

TEST_P(SheetShots, TheSheetKeepsItsMeasuresAndClosesWithDone) {
  const bool dark = GetParam();
  QWidget window;
  // The theme goes on the window before the sheet opens, so the sheet is built and drawn with it.
  ds::install_theme(window, dark ? ds::ZelviTheme::dark() : ds::ZelviTheme::light());
  window.setAutoFillBackground(true);
  window.resize(560, 760);
  window.show();
  scope_->set(core::registered_hotkey_label_provider, std::optional<std::string>("Ctrl+Shift+Space"));
  bool closed = false;
  // The task ends when the sheet closes, so the flag shows whether the button really closed it.
  show_keyboard_shortcuts(window, *scope_).then(nullptr, [&](auto) { closed = true; });
  settle();
  auto* content = window.findChild<QWidget*>(QStringLiteral("shortcut_sheet_content"));
  ASSERT_NE(content, nullptr);
  // The window is 560 wide, yet the content has to stay between 401 and 420: it is capped, but
  // uses nearly all of the cap.
  EXPECT_LE(content->width(), 420);
  EXPECT_GT(content->width(), 400);
  const auto headings = content->findChildren<QLabel*>(QStringLiteral("shortcut_heading"));
  const auto rows = content->findChildren<QWidget*>(QStringLiteral("shortcut_row"));
  ASSERT_EQ(headings.size(), 4);
  // The first group has 2 rows, and the others 21, 11 and 3, which makes 37.
  ASSERT_EQ(rows.size(), 2 + 21 + 11 + 3);
  for (QWidget* row : rows) {
    auto* keys = row->findChild<QLabel*>(QStringLiteral("shortcut_keys"));
    auto* description = row->findChild<QLabel*>(QStringLiteral("shortcut_description"));
    ASSERT_TRUE(keys && description);
    EXPECT_EQ(keys->width(), 168);
    // With the keys 168 wide and a gap of 12, each description starts 180 to the right of where
    // its keys start.
    EXPECT_EQ(description->x() - (keys->x() + keys->width()), 12);
    EXPECT_EQ(keys->y(), 5) << "5 above";
    EXPECT_GE(row->height() - (description->y() + description->height()), 5) << "5 below";
    // Plain text keeps Qt from guessing a format, so key names are drawn character by character.
    EXPECT_EQ(keys->textFormat(), Qt::PlainText);
  }
  EXPECT_EQ(headings[0]->y(), 0);
  EXPECT_EQ(rows[0]->y() - (headings[0]->y() + headings[0]->height()), 4) << "4 under a heading";
  // The first group has two rows, so rows[1] is its last one and the next heading follows it.
  EXPECT_EQ(headings[1]->y() - (rows[1]->y() + rows[1]->height()), 14) << "14 before the second group";
  EXPECT_EQ(headings[0]->font().pixelSize(), 11);
  EXPECT_EQ(headings[0]->font().weight(), QFont::Medium);
  // The picture has to be taken before the click below, which closes the sheet.
  auto shot = ds::testing::grab_to_png(window, dark ? "shortcut_sheet_dark" : "shortcut_sheet_light");
  ASSERT_TRUE(shot.has_value()) << shot.error();
  auto* done = window.findChild<ds::ZelviButton*>(QStringLiteral("shortcut_sheet_done"));
  ASSERT_NE(done, nullptr);
  // A simulated mouse click goes through the button's own event handling, so a button that is
  // disabled would fail the test.
  QTest::mouseClick(done, Qt::LeftButton);
  settle();
  EXPECT_TRUE(closed);
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, SheetShots, ::testing::Values(false, true));

// Every key label is drawn whole, in either language and at every zoom:
// none is cut at its column's edge or under the row below.
TEST_F(Sheet, EveryKeyLabelFitsItsCellAtEveryZoom) {
  for (const auto locale : {core::AppLocale::En, core::AppLocale::Zh}) {
    // Two languages and five factors give ten windows, each with its own theme and sheet.
    for (const double factor : {0.8, 1.0, 1.1, 1.25, 1.5}) {
      // Without this line a failure would not say which language and zoom it came from.
      SCOPED_TRACE(::testing::Message() << (locale == core::AppLocale::En ? "en " : "zh ") << factor);
      scope_->set(core::locale_provider, locale);
      const ds::Scale scale(factor);
      QWidget window;
      ds::install_theme(window, ds::ZelviTheme::light(), scale);
      // The window grows with the zoom, from 752 by 608 at 0.8 to 1410 by 1140 at 1.5, so the
      // proportions stay the same and just the scaling is tested.
      window.resize(static_cast<int>(940 * factor), static_cast<int>(760 * factor));
      window.show();
      auto closed = show_keyboard_shortcuts(window, *scope_, scale);
      settle();
      auto* content = window.findChild<QWidget*>(QStringLiteral("shortcut_sheet_content"));
      ASSERT_NE(content, nullptr);
      for (auto* keys : content->findChildren<QLabel*>(QStringLiteral("shortcut_keys"))) {
        // Alternatives may go one under the other, but each stands whole.
        const QFontMetricsF metrics(keys->font());
        // Each alternative is measured alone. "Ctrl+C  Ctrl+Shift+C  Ctrl+Alt+C" gives three
        // pieces; the row may wrap between them, but the widest piece must fit the column.
        for (const QString& alternative : keys->text().split(QStringLiteral("  ")))
          EXPECT_LE(metrics.horizontalAdvance(alternative), keys->contentsRect().width()) << alternative.toStdString();
        EXPECT_LE(keys->minimumSizeHint().width(), keys->width()) << "cut: " << keys->text().toStdString();
        // After wrapping, the label needs the height of all its lines, otherwise the lower ones
        // would be cut off.
        EXPECT_GE(keys->height(), keys->heightForWidth(keys->width())) << keys->text().toStdString();
        // Widget heights are whole pixels while the font metrics are fractional, so the font
        // height is rounded down before comparing.
        EXPECT_GE(keys->height(), std::floor(metrics.height())) << keys->text().toStdString();
      }
      // The factor is the same literal as in the list, so comparing the doubles is exact and one
      // picture is taken.
      if (locale == core::AppLocale::En && factor == 1.1) {
        // The quick panel's three copy keys, where a person looks for them.
        auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("shortcut_sheet_scroll"));
        ASSERT_NE(scroll, nullptr);
        // The trailing spaces matter: they match a row where Ctrl+Alt+C is followed by another
        // alternative, not the copy row, where it comes last. That row is scrolled to first and
        // the copy row second, so the copy row is sure to be in view.
        for (auto* keys : content->findChildren<QLabel*>(QStringLiteral("shortcut_keys")))
          if (keys->text().contains(QStringLiteral("Ctrl+Alt+C  "))) scroll->ensureWidgetVisible(keys);
        for (auto* keys : content->findChildren<QLabel*>(QStringLiteral("shortcut_keys")))
          if (keys->text().startsWith(QStringLiteral("Ctrl+C  "))) scroll->ensureWidgetVisible(keys);
        settle();
        ASSERT_TRUE(ds::testing::grab_to_png(window, "shortcut_sheet_zoom_1_1"));
      }
      // The sheet is closed and its events are handled before the window is destroyed at the end
      // of the round.
      if (auto* done = window.findChild<ds::ZelviButton*>(QStringLiteral("shortcut_sheet_done"))) done->click();
      settle();
    }
  }
}

// In the smallest vault window the list scrolls between the title and the
// button; "Done" sits below it, inside the panel, never over a row.
TEST_F(Sheet, InALowWindowDoneStaysBelowTheList) {
  QWidget window;
  ds::install_theme(window, ds::ZelviTheme::light());
  // At a height of 600 the 37 rows can't all be shown, so the list has to give way and not the
  // button.
  window.resize(940, 600);
  window.show();
  show_keyboard_shortcuts(window, *scope_);
  settle();
  auto* panel = window.findChild<QWidget*>(QStringLiteral("shortcut_sheet_panel"));
  auto* scroll = window.findChild<QWidget*>(QStringLiteral("shortcut_sheet_scroll"));
  auto* done = window.findChild<ds::ZelviButton*>(QStringLiteral("shortcut_sheet_done"));
  ASSERT_TRUE(panel && scroll && done);
  // The list and the button may have different parents, so both are mapped into the panel's
  // coordinates before they are compared.
  const QRect list(scroll->mapTo(panel, QPoint(0, 0)), scroll->size());
  const QRect button(done->mapTo(panel, QPoint(0, 0)), done->size());
  EXPECT_LE(list.bottom(), button.top());
  EXPECT_TRUE(panel->rect().contains(button));
  // The panel has to shrink with the window; otherwise the button could be inside the panel and
  // still be out of sight.
  EXPECT_LE(panel->height(), window.height());
  ASSERT_TRUE(ds::testing::grab_to_png(window, "shortcut_sheet_low_window"));
}

}  // namespace shell_commands_test
}  // namespace vault_ui::shell
