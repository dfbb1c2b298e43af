// The settings page, its pickers and dialogs on fake services and virtual
// timers, offscreen: what each tap does, what the dialogs say and hand back,
// and screenshots of the page and every dialog in both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app_core/services/app_version.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/tour_overlay.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/mobile/feature_tour.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/settings/poster_dialog.hpp"
#include "vault_ui/settings/settings_page.hpp"
#include "vault_ui/settings/settings_routes.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/panes/app_notice_banner.hpp"

namespace settings_page_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
namespace support = vault_ui::auth_pages_support;
using st::RowId;

// Normal and error messages go to separate lists, so a test can tell which kind was used. The
// duration, the label and the callback of an action toast are not kept.
class RecordingToasts final : public vault_ui::utils::ToastPresenter {
 public:
  std::vector<std::string> shown;
  std::vector<std::string> errors;
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { errors.push_back(message); }
};

// Password changes, key rotations and locking stay open until the test answers them, which makes
// the busy state observable. The remaining calls finish at once with a default success.
class ChangeAuth final : public core::AuthService {
 public:
  support::Held<void, core::AuthFailure> changes;
  support::Held<core::RotationResult, core::AuthFailure> rotations;
  support::Held<void, core::AuthFailure> locks;
  std::vector<std::pair<std::string, std::string>> calls;  // old, new

  core::AuthTask<void> unlock(const base::SecretString&) override { return core::AuthTask<void>::ready({}); }
  core::AuthTask<void> create_vault(const base::SecretString&) override { return core::AuthTask<void>::ready({}); }
  core::AuthTask<core::JoinOutcome> bootstrap_from_sync(const core::SyncJoin&) override {
    return core::AuthTask<core::JoinOutcome>::ready({});
  }
  core::AuthTask<void> change_master_password(const base::SecretString& next,
                                              const base::SecretString& current) override {
    // The call takes the new password first; the pair is stored the other way round. Both change
    // methods write to this list, so an empty list proves that neither was reached.
    calls.emplace_back(current.view(), next.view());
    return changes.call();
  }
  core::AuthTask<core::RotationResult> change_master_password_and_rotate_keys(
      const base::SecretString& next, const base::SecretString& current) override {
    calls.emplace_back(current.view(), next.view());
    return rotations.call();
  }
  core::AuthTask<void> send_lock() override { return locks.call(); }
};

// Enabling and disabling write to the same capability that later reads return, so the page sees
// the effect of its own call. The counters show how often each operation was asked for.
class SwitchBiometric final : public core::BiometricService {
 public:
  core::BiometricCapability answer{true, true, false, false};
  int capability_calls = 0;
  int disables = 0;
  bool enable_answer = true;
  int enables = 0;
  bool verify_answer = true;
  int verifies = 0;

  core::Task<core::BiometricCapability> capability() override {
    ++capability_calls;
    return core::Task<core::BiometricCapability>::ready(answer);
  }
  core::Task<bool> enable() override {
    ++enables;
    // A refused enabling leaves the capability as it was, so the switch must stay off afterwards.
    if (enable_answer) answer.enabled = true;
    return core::Task<bool>::ready(enable_answer);
  }
  core::Task<void> disable() override {
    ++disables;
    answer.enabled = false;
    return core::done_task();
  }
  core::Task<core::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return core::Task<core::BiometricUnlockResult>::ready(core::BiometricUnlockResult::Canceled);
  }
  core::Task<bool> verify(const std::string&) override {
    ++verifies;
    return core::Task<bool>::ready(verify_answer);
  }
  core::Task<void> cancel_pending_prompt() override { return core::done_task(); }
  core::Task<void> renew_if_needed() override { return core::done_task(); }
};

// The address is noted before the answer is given, so a launch that reports failure still appears
// in opened.
class FakeLauncher final : public vault_ui::utils::UrlLauncher {
 public:
  bool answer = true;
  std::vector<QUrl> opened;
  core::Task<bool> open_external(const QUrl& url) override {
    opened.push_back(url);
    return core::Task<bool>::ready(answer);
  }
};

// Each request stays open until the test answers it through choices, so the poster can be examined
// in the middle of a save.
class HeldSaveDialog final : public vault_ui::utils::SaveDialog {
 public:
  support::Held<std::optional<std::filesystem::path>, core::ServiceError> choices;
  std::vector<std::string> names;
  core::Task<std::optional<std::filesystem::path>> choose(const std::string& name,
                                                          const std::vector<vault_ui::utils::FileTypeGroup>&) override {
    names.push_back(name);
    return choices.call();
  }
};

