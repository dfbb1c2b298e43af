// Fakes and a harness the sign-in page tests share: services whose answers
// the test holds back and releases, a navigator that records where pages
// went, real preferences in a temporary folder, virtual timers, and a
// themed offscreen window with its toasts.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::auth_pages_support {

namespace core = app_core::services;

// A call whose answer the test gives later (or at once when `ready` holds one).
template <class T, class E>
struct Held {
  // Most fakes here are built from this piece. While `ready` is set, each call gets a copy of it
  // at once; otherwise the call is parked in `waiting` and the test completes it later. A fake's
  // method first notes its arguments and then returns call(), so a test can act on the page, check
  // what was asked, answer, and let events run. The Harness below puts these fakes into a scope,
  // and the pages reach them from there.
  std::optional<std::expected<T, E>> ready;
  // Promises stay here after they are answered, so an index keeps its meaning. After two held
  // calls, answer(x) completes the first and answer(y, 1) the second.
  std::vector<app_core::async::Promise<T, E>> waiting;
  // Counts calls answered at once as well as held ones, so it can be larger than the number of
  // waiting entries.
  int calls = 0;

  app_core::async::Future<T, E> call() {
    ++calls;
    if (ready) return app_core::async::Future<T, E>::ready(*ready);
    waiting.emplace_back();
    return waiting.back().future();
  }
  // at() throws std::out_of_range when no held call has that index, so a test that answers before
  // the page has asked fails right here. Calls served from `ready` take up no index.
  void answer(std::expected<T, E> result, std::size_t index = 0) { waiting.at(index).complete(std::move(result)); }
};

// Sign-in calls are held until the test answers. unlock() and the others do not touch the
// service's state themselves: the helpers below set the state and the answer together.
class FakeAuth final : public core::AuthService {
 public:
  Held<void, core::AuthFailure> unlocks;
  Held<void, core::AuthFailure> creations;
  // The plain text given to unlock() and create_vault(), in one list and in order of the calls.
  std::vector<std::string> passwords;

  core::AuthTask<void> unlock(const base::SecretString& password) override {
    passwords.emplace_back(password.view());
    return unlocks.call();
  }
  core::AuthTask<void> create_vault(const base::SecretString& password) override {
    passwords.emplace_back(password.view());
    return creations.call();
  }
  Held<core::JoinOutcome, core::AuthFailure> joins;
  // One entry for each join, added before the answer is known, so its index matches that of the
  // held call as long as `joins.ready` is unset.
  std::vector<core::SyncJoin> join_calls;
  core::AuthTask<core::JoinOutcome> bootstrap_from_sync(const core::SyncJoin& join) override {
    join_calls.push_back(join);
    return joins.call();
  }
  // A join the core refused: the state becomes the error, as the service leaves it.
  void refuse_join_with(core::AuthErrorKind kind, std::string detail, std::size_t index = 0) {
    // The state changes before the promise completes, so code that runs on completion already
    // reads the error. The same order holds in the other refusal helpers.
    set_state(core::AuthError{detail, kind});
    joins.answer(std::unexpected(core::AuthFailure{core::AuthError{detail, kind}, detail}), index);
  }
  // A join that fails without a structured error: the state goes back to locked, and the failure
  // carries just the message.
  void fail_join_plainly(std::string message, std::size_t index = 0) {
    set_state(core::AuthLocked{});
    joins.answer(std::unexpected(core::AuthFailure{std::nullopt, std::move(message)}), index);
  }
  // Password changes, key rotation and send_lock() fail at once, so a page that calls one gets an
  // error instead of waiting for an answer.
  core::AuthTask<void> change_master_password(const base::SecretString&, const base::SecretString&) override {
    return refused<void>();
  }
  core::AuthTask<core::RotationResult> change_master_password_and_rotate_keys(const base::SecretString&,
                                                                              const base::SecretString&) override {
    return refused<core::RotationResult>();
  }
  core::AuthTask<void> send_lock() override { return refused<void>(); }