// A complete setting for one settings page: fake services, virtual time and a window. The page
// gets them through scope overrides or through its parts, many of them as pointers or callbacks
// into this object, so a Page must stay alive and in place while its window does.
struct Page {
  explicit Page(core::AppLocale locale = core::AppLocale::En, ds::Brightness brightness = ds::Brightness::light,
                std::optional<std::string> version = std::string("1.4.2"))
      : clock(base::WallTime(std::chrono::milliseconds(1'760'000'000'000))), timers(clock) {
    // The application must exist before any widget. That is why the window is a pointer filled
    // further down: a QWidget member would be built before this line runs.
    ds::testing::ensure_widget_application();
    // The preferences live in a temporary folder of this Page, so no choice carries over from one
    // test or loop round to the next.
    preferences = std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder.path() / "p.json"));
    // The service writes into board, which the test also holds and can read directly.
    clipboard = std::make_shared<core::ClipboardSecurityService>(std::make_unique<project_fakes::BoardClipboard>(board),
                                                                 timers);
    using app_core::state::override_build;
    using app_core::state::override_value;
    std::vector<app_core::state::Override> overrides{
        override_value(core::auth_service_provider, std::shared_ptr<core::AuthService>(auth)),
        override_value(core::biometric_service_provider, std::shared_ptr<core::BiometricService>(biometric)),
        override_value(core::preferences_service_provider, preferences),
        override_value(core::clipboard_security_service_provider, clipboard),
        override_value(
            core::vault_service_provider,
            std::shared_ptr<core::VaultService>(std::make_shared<app_core::testing::MemoryVaultService>(clock))),
        override_value(vault_ui::router::navigator_provider, std::shared_ptr<vault_ui::router::Navigator>(navigator)),
    };
    // With a version text the provider is ready at once; without one it stays open until the test
    // completes version_promise. The choice is made when the provider is built, not here.
    overrides.push_back(override_build(core::app_version_provider, [this](app_core::state::Watch&) {
      if (version_text) return core::Task<std::string>::ready(*version_text);
      return version_promise.future();
    }));
    // Set before the scope exists, because the override above reads version_text when the provider
    // is first built.
    version_text = std::move(version);
    scope = std::make_unique<app_core::state::Scope>(std::move(overrides));
    scope->set(core::locale_provider, locale);
    // Starts unlocked, so a test that locks can watch the value turn false.
    scope->set(core::is_unlocked_provider, true);
    window = std::make_unique<QWidget>();
    window->resize(720, 900);
    ds::install_theme(*window, ds::ZelviTheme::of(brightness));
  }

  // An empty narrow leaves the choice of layout to the page, which then goes by width: 1100 pixels
  // gives the wide one, 420 the narrow one. A set value decides regardless of the size.
  st::SettingsPage& open(std::optional<bool> narrow = false, QSize size = QSize(720, 900)) {
    window->resize(size);
    st::SettingsPageParts parts;
    parts.scope = scope.get();
    parts.toasts = &toasts;
    parts.root = window.get();
    parts.clock = &clock;
    parts.launcher = launcher;
    parts.save_dialog = save_dialog;
    // The path is read when the page asks for it, so a test can set cli_path at any time before
    // that.
    parts.locate_cli = [this] { return cli_path; };
    parts.copy = [this](const QString& text) { copied.push_back(text.toStdString()); };
    // The draw is fixed at 0, which makes the poster's shuffling repeatable.
    parts.poster_draw = [](long) { return 0L; };
    parts.narrow = narrow;
    parts.notice_banner = notice;
    // The window is the page's parent and deletes it; page is just a borrowed pointer.
    page = new st::SettingsPage(std::move(parts), window.get());
    page->setGeometry(window->rect());
    window->show();
    settle();
    return *page;
  }

  // Runs several rounds because handling one event can post another, for example a rebuild after a
  // provider change. Deferred deletions are sent by hand, since processEvents alone does not carry
  // them out without a running event loop; closed dialogs would otherwise still be found.
  static void settle() {
    for (int i = 0; i < 6; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Searches the whole window, so it also finds dialogs opened as its children. The result is null
  // if no child has both the type and the name.
  template <class T>
  T* find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  std::vector<vault_ui::mobile::SheetRoute*> sheets() const { return vault_ui::mobile::open_sheet_routes(*window); }

  base::testing::TempDir folder{"orbalen-settings-page"};
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers;
  std::shared_ptr<ChangeAuth> auth = std::make_shared<ChangeAuth>();
  std::shared_ptr<SwitchBiometric> biometric = std::make_shared<SwitchBiometric>();
  std::shared_ptr<support::FakeNavigator> navigator = std::make_shared<support::FakeNavigator>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::shared_ptr<HeldSaveDialog> save_dialog = std::make_shared<HeldSaveDialog>();
  std::shared_ptr<core::PreferencesService> preferences;
  std::shared_ptr<std::optional<std::string>> board = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<core::ClipboardSecurityService> clipboard;
  std::optional<std::string> version_text;
  app_core::async::Promise<std::string, core::ServiceError> version_promise;
  std::unique_ptr<app_core::state::Scope> scope;
  // Declared after the scope, so the window and the page in it are destroyed first, while the
  // scope they use still exists.
  std::unique_ptr<QWidget> window;
  RecordingToasts toasts;
  st::SettingsPage* page = nullptr;
  std::optional<std::string> cli_path;
  std::vector<std::string> copied;
  std::function<QWidget*(QWidget*)> notice;
};

// Gathers the rows of all open sheets, in child order, so an index is an option's place in the
// list when one sheet is open. A sheet still closing would add its rows, and the pointers are good
// only as long as their sheet.
std::vector<QWidget*> picker_rows(const Page& p) {
  std::vector<QWidget*> rows;
  for (auto* sheet : p.sheets())
    for (auto* row : sheet->findChildren<QWidget*>(QStringLiteral("picker_row"))) rows.push_back(row);
  return rows;
}

void click(QWidget* widget) {
  // An ASSERT leaves just this helper. A null widget fails the test without being dereferenced,
  // but the caller carries on.
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  Page::settle();
}

// Sends the press and the release straight to the widget. A picker row may be deleted along with
// its sheet while events settle, so the widget is not used after that.
void release(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(widget->rect().center()), widget->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, {});
  // By the time of a release the button is no longer held, so the held-buttons argument is empty.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(widget->rect().center()), widget->mapToGlobal(QPointF(2, 2)),
                 Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &up);
  Page::settle();
}