  // What a refusal of the core leaves as the service's state.
  void refuse_with(core::AuthErrorKind kind, std::size_t index = 0) {
    // The same kind goes into the state and into the failure, so a page may read either one and
    // find the same reason.
    set_state(core::AuthError{"", kind});
    unlocks.answer(std::unexpected(core::AuthFailure{core::AuthError{"", kind}, ""}), index);
  }
  // Answers the first held creation. Unlike refuse_with() it takes no index, so a second attempt
  // has to be answered through `creations` directly.
  void refuse_create_with(core::AuthErrorKind kind) {
    set_state(core::AuthError{"", kind});
    creations.answer(std::unexpected(core::AuthFailure{core::AuthError{"", kind}, ""}));
  }
  // Puts the state back to locked without answering any held call.
  void set_plain_state() { set_state(core::AuthLocked{}); }

 private:
  template <class T>
  core::AuthTask<T> refused() {
    return core::AuthTask<T>::failed(core::AuthFailure{std::nullopt, "unused"});
  }
};

// Capability, unlocking and enabling can be steered by the test. verify() answers true at once,
// and the remaining calls finish at once without effect.
class FakeBiometric final : public core::BiometricService {
 public:
  std::optional<core::BiometricCapability> capability_answer;  // none: the query never answers
  Held<core::BiometricUnlockResult, core::ServiceError> unlocks;
  // Queries made while no answer was set. Setting capability_answer afterwards serves later
  // queries but does not complete these; the test has to complete the promise itself.
  std::vector<app_core::async::Promise<core::BiometricCapability, core::ServiceError>> capability_waiting;

  core::Task<core::BiometricCapability> capability() override {
    if (capability_answer) return core::Task<core::BiometricCapability>::ready(*capability_answer);
    capability_waiting.emplace_back();
    return capability_waiting.back().future();
  }
  // Starts with a ready false, so enable() is declined at once unless the test changes it.
  // Resetting `ready` makes the call wait like the others.
  Held<bool, core::ServiceError> enables{std::expected<bool, core::ServiceError>(false), {}, 0};
  core::Task<bool> enable() override { return enables.call(); }
  core::Task<void> disable() override { return core::done_task(); }
  // The optional argument is ignored and not recorded, so each unlock looks the same to the test.
  core::Task<core::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return unlocks.call();
  }
  core::Task<bool> verify(const std::string&) override { return core::Task<bool>::ready(true); }
  core::Task<void> cancel_pending_prompt() override { return core::done_task(); }
  core::Task<void> renew_if_needed() override { return core::done_task(); }
};

// Hints, the fingerprint, recovery keys, resets and erasing can be steered. The calls that manage
// vaults fail at once.
class FakeVaultInfo final : public core::VaultInfoService {
 public:
  // What master_password_hint() reads at the moment of the call, with none standing for no hint.
  // Writing a hint does not change it.
  std::optional<std::string> hint;
  std::optional<std::string> fingerprint;
  // Takes precedence over `fingerprint`. It makes the query fail, which differs from a query that
  // succeeds and finds none.
  bool fingerprint_fails = false;
  Held<void, core::ServiceError> resets;
  Held<void, core::ServiceError> erases;
  Held<void, core::ServiceError> hint_writes;
  std::vector<std::pair<std::string, std::string>> reset_calls;  // key, new password
  // Each hint write as it was asked for. An entry of none is a call that passed no hint, which
  // differs from no call at all.
  std::vector<std::optional<std::string>> stored_hints;