TEST(SettingsPageRows, RowsFollowTheProviders) {
  Page p;
  auto& page = p.open();
  // Rows that do not apply are absent, not disabled: row returns null for them.
  EXPECT_EQ(page.row(RowId::clear_clipboard), nullptr);
  EXPECT_EQ(page.row(RowId::launch_at_login), nullptr);
  EXPECT_EQ(page.row(RowId::tour), nullptr);
  p.scope->set(core::has_sensitive_clipboard_provider, true);
  // An empty optional keeps the row away, while a value brings it in, whichever way the switch
  // stands.
  p.scope->set(core::launch_at_login_provider, std::optional<bool>(true));
  p.settle();
  ASSERT_NE(page.row(RowId::clear_clipboard), nullptr);
  ASSERT_NE(page.row_view(RowId::launch_at_login), nullptr);
  EXPECT_EQ(page.row_view(RowId::launch_at_login)->accessibleName(), "Launch at login");
  p.scope->set(core::has_sensitive_clipboard_provider, false);
  p.settle();
  EXPECT_EQ(page.row(RowId::clear_clipboard), nullptr);

  // Launch at login flips the provider; error reports store the choice.
  page.tap(RowId::launch_at_login);
  // The provider held true, so one tap turns it to false.
  EXPECT_EQ(p.scope->read(core::launch_at_login_provider), false);
  page.tap(RowId::error_reports);
  p.settle();
  // Checked in both places: the provider drives the running app, the preferences keep the choice.
  EXPECT_TRUE(p.scope->read(core::crash_reports_enabled_provider));
  EXPECT_TRUE(p.preferences->crash_reports_enabled());

  // Pushes go to their routes; a row whose page is not built still pushes.
  for (auto [id, route] :
       std::vector<std::pair<RowId, std::string>>{{RowId::sync, "/settings/sync"},
                                                  {RowId::feedback, "/settings/feedback"},
                                                  {RowId::ai, "/settings/mcp"},
                                                  {RowId::browser_extensions, "/settings/browser-extensions"}}) {
    // The fake navigator records the pushed route, so this needs no real page behind any of the
    // four rows.
    page.tap(id);
    EXPECT_EQ(p.navigator->stack.back(), route);
  }
}

// The row empties the clipboard through the process's clipboard service and
// says so.
TEST(SettingsPageRows, ClearClipboardEmptiesTheCopiedSecretAndSaysSo) {
  Page p;
  auto& page = p.open();
  (void)p.clipboard->copy_sensitive(base::SecretString("copied-secret"), 60);
  // The row follows this provider, so the test sets it by hand to make the row appear.
  p.scope->set(core::has_sensitive_clipboard_provider, true);
  p.settle();
  ASSERT_TRUE(p.clipboard->owns_text());
  ASSERT_NE(page.row(RowId::clear_clipboard), nullptr);

  page.tap(RowId::clear_clipboard);
  // Clearing leaves an empty string on the board, not an empty optional.
  EXPECT_EQ(*p.board, std::optional<std::string>(""));
  EXPECT_FALSE(p.clipboard->owns_text());
  ASSERT_FALSE(p.toasts.shown.empty());
  EXPECT_EQ(p.toasts.shown.back(), "Clipboard cleared");
}

TEST(SettingsPageRows, ARebuildKeepsThePageWhereTheUserScrolledIt) {
  Page p;
  p.scope->set(core::launch_at_login_provider, std::optional<bool>(false));
  // At 420 pixels high the page overflows by more than the 300 pixels the test scrolls.
  auto& page = p.open(false, QSize(720, 420));
  auto* scroll = p.find<QScrollArea>("settings_scroll");
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 300);
  scroll->verticalScrollBar()->setValue(300);
  // Kept only to compare addresses later; the rebuild may delete the view, so it must not be
  // dereferenced after the tap.
  const QWidget* before = page.row_view(RowId::launch_at_login);
  page.tap(RowId::launch_at_login);
  p.settle();
  ASSERT_NE(page.row_view(RowId::launch_at_login), before) << "the switch rebuilds the page";
  auto* rebuilt = p.find<QScrollArea>("settings_scroll");
  ASSERT_NE(rebuilt, nullptr);
  // The scroll area is looked up again because the rebuild may have replaced it; the position has
  // to be carried over either way.
  EXPECT_EQ(rebuilt->verticalScrollBar()->value(), 300);
}

TEST(SettingsPageRows, NarrowLayoutAddsTourTrashAndArchived) {
  Page p;
  auto& page = p.open(true, QSize(390, 800));
  ASSERT_NE(page.row(RowId::tour), nullptr);
  page.tap(RowId::trash);
  EXPECT_EQ(p.navigator->stack.back(), "/settings/trash");
  page.tap(RowId::archived);
  EXPECT_EQ(p.navigator->stack.back(), "/settings/archived");
  // The narrow layout does not move each subtitle under its title: master check-in has it there,
  // lock now does not.
  EXPECT_TRUE(page.row_view(RowId::master_check_in)->subtitle_under());
  EXPECT_FALSE(page.row_view(RowId::lock_now)->subtitle_under());
  page.tap(RowId::tour);
  // The two preference writes finish on the store's writer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.scope->read(core::pending_quick_action_provider).has_value(); }, 5000));
  EXPECT_EQ(p.scope->read(core::pending_quick_action_provider), std::optional<std::string>("tour"));
  EXPECT_FALSE(p.preferences->tour_home_seen());
}

TEST(SettingsBiometric, ToggleOnAFakeService) {
  // The counts tell a tap that only explains something from one that really switches.
  struct Case {
    core::BiometricCapability capability;
    bool enable_answer;
    std::string toast;
    int enables, disables;
  };
  // The cases walk through the checks in turn. With the first flag false the tap ends at the
  // message about polkit, with the second false at the one about enrolling; neither calls the
  // service. With all four true the tap disables, and with just the first two true it tries to
  // enable.
  const std::vector<Case> cases{
      {{false, false, false, false},
       true,
       "Quick unlock needs an enrolled fingerprint or a polkit authentication agent",
       0,
       0},
      {{true, false, false, false},
       true,
       "Enroll a fingerprint in your system settings first, then come back to enable.",
       0,
       0},
      {{true, true, true, true}, true, "Fingerprint unlock disabled", 0, 1},
      {{true, true, false, false}, true, "Fingerprint unlock enabled", 1, 0},
      {{true, true, false, false}, false, "Could not enable, please try again", 1, 0},
  };
  for (const auto& c : cases) {
    // A new Page for each case starts the toasts and counters at zero, so exactly one toast can be
    // demanded.
    Page p;
    p.biometric->answer = c.capability;
    p.biometric->enable_answer = c.enable_answer;
    auto& page = p.open();
    // Opening the page may already read the capability, so later reads are compared with this
    // number, not with zero.
    const int reads = p.biometric->capability_calls;
    page.tap(RowId::biometric);
    p.settle();
    ASSERT_EQ(p.toasts.shown.size(), 1u) << c.toast;
    EXPECT_EQ(p.toasts.shown.back(), c.toast);
    EXPECT_EQ(p.biometric->enables, c.enables);
    EXPECT_EQ(p.biometric->disables, c.disables);
    // After a change the capability is read again and the switch follows it.
    if (c.enables + c.disables > 0) {
      EXPECT_GT(p.biometric->capability_calls, reads);
      // This holds for the refused case as well: enables is 1, but the fake's enabled stays false,
      // so the switch must show off.
      EXPECT_EQ(page.row(RowId::biometric)->toggle, p.biometric->answer.enabled);
    }
  }
}

TEST(SettingsPickers, HotkeySheetSetsTheProviderOnce) {
  Page p;
  // This choice can be stored without being one of the seven offered. The row still shows its
  // label, and no option in the sheet is marked.
  p.scope->set(core::hotkey_choice_provider, core::hotkey_from_code("opt-cmd-backslash"));
  auto& page = p.open(true);
  EXPECT_EQ(*page.row(RowId::hotkey)->value, "Ctrl+Alt+\\");
  int changes = 0;
  // Counting the notifications shows that a pick sets the provider exactly once and a dismissal
  // not at all.
  auto counting = p.scope->listen(core::hotkey_choice_provider, [&](auto, auto) { ++changes; });
  page.tap(RowId::hotkey);
  auto rows = picker_rows(p);
  ASSERT_EQ(rows.size(), 7u);
  for (auto* row : rows) EXPECT_FALSE(row->property("selected").toBool());
  ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_picker_hotkey_light"));
  // Dismissing changes nothing.
  p.sheets().front()->pop();
  p.settle();
  EXPECT_EQ(changes, 0);
  // The sheet is opened anew and its rows are fetched again, as the earlier ones belonged to the
  // dismissed sheet.
  page.tap(RowId::hotkey);
  release(picker_rows(p)[2]);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p.scope->read(core::hotkey_choice_provider), core::HotkeyChoice::CmdShiftBackslash);
  p.settle();
  // The closing takes time on the virtual timers, so the sheet may still exist here as long as it
  // is on its way out.
  EXPECT_TRUE(p.sheets().empty() || p.sheets().front()->closing());

  // A stored 45 marks no auto-clear option.
  p.scope->set(core::clipboard_clear_seconds_provider, std::int64_t{45});
  p.settle();
  // The closing sheets have to be gone before the next one opens, because picker_rows collects
  // from all of them. Advancing the timers by a second lets each closing run to its end.
  while (!p.sheets().empty()) {
    p.sheets().front()->pop();
    p.settle();
    p.timers.advance(std::chrono::seconds(1));
    p.settle();
  }
  page.tap(RowId::auto_clear);
  for (auto* row : picker_rows(p)) EXPECT_FALSE(row->property("selected").toBool());
}

// The phone's bottom sheet would open cut off at a wide window's edge: there
// the choices drop under the row's value, and only the narrow layout rises
// the sheet.
TEST(SettingsPickers, AWideWindowPicksFromTheMenuUnderTheRowAndANarrowOneFromTheSheet) {
  struct Case {
    std::optional<bool> narrow;
    QSize size;
    bool sheet;
  };
  for (const auto& c : {Case{std::nullopt, QSize(1100, 760), false}, Case{false, QSize(960, 640), false},
                        Case{std::nullopt, QSize(420, 800), true}}) {
    SCOPED_TRACE(c.size.width());
    Page p;
    auto& page = p.open(c.narrow, c.size);
    // The layout is confirmed first; otherwise a wrong layout would look like a wrong kind of
    // picker.
    ASSERT_EQ(page.narrow(), c.sheet);
    page.tap(RowId::language);
    auto* menu = p.window->findChild<QWidget*>(QStringLiteral("zelvi_menu_overlay"));
    // Exactly one of the two pickers may open: a sheet when narrow, a menu when wide.
    EXPECT_EQ(p.sheets().empty(), !c.sheet);
    EXPECT_EQ(p.window->findChild<QWidget*>(QStringLiteral("picker_sheet")) != nullptr, c.sheet);
    EXPECT_EQ(menu != nullptr && menu->isVisible(), !c.sheet);
    if (c.sheet) {
      ASSERT_EQ(picker_rows(p).size(), 2u);
      // The first row is 中文, so both branches end with the same language and share the final
      // check.
      release(picker_rows(p).front());
    } else {
      ASSERT_NE(menu, nullptr);
      // The menu lists 中文 then English, English (the current one) ticked.
      QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
      Page::settle();
    }
    EXPECT_EQ(p.scope->read(core::locale_provider), core::AppLocale::Zh);
  }
}

TEST(SettingsPickers, CommandLineDialogCopiesItsBoxes) {
  // Runs once without a located program and once with its full path.
  for (auto path : {std::optional<std::string>(), std::optional<std::string>("/opt/orbalen/bin/orbalen")}) {
    Page p;
    p.cli_path = path;
    auto& page = p.open();
    page.tap(RowId::cli);
    auto* dialog = p.find<st::DialogFrame>("cli_dialog");
    ASSERT_NE(dialog, nullptr);
    auto buttons = dialog->findChildren<ds::ZelviIconButton*>(QStringLiteral("cli_box_copy"));
    ASSERT_EQ(buttons.size(), 3);
    click(buttons[0]);
    click(buttons[2]);
    ASSERT_EQ(p.copied.size(), 2u);
    // The first box gives the located path, or the bare command name when none was found.
    EXPECT_EQ(p.copied[0], path.value_or("orbalen"));
    // The third box is copied as one text with its line breaks, so all three commands arrive
    // together.
    EXPECT_EQ(p.copied[1],
              "orbalen get github --field password\norbalen run gh-token -- gh repo list\n"
              "orbalen create \"Title\" --username u --password-stdin");
    EXPECT_EQ(p.toasts.shown.back(), "Copied");
    if (!path) {
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_cli_dialog_light"));
    }
  }
}