  core::Task<core::VaultInfo> get() override { return unused<core::VaultInfo>(); }
  core::Task<std::string> current_vault_id() override { return unused<std::string>(); }
  core::Task<void> set_active_vault(const std::string&) override { return unused<void>(); }
  core::Task<std::string> new_vault_id() override { return unused<std::string>(); }
  core::Task<std::vector<core::VaultListEntry>> list_vaults() override {
    return unused<std::vector<core::VaultListEntry>>();
  }
  core::Task<core::VaultListEntry> create_named_vault(const std::string&, const std::string&) override {
    return unused<core::VaultListEntry>();
  }
  core::Task<void> rename_vault(const std::string&, const std::string&) override { return unused<void>(); }
  core::Task<void> delete_vault(const std::string&) override { return unused<void>(); }
  core::Task<std::vector<core::DeletedVaultEntry>> list_deleted_vaults() override {
    return unused<std::vector<core::DeletedVaultEntry>>();
  }
  core::Task<std::string> restore_deleted_vault(const std::string&) override { return unused<std::string>(); }
  core::Task<void> purge_deleted_vault(const std::string&) override { return unused<void>(); }
  core::Task<std::int64_t> move_all_items(const std::string&, const std::string&) override {
    return unused<std::int64_t>();
  }
  core::Task<std::int64_t> vault_item_count(const std::string&) override { return unused<std::int64_t>(); }
  core::Task<void> set_master_password_hint(const std::optional<std::string>& value) override {
    stored_hints.push_back(value);
    return hint_writes.call();
  }
  core::Task<std::optional<std::string>> master_password_hint() override {
    return core::Task<std::optional<std::string>>::ready(hint);
  }
  core::Task<void> reset_master_password_with_recovery_key(const base::SecretString& next,
                                                           const base::SecretString& key) override {
    // The method takes the new password first, but the record puts the key first. Tests that read
    // the pair must go by the order of the record.
    reset_calls.emplace_back(std::string(key.view()), std::string(next.view()));
    return resets.call();
  }
  Held<base::SecretString, core::ServiceError> recovery_keys;
  core::Task<base::SecretString> setup_recovery_key() override { return recovery_keys.call(); }
  core::Task<std::optional<std::string>> account_fingerprint() override {
    if (fingerprint_fails) return unused<std::optional<std::string>>();
    return core::Task<std::optional<std::string>>::ready(fingerprint);
  }
  // Deletes nothing on disk. The test decides whether the erase succeeds and when.
  core::Task<void> erase_local_data() override { return erases.call(); }

 private:
  // Fails at once, so an unexpected call turns into an error the page can show rather than a wait
  // without end.
  template <class T>
  core::Task<T> unused() {
    return core::Task<T>::failed(core::ServiceError{"unused in this test"});
  }
};

// Scoring is held for the test to answer, while generating a password or passphrase fails at once.
class FakeGenerator final : public core::PasswordGeneratorService {
 public:
  Held<int, core::ServiceError> scores;
  std::vector<std::string> scored;

  core::Task<core::GeneratedPassword> generate(const core::PasswordGenOptions&) override {
    return core::Task<core::GeneratedPassword>::failed(core::ServiceError{"unused"});
  }
  core::Task<core::GeneratedPassword> generate_passphrase(const core::PassphraseGenOptions&) override {
    return core::Task<core::GeneratedPassword>::failed(core::ServiceError{"unused"});
  }
  core::Task<int> evaluate_score(const base::SecretString& password) override {
    // Noted at the time of the call, so a test can see which texts were sent for scoring before it
    // gives any score.
    scored.emplace_back(password.view());
    return scores.call();
  }
};

// Keeps a simple stack of locations and a log of the calls. The stack answers can_pop() and
// top_location(); the log tells a test how a page got somewhere.
class FakeNavigator final : public router::Navigator {
 public:
  // Starts with one entry and keeps at least one: go replaces the whole stack with one location,
  // and pop leaves the last one alone. top_location() relies on this when it calls back().
  std::vector<std::string> stack{"/"};
  std::vector<std::string> events;

  void go(std::string_view location) override {
    events.push_back("go " + std::string(location));
    stack = {std::string(location)};
  }
  // The optional second argument is dropped, so a test cannot tell from the log whether one was
  // passed.
  void push(std::string_view location, std::optional<std::string>) override {
    events.push_back("push " + std::string(location));
    stack.emplace_back(location);
  }
  bool can_pop() const override { return stack.size() > 1; }
  // The call is logged even when nothing can be popped. With the stack at "/", a pop adds "pop" to
  // the events and leaves "/" in place.
  void pop() override {
    events.emplace_back("pop");
    if (stack.size() > 1) stack.pop_back();
  }
  std::optional<std::string> top_location() const override { return stack.back(); }
  void go_with_extra(std::string_view location, std::string extra) override {
    // The extra follows in brackets, so going to "/a" with "x" is logged as "go /a [x]" and
    // differs from a plain go. The stack keeps the location alone.
    events.push_back("go " + std::string(location) + " [" + extra + "]");
    stack = {std::string(location)};
  }
};

// Chooses where to save (none: cancelled) and keeps the chosen folder's files real.
class FakeSaveDialog final : public utils::SaveDialog {
 public:
  // Two kinds of none meet here. An unset `ready` leaves the dialog open until answered, while a
  // successful answer that holds no path is a cancelled dialog.
  Held<std::optional<std::filesystem::path>, core::ServiceError> choices;
  std::vector<std::string> suggested;
  std::vector<std::vector<utils::FileTypeGroup>> groups;
  core::Task<std::optional<std::filesystem::path>> choose(const std::string& name,
                                                          const std::vector<utils::FileTypeGroup>& types) override {
    // Name and file types are added together, so the same index in both lists belongs to the same
    // call.
    suggested.push_back(name);
    groups.push_back(types);
    return choices.call();
  }
};

// The sync calls the join page makes, held back until the test answers.
class FakeSync final : public core::UnconfiguredSyncService {
 public:
  // The arguments of one connection test, with the password as plain text so it can be compared.
  // No pin means the page passed none.
  struct WebDavTest {
    std::string url, username, password;
    std::optional<std::string> pin;
  };
  Held<void, core::ServiceError> webdav_tests;
  std::vector<WebDavTest> webdav_calls;
  Held<std::string, core::ServiceError> oauth_starts;
  Held<core::DropboxTokens, core::ServiceError> oauth_waits;
  Held<void, core::ServiceError> oauth_cancels;
  Held<base::SecretString, core::ServiceError> pairs;
  // Of the pairing arguments just the host is kept; the port, the secret and the last text are
  // ignored.
  std::vector<std::string> pair_hosts;
  Held<core::SyncRunResult, core::ServiceError> syncs;
  // What the core's progress snapshot reads now.
  core::SyncProgress progress_now{};
  // Counts how often progress was asked for, so a test can tell whether a page has started or
  // stopped polling.
  int progress_polls = 0;

  core::Task<void> test_web_dav_connection(const std::string& url, const std::string& username,
                                           const base::SecretString& password,
                                           const std::optional<std::string>& pin) override {
    webdav_calls.push_back({url, username, std::string(password.view()), pin});
    return webdav_tests.call();
  }
  core::Task<core::SyncRunResult> sync_now() override { return syncs.call(); }
  // Answers at once with what progress_now holds at that moment. A test moves the progress along
  // by changing the field between two polls.
  core::Task<core::SyncProgress> progress() override {
    ++progress_polls;
    return core::Task<core::SyncProgress>::ready(progress_now);
  }
  core::Task<std::string> dropbox_oauth_start() override { return oauth_starts.call(); }
  core::Task<core::DropboxTokens> dropbox_oauth_wait() override { return oauth_waits.call(); }
  core::Task<void> dropbox_oauth_cancel() override { return oauth_cancels.call(); }
  core::Task<base::SecretString> lan_pair(const std::string& host, int, const base::SecretString&,
                                          const std::string&) override {
    pair_hosts.push_back(host);
    return pairs.call();
  }
};