// Opens the page and its password dialog in one step and drives the fields. Both pointers are null
// if the dialog did not open, and they dangle once it has closed; the tests then look it up by
// name again.
struct PasswordDialog {
  explicit PasswordDialog(Page& page) : p(page) {
    p.open().tap(RowId::change_master_password);
    frame = p.find<st::DialogFrame>("password_dialog");
    dialog = p.find<st::MasterPasswordDialog>("master_password_dialog");
  }
  void fill(const QString& current, const QString& next, const QString& confirm) {
    support::type_into(dialog->current_field(), current);
    support::type_into(dialog->next_field(), next);
    support::type_into(dialog->confirm_field(), confirm);
  }
  // Settling afterwards lets the presence check and the answers that are ready at once take effect
  // before the test looks.
  void submit() {
    dialog->submit_button()->click();
    Page::settle();
  }
  Page& p;
  st::DialogFrame* frame = nullptr;
  st::MasterPasswordDialog* dialog = nullptr;
};

TEST(MasterPasswordDialog, ChecksConfirmationAndFailures) {
  Page p;
  PasswordDialog d(p);
  ASSERT_NE(d.dialog, nullptr);
  const QString strong = QStringLiteral("a brand new secret");
  // The password is long enough at 18 characters and the confirmation matches, so the sole
  // objection left is that old and new are the same.
  d.fill(strong, strong, strong);
  d.submit();
  EXPECT_EQ(d.dialog->change().error(), "The new password must differ from the old one");
  EXPECT_TRUE(p.auth->calls.empty());
  // Typing clears the error line.
  support::type_into(d.dialog->current_field(), QStringLiteral("old password"));
  EXPECT_EQ(d.dialog->change().error(), std::nullopt);
  // Five characters fall below the minimum of 12, while the other two conditions are met.
  d.fill(QStringLiteral("old password"), QStringLiteral("short"), QStringLiteral("short"));
  d.submit();
  EXPECT_EQ(d.dialog->change().error(), "New master password must be at least 12 characters");

  // Enter in a field submits nothing.
  d.fill(QStringLiteral("old password"), strong, strong);
  // The fields are filled correctly at this point, so a submit caused by Enter would show up as a
  // call.
  QTest::keyClick(d.dialog->confirm_field()->editor(), Qt::Key_Return);
  Page::settle();
  EXPECT_TRUE(p.auth->calls.empty());
  EXPECT_FALSE(d.dialog->change().busy());

  // A refused presence check changes nothing.
  p.biometric->answer = {true, true, true, true};
  p.biometric->verify_answer = false;
  d.submit();
  EXPECT_EQ(d.dialog->change().error(), "Authentication cancelled — action not performed");
  EXPECT_TRUE(p.auth->calls.empty());
  p.biometric->verify_answer = true;

  // A wrong current password, while busy the back key is ignored.
  d.submit();
  // The earlier submits were stopped before reaching the service, so this accepted one is the
  // first call.
  ASSERT_EQ(p.auth->calls.size(), 1u);
  EXPECT_EQ(p.auth->calls[0], (std::pair<std::string, std::string>{"old password", "a brand new secret"}));
  // The fake has not answered yet, so the dialog stays busy, and the shared provider says so to
  // the rest of the app.
  EXPECT_TRUE(d.dialog->change().busy());
  EXPECT_TRUE(p.scope->read(core::changing_master_password_provider));
  QTest::keyClick(d.frame, Qt::Key_Escape);
  Page::settle();
  EXPECT_NE(p.find<st::DialogFrame>("password_dialog"), nullptr);
  p.auth->changes.answer(std::unexpected(core::AuthFailure{
      core::AuthError{"FfiError.invalidCredentials()", core::AuthErrorKind::InvalidCredentials}, ""}));
  Page::settle();
  // The error's kind is shown as readable text; the raw message given above does not appear.
  EXPECT_EQ(d.dialog->change().error(), "The current password is incorrect");
  EXPECT_FALSE(d.dialog->change().busy());
  EXPECT_FALSE(p.scope->read(core::changing_master_password_provider));
  // A failed change keeps what was typed, so the user can correct one field and try again.
  EXPECT_EQ(d.dialog->current_field()->text(), QStringLiteral("old password"));

  // Cancel leaves the vault unlocked and sets no notice.
  d.dialog->cancel_button()->click();
  Page::settle();
  EXPECT_EQ(p.find<st::DialogFrame>("password_dialog"), nullptr);
  EXPECT_TRUE(p.scope->read(core::is_unlocked_provider));
  EXPECT_EQ(p.scope->read(vault_ui::auth::unlock_notice_provider), std::nullopt);
}

TEST(MasterPasswordDialog, SuccessLocksWithTheNotice) {
  // Covers both ways to change the password. The rotate switch decides which service method is
  // called, and so which held answer has to be given.
  for (bool rotate : {false, true}) {
    Page p;
    p.biometric->answer = {true, true, true, true};
    PasswordDialog d(p);
    if (rotate) d.dialog->change().set_rotate_keys(true);
    d.fill(QStringLiteral("old password"), QStringLiteral("a brand new secret"), QStringLiteral("a brand new secret"));
    d.submit();
    if (rotate)
      p.auth->rotations.answer(core::RotationResult{true, {"webdav: offline"}});
    else
      p.auth->changes.answer({});
    Page::settle();
    // Quick unlock is turned off after a successful change, with or without rotation.
    EXPECT_EQ(p.biometric->disables, 1);
    EXPECT_FALSE(p.scope->read(core::changing_master_password_provider));
    EXPECT_FALSE(p.scope->read(core::is_unlocked_provider));
    const auto notice = p.scope->read(vault_ui::auth::unlock_notice_provider);
    ASSERT_TRUE(notice.has_value());
    // The notice is set in both cases, but its message is filled only by the rotation, whose
    // result carries the line "webdav: offline". After a plain change the message is empty.
    EXPECT_EQ(notice->message.empty(), !rotate);
    EXPECT_EQ(p.find<st::DialogFrame>("password_dialog"), nullptr);
  }
}