// Replaces the field's text as a person would, key by key.
inline void type_into(design_system::ZelviInput* input, const QString& text) {
  // The input's editor must be a QLineEdit. With another kind the cast gives null and the next
  // line would dereference it.
  auto* line = qobject_cast<QLineEdit*>(input->editor());
  // With everything selected, the first key replaces the old text instead of adding to it.
  line->selectAll();
  if (text.isEmpty()) {
    // Typing an empty text would send no key and leave the old text standing, so the selection is
    // deleted with Backspace.
    QTest::keyClick(line, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(line, text);
  }
}

// Everything a page needs, wired together: the fakes, the scope that offers them, virtual time, a
// window and its toasts. Pages made with context() hold plain pointers into this object, so it
// must outlive them.
struct Harness {
  explicit Harness(core::AppLocale locale = core::AppLocale::En,
                   design_system::Brightness brightness = design_system::Brightness::light,
                   std::filesystem::path preferences_file = {})
      : clock(base::WallTime(std::chrono::milliseconds(1'760'000'000'000))), timers(clock) {
    // Qt needs the application object before the first widget exists, so this comes before the
    // window is made.
    design_system::testing::ensure_widget_application();
    // Without a given path, each Harness has its own preferences file. Passing a path lets two of
    // them use the same file one after the other, for instance to read back what was stored.
    const auto file = preferences_file.empty() ? folder.path() / "preferences.json" : preferences_file;
    preferences = std::make_shared<core::PreferencesService>(core::PreferencesStore::open(file));
    using app_core::state::override_value;
    // The scope shares the very objects the members below point to. What a test sets on `auth` or
    // `info` is therefore what the page meets through its providers.
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        override_value(core::auth_service_provider, std::shared_ptr<core::AuthService>(auth)),
        override_value(core::biometric_service_provider, std::shared_ptr<core::BiometricService>(biometric)),
        override_value(core::vault_info_service_provider, std::shared_ptr<core::VaultInfoService>(info)),
        override_value(core::preferences_service_provider, preferences),
        override_value(core::password_generator_service_provider,
                       std::shared_ptr<core::PasswordGeneratorService>(generator)),
        override_value(router::navigator_provider, std::shared_ptr<router::Navigator>(navigator)),
        override_value(core::sync_service_provider, std::shared_ptr<core::SyncService>(sync)),
        override_value(utils::save_dialog_provider, std::shared_ptr<utils::SaveDialog>(save_dialog)),
    });
    window = std::make_unique<QWidget>();
    window->resize(720, 760);
    design_system::install_theme(*window, design_system::ZelviTheme::of(brightness));
    // Toasts run on the same virtual timers as the pages, so their timing follows the test's
    // advance() calls rather than the real clock.
    toasts = std::make_unique<design_system::ToastManager>(*window, timers);
    table = &l10n::localizations_for(locale);
  }

  // Each call makes a fresh context over the same scope, timers and toasts. There is no channel
  // hub, so a page tested here must cope with a null one.
  auth::AuthPageContext context(std::optional<std::string> extra = std::nullopt) {
    return {.scope = scope.get(),
            .timers = &timers,
            .table = table,
            .toasts = toasts.get(),
            .hub = nullptr,
            .extra = std::move(extra)};
  }

  // Lets queued calls and completed futures run.
  static void settle() {
    // One pass may complete a future whose follow-up queues another event, so several passes let
    // short chains finish. Virtual time stands still here; timers need their own advance().
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  // An empty text when no toast is showing, so a test can compare without checking for null.
  QString toast_text() const {
    auto* body = toasts->current();
    return body != nullptr ? body->message() : QString();
  }

  // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
  // preferences whose file may lie in it.
  base::testing::TempDir folder{"orbalen-auth-pages"};
  base::testing::TestClock clock;
  // Built from the clock, so it has to be declared after it: members are initialized in this
  // order, whatever the constructor's list says.
  app_core::time::testing::VirtualTimers timers;
  // The fakes are made by these initializers before the constructor's body runs, which is why the
  // body can already put them into the scope.
  std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
  std::shared_ptr<FakeBiometric> biometric = std::make_shared<FakeBiometric>();
  std::shared_ptr<FakeVaultInfo> info = std::make_shared<FakeVaultInfo>();
  std::shared_ptr<FakeGenerator> generator = std::make_shared<FakeGenerator>();
  std::shared_ptr<FakeNavigator> navigator = std::make_shared<FakeNavigator>();
  std::shared_ptr<FakeSync> sync = std::make_shared<FakeSync>();
  std::shared_ptr<FakeSaveDialog> save_dialog = std::make_shared<FakeSaveDialog>();
  std::shared_ptr<core::PreferencesService> preferences;
  // Declared before the window so that it is destroyed after it. Pages in the window hold a plain
  // pointer to the scope.
  std::unique_ptr<app_core::state::Scope> scope;
  std::unique_ptr<QWidget> window;
  // Declared last of the owning members, and so destroyed first, while the window and the timers
  // it was given still exist.
  std::unique_ptr<design_system::ToastManager> toasts;
  const app_core::l10n::AppLocalizations* table = nullptr;
};

}  // namespace vault_ui::auth_pages_support