TEST(SettingsLock, AFailingCoreStillReachesTheUnlockPage) {
  Page p;
  auto& page = p.open();
  page.tap(RowId::lock_now);
  // The app counts as locked right after the tap, while the service's own lock call is still
  // unanswered.
  EXPECT_FALSE(p.scope->read(core::is_unlocked_provider));
  p.auth->locks.answer(std::unexpected(core::AuthFailure{
      core::AuthError{"FfiError.io(disk full)", core::AuthErrorKind::Internal,
                      core::ServiceError{"FfiError.io(disk full)", core::ErrorKind::Io, {}, "disk full"}},
      "FfiError.io(disk full)"}));
  Page::settle();
  // The failed answer does not hold the user back: the navigation still goes to the unlock page,
  // and the problem is reported as an error toast.
  EXPECT_EQ(p.navigator->events.back(), "go /unlock");
  ASSERT_EQ(p.toasts.errors.size(), 1u);
  EXPECT_FALSE(p.toasts.errors[0].empty());
}

TEST(AboutDialog, UpdateStateChecksAndSupport) {
  // No version text is given, so the version stays unknown until the test completes the promise.
  Page p(core::AppLocale::En, ds::Brightness::light, std::nullopt);
  core::AppConfig config;
  // The release on offer is 1.5.0 and the running version will turn out to be 1.4.2, so an update
  // is pending once both are known.
  config.latest = core::LatestRelease{"1.5.0", "https://example.test/o.deb", "", std::nullopt, std::nullopt};
  p.scope->set(st::app_config_value_provider, config);
  auto& page = p.open();
  // Before the version is known no update is pending.
  EXPECT_EQ(st::pending_update_version(*p.scope), std::nullopt);
  // While the version is loading, the row shows the prefix with nothing after it.
  EXPECT_EQ(*page.row(RowId::about)->value, "v ");
  p.version_promise.complete(std::string("1.4.2"));
  Page::settle();
  EXPECT_EQ(st::pending_update_version(*p.scope), "1.5.0");
  EXPECT_EQ(*page.row(RowId::about)->value, "New version available");

  // A check that finds nothing newer; one that fails.
  p.scope->set(st::app_config_value_provider, core::AppConfig{});
  bool fetch_ok = true;
  // The callback holds fetch_ok by reference, so changing the variable below changes the outcome
  // of the next check.
  p.scope->set(st::app_config_refresh_provider, st::ConfigRefresh([&] { return core::Task<bool>::ready(fetch_ok); }));
  page.tap(RowId::about);
  auto* about = p.find<st::AboutDialog>("about_dialog");
  ASSERT_NE(about, nullptr);
  about->press_update();
  Page::settle();
  EXPECT_EQ(about->controller().check_message(), "1.4.2 is the latest version");
  ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_about_dialog_light"));
  fetch_ok = false;
  about->press_update();
  Page::settle();
  EXPECT_EQ(about->controller().check_message(), "The last check didn't go through — try again later");

  // A check that finds an update: no line, the button offers it.
  p.scope->set(st::app_config_refresh_provider, st::ConfigRefresh([&] {
                 p.scope->set(st::app_config_value_provider, config);
                 return core::Task<bool>::ready(true);
               }));
  about->press_update();
  Page::settle();
  // The same button now reads "Update to 1.5.0", so a line with the result of the check would be
  // redundant.
  EXPECT_EQ(about->controller().check_message(), std::nullopt);
  auto* button = p.find<ds::ZelviButton>("about_update");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->options().label, QStringLiteral("Update to 1.5.0"));

  // The mail address falls back to the clipboard when nothing opens it.
  p.launcher->answer = false;
  // The launcher is tried first and notes the address; its false answer then leads to the copy and
  // the toast.
  about->controller().contact_support();
  Page::settle();
  ASSERT_FALSE(p.launcher->opened.empty());
  EXPECT_EQ(p.launcher->opened.back().scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(p.copied.back(), std::string(st::support_email()));
  EXPECT_EQ(p.toasts.shown.back(), "Email address copied");
  // Only web addresses leave the app.
  const auto before = p.launcher->opened.size();
  // An address with the file scheme must be stopped before the launcher, so the number of recorded
  // launches may not change.
  about->controller().open_web("file:///etc/passwd");
  EXPECT_EQ(p.launcher->opened.size(), before);

  // "Update to" closes the about dialog, then the update dialog opens from the root.
  about->press_update();
  Page::settle();
  EXPECT_EQ(p.find<st::DialogFrame>("about_frame"), nullptr);
  auto* update = p.window->findChild<QDialog*>(QStringLiteral("update_dialog"));
  ASSERT_NE(update, nullptr);
  // Closed before the test ends, so that the dialog does not outlast the things it was opened
  // with.
  update->close();
  Page::settle();
}

TEST(SharePoster, ShuffleSavingAndThePng) {
  Page p;
  auto& page = p.open();
  page.tap(RowId::recommend);
  auto* poster = p.find<st::SharePosterDialog>("poster_dialog");
  ASSERT_NE(poster, nullptr);
  auto& chooser = poster->chooser();
  // The draw is fixed at 0, so the result is the same on each run: the third shuffle ends on the
  // starting variant and the fourth moves off it. The variants in between are not checked.
  const long start = chooser.variant_of(chooser.style());
  for (int i = 0; i < 3; ++i) poster->shuffle();
  EXPECT_EQ(chooser.variant_of(chooser.style()), start);
  poster->shuffle();
  EXPECT_NE(chooser.variant_of(chooser.style()), start);
  // Selecting a style keeps each style's text while the dialog is open.
  const long navy = chooser.variant_of(st::PosterStyle::navy);
  poster->select_style(st::PosterStyle::dev);
  poster->select_style(st::PosterStyle::navy);
  EXPECT_EQ(chooser.variant_of(st::PosterStyle::navy), navy);

  // While saving, Save and Shuffle do nothing.
  poster->save();
  Page::settle();
  // The dialog has been asked and has not answered, so the save is under way and the chooser is
  // busy.
  ASSERT_EQ(p.save_dialog->choices.calls, 1);
  EXPECT_EQ(p.save_dialog->names.back(), "Orbalen-poster.png");
  EXPECT_TRUE(chooser.busy());
  const long during = chooser.variant_of(chooser.style());
  poster->shuffle();
  poster->save();
  // Neither press left a trace: the variant is the same and no second dialog was requested.
  EXPECT_EQ(chooser.variant_of(chooser.style()), during);
  EXPECT_EQ(p.save_dialog->choices.calls, 1);
  const auto target = p.folder.path() / "poster.png";
  p.save_dialog->choices.answer(std::optional<std::filesystem::path>(target));
  Page::settle();
  EXPECT_FALSE(chooser.busy());
  EXPECT_EQ(p.toasts.shown.back(), "Poster saved");
  QImage saved(QString::fromStdString(target.string()));
  // Reading the file back proves that a complete image was written, at the fixed export size.
  EXPECT_EQ(saved.size(), QSize(1125, 2001));
  // A cancelled save says nothing.
  const auto toasts = p.toasts.shown.size();
  poster->save();
  p.save_dialog->choices.answer(std::optional<std::filesystem::path>());
  Page::settle();
  // The number of toasts is compared, since the list still holds the message of the first save.
  EXPECT_EQ(p.toasts.shown.size(), toasts);
}

TEST(SharePoster, PngSizeDoesNotFollowTheZoom) {
  ds::testing::ensure_widget_application();
  const auto& texts = vault_ui::l10n::localizations_for(core::AppLocale::En);
  const auto image = st::render_poster({st::PosterStyle::light, 0, &texts});
  // Drawn without a page or window, so the size cannot come from a layout on the screen.
  EXPECT_EQ(image.size(), QSize(1125, 2001));
  const auto png = st::poster_png({st::PosterStyle::warm, 1, &texts});
  ASSERT_TRUE(png.has_value());
  QImage decoded;
  // Decodes the bytes again, to show that they form a valid PNG with the same dimensions.
  ASSERT_TRUE(decoded.loadFromData(png->data(), static_cast<int>(png->size()), "PNG"));
  EXPECT_EQ(decoded.size(), QSize(1125, 2001));
  // The QR symbol: level M, no quiet zone (the corner module is dark).
  const auto symbol = st::poster_qr_symbol(st::poster_link());
  ASSERT_FALSE(symbol.isNull());
  // A QR symbol has a dark finder pattern in this corner; with a quiet zone around it the pixel
  // would be white.
  EXPECT_EQ(symbol.pixel(0, 0), qRgb(0, 0, 0));
  // A QR symbol is 17 + 4 x version modules wide, for example 21 or 25. The remainder of 0 fits
  // one pixel per module with no border.
  EXPECT_EQ((symbol.width() - 17) % 4, 0);
}

TEST(SettingsScreenshots, PageDialogsAndPosters) {
  // Each picture gets its own block with a new Page, so no dialog, toast or setting from one shows
  // up in the next.
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string theme = brightness == ds::Brightness::light ? "light" : "dark";
    {
      Page p(core::AppLocale::En, brightness);
      // Turns on the rows that are absent by default, so the wide picture includes them.
      p.scope->set(core::has_sensitive_clipboard_provider, true);
      p.scope->set(core::launch_at_login_provider, std::optional<bool>(true));
      p.scope->set(core::registered_hotkey_label_provider, std::optional<std::string>("Ctrl+Shift+Space"));
      p.open(false, QSize(960, 1500));
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_page_wide_" + theme));
    }
    {
      Page p(core::AppLocale::Zh, brightness);
      p.open(true, QSize(390, 1500));
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_page_narrow_" + theme));
    }
    {
      Page p(core::AppLocale::En, brightness);
      auto& page = p.open(true);
      page.tap(RowId::theme);
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_picker_theme_" + theme));
    }
    {
      Page p(core::AppLocale::En, brightness);
      p.open().tap(RowId::cli);
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_cli_dialog_" + theme));
    }
    {
      Page p(core::AppLocale::En, brightness);
      PasswordDialog d(p);
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_password_dialog_idle_" + theme));
      d.fill(QStringLiteral("old password"), QStringLiteral("a brand new secret"),
             QStringLiteral("a brand new secret"));
      d.dialog->change().set_rotate_keys(true);
      // The rotation is not answered yet, so the next picture catches the dialog while busy; the
      // answer after it brings the error state.
      d.submit();
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_password_dialog_busy_" + theme));
      p.auth->rotations.answer(std::unexpected(core::AuthFailure{
          core::AuthError{"FfiError.unavailable(rekey_needs_sync: v: offline)", core::AuthErrorKind::Unavailable,
                          core::ServiceError{"reworded", core::ErrorKind::Unavailable, core::ErrorCause::RekeyNeedsSync,
                                             "rekey_needs_sync: v: offline"}},
          ""}));
      Page::settle();
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_password_dialog_error_" + theme));
    }
    {
      Page p(core::AppLocale::En, brightness);
      p.open().tap(RowId::about);
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_about_dialog_" + theme));
    }
    {
      Page p(core::AppLocale::En, brightness);
      p.window->resize(760, 640);
      p.open(false, QSize(760, 640)).tap(RowId::recommend);
      auto* poster = p.find<st::SharePosterDialog>("poster_dialog");
      ASSERT_NE(poster, nullptr);
      for (auto style : st::poster_styles()) {
        poster->select_style(style);
        Page::settle();
        // A tolerance of one pixel allows for rounding the preview's height to whole pixels.
        EXPECT_NEAR(poster->preview()->height(), st::poster_preview_height, 1.0);
        ASSERT_TRUE(ds::testing::grab_to_png(
            *poster->preview(), "settings_poster_" + std::to_string(st::poster_style_index(style)) + "_" + theme));
      }
      ASSERT_TRUE(ds::testing::grab_to_png(*p.window, "settings_poster_dialog_" + theme));
    }
  }
}

// A notice source with fixed facts. It drops the change callback, so a later change to now would
// not be announced to the banner; the facts have to be set before the banner is built.
struct Announcing final : vault_ui::vault::panes::AppNoticeSource {
  vault_ui::vault::panes::NoticeFacts now;
  vault_ui::vault::panes::NoticeFacts facts() const override { return now; }
  void on_change(std::function<void()>) override {}
  void dismiss_announcement(const std::string&) override {}
  void open_update_dialog(const core::LatestRelease&) override {}
};

TEST(SettingsPageView, TheAppNoticeCardSitsUnderTheAccountHeader) {
  Page p;
  auto source = std::make_shared<Announcing>();
  core::AppConfig config;
  config.announcement = core::Announcement{"n1", "Scheduled maintenance on Sunday", "info", ""};
  source->now.config = config;
  // Set before open, which copies the builder into the page's parts. The lambda shares ownership
  // of the source but refers to the Page directly.
  p.notice = [&p, source](QWidget* parent) -> QWidget* {
    vault_ui::vault::panes::PaneParts pane{p.scope.get(), &app_core::l10n::AppLocalizations::en()};
    return new vault_ui::vault::panes::AppNoticeBanner(pane, source, p.launcher,
                                                       vault_ui::vault::panes::NoticeForm::card, parent);
  };
  p.open();
  auto* header = p.find<QWidget>("account_header");
  auto* notice = p.window->findChild<vault_ui::vault::panes::AppNoticeBanner*>();
  ASSERT_NE(header, nullptr);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  // Both positions are mapped to the window, because the two widgets may have different parents:
  // the card's top edge must not lie above the header's bottom edge.
  EXPECT_GE(notice->mapTo(p.window.get(), QPoint(0, 0)).y(),
            header->mapTo(p.window.get(), QPoint(0, header->height())).y());
  bool shown = false;
  // The text may sit in any of the card's labels, so one visible label that contains it is enough.
  for (auto* label : notice->findChildren<QLabel*>())
    shown = shown || (label->isVisible() && label->text().contains("Scheduled maintenance"));
  EXPECT_TRUE(shown);
}

TEST(SettingsRoutes, FeedbackWithoutTheServiceSaysSoAndGivesTheSupportAddress) {
  for (const auto locale : {core::AppLocale::En, core::AppLocale::Zh}) {
    Page p(locale);
    // The context carries a scope, timers and a root, but no feedback service, which is the
    // situation under test.
    st::SettingsRouteContext context;
    context.scope = p.scope.get();
    context.timers = &p.timers;
    context.root = QPointer<QWidget>(p.window.get());
    QWidget* page = st::make_settings_route_page("feedback", context);
    ASSERT_NE(page, nullptr) << "never the bare route path";
    // The route function returns a page without a place in the window; setting the parent also
    // hands its deletion to the window.
    page->setParent(p.window.get());
    page->setGeometry(p.window->rect());
    p.window->show();
    Page::settle();
    auto* line = page->findChild<QLabel*>("feedback_unavailable_text");
    auto* address = page->findChild<QLabel*>("feedback_support_email");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(address->text().contains(QString::fromUtf8(st::support_email().data())));
    // A title field would mean that the form had been built.
    EXPECT_EQ(page->findChild<QWidget*>("feedback-title"), nullptr) << "no form that cannot be sent";
  }
}

// The tour's card, when one shows.
ds::TourOverlay* shown_tour(QWidget& window) {
  for (auto* overlay : window.findChildren<ds::TourOverlay*>())
    if (overlay->isVisible()) return overlay;
  return nullptr;
}

// The "ai-readable" route's page runs the AI tour in the narrow layout once:
// a skip marks it seen and the next page shows none; a wide window never does.
TEST(SettingsRoutes, TheAiAccessPageRunsItsTourOnceInTheNarrowLayoutOnly) {
  for (const bool narrow : {true, false}) {
    SCOPED_TRACE(narrow ? "narrow" : "wide");
    Page p;
    // The context does not state a layout, so the width of the window decides: 390 is narrow, 1100
    // wide.
    p.window->resize(narrow ? QSize(390, 760) : QSize(1100, 760));
    p.window->show();
    st::SettingsRouteContext context;
    context.scope = p.scope.get();
    context.timers = &p.timers;
    context.root = QPointer<QWidget>(p.window.get());
    // Builds the page and takes it past the tour's delay, checking on the way that nothing shows
    // early. An ASSERT cannot be used in a lambda that returns a value, so a null page is reported
    // by EXPECT and handed back for the caller to check.
    const auto open_page = [&] {
      QWidget* page = st::make_settings_route_page("ai-readable", context);
      EXPECT_NE(page, nullptr);
      if (page == nullptr) return page;
      page->setParent(p.window.get());
      page->setGeometry(p.window->rect());
      page->show();
      Page::settle();
      // Advancing by zero runs what is already due without letting time pass, so a tour started
      // with no delay would be caught here.
      p.timers.advance(std::chrono::milliseconds(0));
      Page::settle();
      EXPECT_EQ(shown_tour(*p.window), nullptr) << "not before the delay";
      p.timers.advance(vault_ui::mobile::tour_start_delay);
      Page::settle();
      return page;
    };
    QWidget* page = open_page();
    ASSERT_NE(page, nullptr);
    ds::TourOverlay* overlay = shown_tour(*p.window);
    if (!narrow) {
      EXPECT_EQ(overlay, nullptr);
      // A wide page must leave the flag alone; otherwise a later narrow page would find the tour
      // marked as seen without having shown it.
      EXPECT_FALSE(p.preferences->tour_ai_seen());
      continue;
    }
    ASSERT_NE(overlay, nullptr) << "the first narrow page starts the AI tour";
    auto* skip = overlay->card().findChild<ds::ZelviButton*>("tour_skip");
    ASSERT_NE(skip, nullptr);
    QTest::mouseClick(skip, Qt::LeftButton);
    Page::settle();
    EXPECT_EQ(shown_tour(*p.window), nullptr);
    // Skipping counts as seen, and the flag is stored in the preferences, so it outlives the page.
    EXPECT_TRUE(p.preferences->tour_ai_seen());
    // The page is deleted so that the second one is built from nothing and can learn of the
    // skipped tour only from what was stored.
    delete page;
    Page::settle();
    page = open_page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shown_tour(*p.window), nullptr) << "seen once, the tour stays away";
    delete page;
  }
}

}  // namespace settings_page_test
