// The service bindings of an engine over the scripted bridge fake: each
// provider's bound object in order, the objects both engines share, the
// panel's flags, the session-lost callback, the host's system-lock call and
// the idle query.
#include "apps/orbalen/main/ffi_overrides.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_bindings.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/watchtower.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_auth_service.hpp"
#include "apps/orbalen/services/ffi_autofill_bridge_service.hpp"
#include "apps/orbalen/services/ffi_biometric_service.hpp"
#include "apps/orbalen/services/ffi_shared_vault_service.hpp"
#include "apps/orbalen/services/ffi_sync_service.hpp"
#include "apps/orbalen/services/ffi_vault_info_service.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/ffi_watchtower_service.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/update/update_runner.hpp"

namespace apps::orbalen {
namespace ffi_overrides_test {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;

// Writes succeed at once and are dropped, and reads find nothing, so no test touches the desktop's
// real clipboard. The clipboard service takes sole ownership of it through a unique_ptr, so the
// fixture keeps no handle to it.
struct NoClipboard final : core::ClipboardAdapter {
  core::Task<void> set_text(const base::SecretString&, bool, std::optional<std::int64_t>) override {
    return app_core::async::ready_future<core::ServiceError>();
  }
  core::Task<std::optional<base::SecretString>> get_text() override {
    return core::Task<std::optional<base::SecretString>>::ready(std::nullopt);
  }
};

// Counts how often a grant is ended on this device and answers at once. The fixture hands the same
// relay to the engines it builds, so the count belongs to the test and not to one engine.
struct GrantRelay final : core::NoopRemoteApprovalService {
  int ended = 0;
  core::Task<void> end_grant_here() override {
    ++ended;
    return app_core::async::ready_future<core::ServiceError>();
  }
};

// A session without a notification server.
struct NoServerBus final : core::NotificationBus {
  // This false is what the reminder notifier's permission answer rests on in the binding test. It
  // is ready at once, so that test can read the answer without running the event loop.
  core::Task<bool> server_available() override { return core::Task<bool>::ready(false); }
  void notify(const std::string&, const std::string&) override { ++posted; }
  // The action callback is dropped, so no notification button can call back into a scope during a
  // test.
  void on_action(std::function<void(const std::string&)>) override {}
  int posted = 0;
};

// Runs the Qt event loop until the condition holds, with a limit of five seconds. It does not
// report whether the condition was met, so a test that depends on it has to check the state
// afterwards.
void wait_for(const std::function<bool()>& done) {
  bridge::testing::process_events_until(done, std::chrono::seconds(5));
}

// Holds what a process owns once: preferences, usage counts, clipboard service, relay, timers and
// channel hub. Members are built in declaration order and destroyed in reverse, so one that takes
// another must stay below it. The containers are locals of the tests and therefore go before the
// objects they refer to.
class Bindings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before the tests run the event loop.
    bridge::testing::ensure_application();
    // The vault service reads its item list on its own when it is created, so both list calls need
    // a scripted answer before a container exists. They fail by default; a test that cares about
    // the outcome scripts its own answer.
    api_->script.list_items.fails(bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_Internal{"empty fake"})));
    api_->script.list_items_all.fails(
        bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_Internal{"empty fake"})));
  }

  // Builds the parts from the shared fixture objects. The scope holder is not filled in here,
  // because the scope does not exist until container() has made the engine.
  EngineParts parts() { return EngineParts{.hub = hub_, .timers = timers_, .relay = relay_, .notification_bus = bus_}; }

  // Builds an engine the way the tests need it: first the binding table, then the overrides in
  // `behind` in their given order, then the container that takes them all. The same options feed
  // the table, the engine kind and the engine options, so the three cannot disagree.
  std::unique_ptr<shell::ServiceContainer> container(bool has_vault, OverrideOptions options,
                                                     std::shared_ptr<bridge::FakeZelviBridgeApi> api,
                                                     const EngineParts& engine,
                                                     std::vector<state::Override> behind = {}) {
    auto bindings = build_ffi_overrides(has_vault, preferences_, usage_, engine, options);
    for (auto& binding : behind) bindings.push_back(std::move(binding));
    // The kind of engine follows from the vault scope: an engine that sees all vaults is the quick
    // access panel, and one that does not is the main window.
    auto made = std::make_unique<shell::ServiceContainer>(
        options.all_vaults_scope ? shell::Engine::QuickAccessPanel : shell::Engine::MainWindow,
        shell::EngineOptions{has_vault, options.has_account, options.all_vaults_scope}, process_, std::move(api),
        std::move(bindings));
    // The bindings were built before the scope existed, so they reach it through this holder. The
    // address must be set before a provider that uses the holder is read, and it is valid only
    // while the returned container lives.
    engine.scope->scope = &made->scope();
    return made;
  }

  // Gives each test its own folder, so preferences written by one test are not read by the next.
  base::testing::TempDir folder_{"orbalen-bindings"};
  base::testing::TestClock clock_;
  // Time moves only when a test advances these timers. Running the event loop, however long, does
  // not make a delay elapse.
  app_core::time::testing::VirtualTimers timers_{clock_};
  // Preferences and usage counts write to this one store, which must therefore be declared before
  // both.
  std::shared_ptr<core::PreferencesStore> store_ = core::PreferencesStore::open(folder_ / "preferences.json");
  std::shared_ptr<core::PreferencesService> preferences_ = std::make_shared<core::PreferencesService>(store_);
  std::shared_ptr<core::UsageStatsService> usage_ = std::make_shared<core::UsageStatsService>(store_, clock_);
  std::shared_ptr<GrantRelay> relay_ = std::make_shared<GrantRelay>();
  std::shared_ptr<NoServerBus> bus_ = std::make_shared<NoServerBus>();
  // The clipboard service gets the virtual timers as well, so it depends on timers_ being declared
  // above.
  std::shared_ptr<core::ClipboardSecurityService> clipboard_ =
      std::make_shared<core::ClipboardSecurityService>(std::make_unique<NoClipboard>(), timers_);
  core::ProcessServices process_{preferences_, usage_, clipboard_, relay_};
  std::shared_ptr<bridge::FakeZelviBridgeApi> api_ = std::make_shared<bridge::FakeZelviBridgeApi>();
  desktop::ChannelHub hub_;
};

// Checks that the provider reads without an error, then that the pointer is not null, and only
// then compares types. typeid looks at the object's dynamic type and wants an exact match, so a
// class derived from Expected fails too.
template <class Expected, class T>
bool bound_as(state::Scope& scope, const state::ServiceProvider<T>& provider) {
  auto value = scope.read(provider);
  return value && *value && typeid(**value) == typeid(Expected);
}

// First checks the table by id and position without making a container, then reads the providers
// through a real scope. Both halves are needed: the ids show the order, while the reads show which
// object stands behind each id.
TEST_F(Bindings, EachProviderIsBoundInTheTablesOrderToItsCoreBackedObject) {
  const auto engine = parts();
  const auto bindings = build_ffi_overrides(true, preferences_, usage_, engine);
  const std::vector<state::ProviderId> expected{core::has_vault_provider.id(),
                                                core::has_account_provider.id(),
                                                core::intro_seen_provider.id(),
                                                core::preferences_service_provider.id(),
                                                core::usage_stats_service_provider.id(),
                                                core::theme_mode_provider.id(),
                                                core::auto_lock_timeout_provider.id(),
                                                core::master_password_interval_provider.id(),
                                                core::clipboard_clear_seconds_provider.id(),
                                                core::locale_provider.id(),
                                                core::hibp_enabled_provider.id(),
                                                core::hibp_explainer_shown_provider.id(),
                                                core::hotkey_choice_provider.id(),
                                                core::get_started_dismissed_provider.id(),
                                                core::ai_hint_dismissed_provider.id(),
                                                core::ai_intro_dismissed_provider.id(),
                                                core::ai_entry_seen_provider.id(),
                                                core::auth_service_provider.id(),
                                                core::remote_approval_service_provider.id(),
                                                core::vault_service_provider.id(),
                                                core::reminder_notifier_provider.id(),
                                                vault_ui::update::update_runner_provider.id(),
                                                skipped_update_version_provider.id(),
                                                core::watchtower_service_provider.id(),
                                                core::ai_chat_scan_service_provider.id(),
                                                core::sync_service_provider.id(),
                                                core::biometric_service_provider.id(),
                                                core::autofill_bridge_service_provider.id(),
                                                app_version_info_provider.id(),
                                                core::import_service_provider.id(),
                                                core::item_share_service_provider.id(),
                                                core::shared_vault_service_provider.id(),
                                                core::shared_vault_bridge_calls_provider.id(),
                                                core::vault_info_service_provider.id(),
                                                core::password_generator_service_provider.id(),
                                                core::totp_service_provider.id(),
                                                core::auto_lock_service_provider.id()};
  // This has to be an assertion that ends the test, since the loop below indexes `bindings` by the
  // positions in `expected`. A new binding needs both its id in the list and a higher number here.
  ASSERT_EQ(bindings.size(), 37u);
  // The message counts from 1 while the index counts from 0, so a wrong auth service at index 17
  // is reported as "binding 18".
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(bindings[i].id == expected[i]) << "binding " << i + 1;

  (void)preferences_->set_theme_mode(core::ThemeMode::Dark);
  (void)preferences_->set_auto_lock_timeout(core::AutoLockTimeout::OneHour);
  (void)preferences_->set_skipped_update_version("2.0.0");
  // The preferences above are written before the engine is built, so the reads below show that
  // stored values reach the providers. has_vault and has_account differ on purpose: if the two
  // flags were swapped, both of the next checks would fail.
  auto main = container(true, {.all_vaults_scope = false, .has_account = false}, api_, engine);
  auto& scope = main->scope();
  EXPECT_TRUE(scope.read(core::has_vault_provider));
  EXPECT_FALSE(scope.read(core::has_account_provider));
  EXPECT_EQ(scope.read(core::theme_mode_provider), core::ThemeMode::Dark);
  EXPECT_EQ(scope.read(core::auto_lock_timeout_provider), core::AutoLockTimeout::OneHour);
  EXPECT_EQ(scope.read(skipped_update_version_provider), "2.0.0");
  EXPECT_TRUE(bound_as<services::FfiAuthService>(scope, core::auth_service_provider));
  // An engine told that a vault exists starts on the locked state, before the core has been asked
  // to unlock.
  EXPECT_TRUE(std::holds_alternative<core::AuthLocked>(scope.read(core::auth_service_provider).value()->state()));
  // Compared by pointer and not by type, because the table must pass on the relay it was given and
  // not make one of its own.
  EXPECT_EQ(scope.read(core::remote_approval_service_provider).value(), relay_);
  EXPECT_TRUE(bound_as<services::FfiVaultService>(scope, core::vault_service_provider));
  EXPECT_TRUE(bound_as<core::SessionReminderNotifier>(scope, core::reminder_notifier_provider));
  EXPECT_TRUE(bound_as<vault_ui::update::UnsupportedUpdateRunner>(scope, vault_ui::update::update_runner_provider));
  EXPECT_TRUE(bound_as<services::FfiWatchtowerService>(scope, core::watchtower_service_provider));
  EXPECT_TRUE(bound_as<services::FfiAiChatScanService>(scope, core::ai_chat_scan_service_provider));
  EXPECT_TRUE(bound_as<services::FfiSyncService>(scope, core::sync_service_provider));
  EXPECT_TRUE(bound_as<services::FfiBiometricService>(scope, core::biometric_service_provider));
  EXPECT_TRUE(bound_as<services::FfiAutofillBridgeService>(scope, core::autofill_bridge_service_provider));
  EXPECT_TRUE(bound_as<services::FfiImportService>(scope, core::import_service_provider));
  EXPECT_TRUE(bound_as<services::FfiItemShareService>(scope, core::item_share_service_provider));
  EXPECT_TRUE(bound_as<services::FfiSharedVaultService>(scope, core::shared_vault_service_provider));
  EXPECT_TRUE(bound_as<services::FfiSharedVaultBridgeCalls>(scope, core::shared_vault_bridge_calls_provider));
  EXPECT_TRUE(bound_as<services::FfiVaultInfoService>(scope, core::vault_info_service_provider));
  EXPECT_TRUE(bound_as<services::FfiPasswordGeneratorService>(scope, core::password_generator_service_provider));
  EXPECT_TRUE(bound_as<services::FfiTotpService>(scope, core::totp_service_provider));
  EXPECT_TRUE(bound_as<core::AutoLockService>(scope, core::auto_lock_service_provider));
  // Being enabled and having a timeout are separate things: the service is enabled here but
  // reports no timeout of its own, although one hour is stored in the preferences.
  EXPECT_TRUE(scope.read(core::auto_lock_service_provider).value()->enabled());
  EXPECT_FALSE(scope.read(core::auto_lock_service_provider).value()->timeout().has_value());

  // Without a notification server there is no permission (and no prompt).
  std::optional<bool> permission;
  // No event loop runs between this call and the check, so the answer has to arrive at once. If
  // the callback had not run, `permission` would still be empty and differ from a held false.
  scope.read(core::reminder_notifier_provider).value()->ensure_permission().then(nullptr, [&](auto r) {
    permission = r.value();
  });
  EXPECT_EQ(permission, std::optional<bool>(false));
  // The update runner answers "unsupported".
  std::optional<vault_ui::update::UpdateFailure> refused;
  // `refused` starts empty, so the comparison below fails both for a wrong answer and for one that
  // has not arrived.
  scope.read(vault_ui::update::update_runner_provider).value()->run(core::LatestRelease{}).then(nullptr, [&](auto r) {
    refused = r.value();
  });
  EXPECT_EQ(refused, vault_ui::update::UpdateFailure::unsupported);

  // The core's version, once asked.
  api_->script.version_info.answer([] {
    return bridge::Future<bridge::AppVersionInfo>::ready(bridge::AppVersionInfo{"1.2.3", "c", "v", "s", "a"});
  });
  // The first read starts the call to the core and gives a loading value. That copy does not
  // change later, which is why the provider is read again after the wait.
  auto version = scope.read(app_version_info_provider);
  wait_for([&] { return !scope.read(app_version_info_provider).is_loading(); });
  version = scope.read(app_version_info_provider);
  // Ends the test if the call failed or is still loading, since the next line dereferences the
  // data.
  ASSERT_NE(version.data(), nullptr);
  EXPECT_EQ(version.data()->core_version, "1.2.3");
  // The provider was read several times above, yet the core was asked once: the later reads share
  // the first call's result.
  EXPECT_EQ(api_->script.version_info.calls().size(), 1u);
}

// Runs a main window and a panel side by side over separate bridge fakes, so each call can be
// traced to the engine that made it.
TEST_F(Bindings, BothEnginesShareTheProcessWideObjectsAndThePanelSeesEveryVault) {
  auto panel_api = std::make_shared<bridge::FakeZelviBridgeApi>();
  panel_api->script.list_items_all.fails(bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_Internal{"x"})));
  const auto main_parts = parts();
  const auto panel_parts = parts();
  // The two engines get opposite flags throughout. If a flag leaked from one scope into the other,
  // a check below would fail.
  auto main = container(false, {.all_vaults_scope = false, .has_account = false}, api_, main_parts);
  auto panel = container(true, {.all_vaults_scope = true, .has_account = true}, panel_api, panel_parts);
  // Pointer equality with the fixture's objects proves sharing; equal types would also hold for
  // two separate copies.
  for (auto* made : {main.get(), panel.get()}) {
    auto& scope = made->scope();
    EXPECT_EQ(scope.read(core::preferences_service_provider).value(), preferences_);
    EXPECT_EQ(scope.read(core::usage_stats_service_provider).value(), usage_);
    EXPECT_EQ(scope.read(core::clipboard_security_service_provider).value(), clipboard_);
    EXPECT_EQ(scope.read(core::remote_approval_service_provider).value(), relay_);
  }
  // The auth service holds lock state and calls the bridge of its own engine, so unlike the
  // objects above it must not be shared.
  EXPECT_NE(main->scope().read(core::auth_service_provider).value(),
            panel->scope().read(core::auth_service_provider).value());
  EXPECT_FALSE(main->scope().read(core::has_account_provider));
  EXPECT_TRUE(panel->scope().read(core::has_account_provider));
  EXPECT_TRUE(panel->scope().read(core::has_vault_provider));
  EXPECT_FALSE(main->scope().read(core::vault_service_provider).value()->all_vaults_scope());
  EXPECT_TRUE(panel->scope().read(core::vault_service_provider).value()->all_vaults_scope());
  // The panel's vault service has made its first list read by now, through the call for all
  // vaults. The empty list_items record shows that the call for a single vault was not made along
  // with it.
  EXPECT_EQ(panel_api->script.list_items_all.calls().size(), 1u);
  EXPECT_TRUE(panel_api->script.list_items.calls().empty());
}

// Walks through four situations in one scope. The call counts of the fake are never reset, so each
// step's numbers build on those of the step before.
TEST_F(Bindings, ASessionLostIsIgnoredWhileAdoptingAndLocksTheCoreOnlyWhenItStillSaysUnlocked) {
  api_->script.is_unlocked.returns(true);
  api_->script.lock_vault.returns();
  const auto engine = parts();
  auto main = container(true, {.all_vaults_scope = false, .has_account = true}, api_, engine);
  auto& scope = main->scope();
  auto vault = scope.read(core::vault_service_provider).value();
  const auto not_unlocked = bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_NotUnlocked{}));

  // While adopting: the store's "not unlocked" is no lost unlock.
  scope.set(core::is_unlocked_provider, true);
  scope.set(core::adopting_vault_provider, true);
  // Scripted only now, after the service exists, so the "not unlocked" failure belongs to the
  // refresh below and not to the first load.
  api_->script.list_items.fails(not_unlocked);
  (void)vault->refresh();
  // Two calls are expected: the load made when the service was created and the refresh above.
  bridge::testing::process_events_until([&] { return api_->script.list_items.calls().size() >= 2; });
  // The condition is never true, so this runs the loop for the full 50 ms. An absent call cannot
  // be waited for; this gives a wrong lock time to show itself before the checks.
  bridge::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(scope.read(core::is_unlocked_provider));
  EXPECT_TRUE(api_->script.is_unlocked.calls().empty());

  // Already locked: false again, no core call.
  scope.set(core::adopting_vault_provider, false);
  scope.set(core::is_unlocked_provider, false);
  // Called directly, without a failing list read, so the callback's own rule is tested and not the
  // route that leads to it.
  on_session_lost(scope);
  EXPECT_FALSE(scope.read(core::is_unlocked_provider));
  EXPECT_TRUE(api_->script.is_unlocked.calls().empty());
  EXPECT_TRUE(api_->script.lock_vault.calls().empty());

  // Unlocked here while the core still says unlocked: both sides lock.
  scope.set(core::is_unlocked_provider, true);
  on_session_lost(scope);
  // The local flag falls inside the call itself, so the screens close without waiting for the
  // core. What follows is the slower part: asking the core and then locking it.
  EXPECT_FALSE(scope.read(core::is_unlocked_provider));  // before any await
  // The lock call depends on the answer to is_unlocked, so it arrives by way of the event loop.
  // One call of each kind means one question and one lock.
  bridge::testing::process_events_until([&] { return !api_->script.lock_vault.calls().empty(); });
  EXPECT_EQ(api_->script.is_unlocked.calls().size(), 1u);
  EXPECT_EQ(api_->script.lock_vault.calls().size(), 1u);

  // The core already locked: nothing more to lock.
  api_->script.is_unlocked.returns(false);
  scope.set(core::is_unlocked_provider, true);
  on_session_lost(scope);
  // The count is cumulative: one question came from the step before, so the second belongs to this
  // one.
  bridge::testing::process_events_until([&] { return api_->script.is_unlocked.calls().size() == 2; });
  bridge::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  // Still the one lock from the step before; a core that says it is locked is not locked again.
  EXPECT_EQ(api_->script.lock_vault.calls().size(), 1u);
}

// Deletes an item and steps virtual time up to each delay and one millisecond short of it, so both
// a delay that is too short and one that is too long fail.
TEST_F(Bindings, AnItemChangeSchedulesTheAutomaticSyncAndTheSecurityRescanBehindIt) {
  using namespace std::chrono_literals;
  const auto not_scripted = bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_Internal{"not scripted"}));
  api_->script.delete_item.returns();
  // The scan and the status read fail on purpose. The fake records the call before the answer
  // matters, and the test needs no more than the moment of the call.
  api_->script.watchtower_scan.fails(not_scripted);
  api_->script.get_sync_status.fails(not_scripted);
  const auto engine = parts();
  // The overrides are created before container() runs, so engine.scope still holds no scope at
  // this point. They may keep the holder but must not use it until container() has filled it in.
  auto main = container(true, {}, api_, engine, core::sync_and_security_overrides(engine.scope, timers_, nullptr));
  auto& scope = main->scope();
  scope.set(core::is_unlocked_provider, true);
  auto vault = scope.read(core::vault_service_provider).value();

  vault->delete_item("item-1");
  wait_for([&] { return !api_->script.delete_item.calls().empty(); });
  // Lets the answer to the delete come back, so that the change is reported and both delays are
  // running before time moves.
  bridge::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  // One millisecond before the rescan is due. If the delay were shorter than 800 ms, the scan
  // would already be recorded.
  timers_.advance(799ms);
  EXPECT_TRUE(api_->script.watchtower_scan.calls().empty());
  timers_.advance(1ms);  // the rescan's 800 ms
  ASSERT_EQ(api_->script.watchtower_scan.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(api_->script.watchtower_scan.calls()[0]), std::optional<bool>(false));  // local checks first
  EXPECT_TRUE(api_->script.get_sync_status.calls().empty());
  // 800 + 3199 = 3999 ms since the change, one millisecond before the sync is due.
  timers_.advance(3199ms);
  EXPECT_TRUE(api_->script.get_sync_status.calls().empty());
  timers_.advance(1ms);  // the sync's 4 s: the run starts with a status read
  // The timer has fired, but the run's first core call may still need a turn of the event loop, so
  // it is waited for and not checked straight away.
  wait_for([&] { return !api_->script.get_sync_status.calls().empty(); });
  EXPECT_FALSE(api_->script.get_sync_status.calls().empty());

  // While the master password changes, the item store's lost unlock is no lock either.
  scope.set(core::changing_master_password_provider, true);
  api_->script.list_items.fails(bridge::CallError::ffi(bridge::FfiError(bridge::FfiError_NotUnlocked{})));
  // The number of list reads so far depends on the load and on the delete above, so the wait
  // compares with this count and not with a fixed number.
  const auto reads = api_->script.list_items.calls().size();
  (void)vault->refresh();
  wait_for([&] { return api_->script.list_items.calls().size() > reads; });
  bridge::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  // The failed read has been answered by now, and the flag still stands: during a password change
  // the same error must not send the user to the lock page.
  EXPECT_TRUE(scope.read(core::is_unlocked_provider));
}

// Follows the host's lock call through an unlocked vault, a locked one, an unlock under way and a
// fingerprint unlock. lock_vault ends at 1, 1, 2 and 4 calls in that order.
TEST_F(Bindings, TheSystemLockLocksBeforeTheReplyWhileUnlockedOrUnlockingAndEndsTheGrantWhileLocked) {
  api_->script.lock_vault.returns();
  const auto engine = parts();
  auto main = container(true, {}, api_, engine);
  auto& scope = main->scope();
  // Creating the service registers the handler on the ui end of the channel. Without this read the
  // calls below would find nobody to answer them.
  auto auto_lock = scope.read(core::auto_lock_service_provider).value();  // installs the handler
  ASSERT_TRUE(hub_.has_handler(desktop::ChannelEnd::ui, QString::fromLatin1(system_idle_channel)));

  scope.set(core::is_unlocked_provider, true);
  // These three start at the opposite of the expected values, so a reply that never comes cannot
  // pass for a correct one.
  bool replied = false;
  bool unlocked_at_reply = true;
  std::size_t locks_at_reply = 0;
  // The state is captured inside the reply and not read afterwards. The host may go on once it has
  // the reply, so a lock that finished later would come too late even though the end state looked
  // right.
  hub_.call(desktop::ChannelEnd::ui, QString::fromLatin1(system_idle_channel), QStringLiteral("systemWillLock"),
            QStringLiteral("screen_locked"), [&](const desktop::ChannelReply&) {
              replied = true;
              unlocked_at_reply = scope.read(core::is_unlocked_provider);
              locks_at_reply = api_->script.lock_vault.calls().size();
            });
  bridge::testing::process_events_until([&] { return replied; });
  ASSERT_TRUE(replied);
  EXPECT_FALSE(unlocked_at_reply);
  EXPECT_EQ(locks_at_reply, 1u);
  // The vault was open, so the call locked it and left the grant alone.
  EXPECT_EQ(relay_->ended, 0);

  replied = false;
  // The first call left the scope locked, so this one takes the other path: the grant ends and the
  // core is not asked to lock again.
  hub_.call(desktop::ChannelEnd::ui, QString::fromLatin1(system_idle_channel), QStringLiteral("systemWillLock"),
            QStringLiteral("sleep"), [&](const desktop::ChannelReply&) { replied = true; });
  bridge::testing::process_events_until([&] { return replied; });
  EXPECT_EQ(relay_->ended, 1);
  EXPECT_EQ(api_->script.lock_vault.calls().size(), 1u);  // the vault is not touched

  // On the lock page with Enter just pressed: the unlock under way is locked
  // again after it, and the home does not open for it.
  bridge::Promise<void> unlocking;
  // The unlock stays open until the promise is completed, which lets the test place the system
  // lock between the request and its answer.
  api_->script.unlock.answer([&](const auto&...) { return unlocking.future(); });
  auto auth = scope.read(core::auth_service_provider).value();
  auto unlock = auth->unlock(base::SecretString("typed"));
  bool unlock_answered = false;
  // The callback ignores whether the unlock succeeded; the test needs to know that it was
  // answered, and the state checks below decide the rest.
  unlock.then(nullptr, [&](core::AuthTask<void>::Result) { unlock_answered = true; });
  replied = false;
  hub_.call(desktop::ChannelEnd::ui, QString::fromLatin1(system_idle_channel), QStringLiteral("systemWillLock"),
            QStringLiteral("screen_locked"), [&](const desktop::ChannelReply&) { replied = true; });
  bridge::testing::process_events_until([&] { return replied; });
  // The flag still says locked, yet the core is locked a second time because an unlock is on its
  // way. The grant ends as well, so both counters move from 1 to 2.
  EXPECT_EQ(api_->script.lock_vault.calls().size(), 2u);
  EXPECT_EQ(relay_->ended, 2);
  // The core reports success after the lock was sent. The service must not take that late success
  // as an open vault.
  unlocking.complete({});
  bridge::testing::process_events_until([&] { return unlock_answered; });
  EXPECT_FALSE(std::holds_alternative<core::AuthUnlocked>(auth->state()));
  EXPECT_FALSE(scope.read(core::is_unlocked_provider));

  // The same with a fingerprint's unlock under way, sent past the service:
  // its core call may follow the lock, so it is locked again when it opens.
  const std::uint64_t locks_before = auth->begin_trailing_unlock();
  replied = false;
  hub_.call(desktop::ChannelEnd::ui, QString::fromLatin1(system_idle_channel), QStringLiteral("systemWillLock"),
            QStringLiteral("screen_locked"), [&](const desktop::ChannelReply&) { replied = true; });
  bridge::testing::process_events_until([&] { return replied; });
  EXPECT_EQ(api_->script.lock_vault.calls().size(), 3u);
  // The unlock did open the vault, which is what `true` reports, but a lock has come since
  // `locks_before`. The answer is therefore false, and the service sends one more lock, the
  // fourth.
  EXPECT_FALSE(auth->trailing_unlock_answered(locks_before, true));
  bridge::testing::process_events_until([&] { return api_->script.lock_vault.calls().size() == 4; });
  EXPECT_EQ(api_->script.lock_vault.calls().size(), 4u);
  // Each begin must be matched by an answer. A count left above zero would make later system locks
  // act as if an unlock were still running.
  EXPECT_EQ(auth->unlocks_under_way(), 0);
}

// Keeps "unknown" apart from zero: a missing answer must not be read as a user who was active just
// now.
TEST_F(Bindings, TheIdleQueryGivesTheHostsNumberAndNoneForNullOrAFailure) {
  struct Case {
    const char* name;
    desktop::ChannelReply reply;
    std::optional<double> expected;
  };
  const std::vector<Case> cases{
      {"a number", QVariant(42.5), 42.5},
      {"an integer", QVariant(7), 7.0},
      {"null", QVariant(), std::nullopt},
      {"an error", desktop::ChannelError{QStringLiteral("boom"), QStringLiteral("no")}, std::nullopt},
      {"a text", QVariant(QStringLiteral("soon")), std::nullopt},
  };
  // Made once, before a handler exists, and then called for each case. The query therefore has to
  // look up the handler when it is called and not when it is made.
  const auto query = system_idle_seconds_query(hub_);
  for (const auto& c : cases) {
    // The handler sits on the host end, since this question travels from the engine to the host,
    // against the direction of the system lock call. Setting it again replaces the one from the
    // case before.
    hub_.set_handler(desktop::ChannelEnd::host, QString::fromLatin1(system_idle_channel),
                     [&c](const QString& method, const QVariant&) -> desktop::ChannelReply {
                       // Answering only to the right method name makes the two number cases fail
                       // if the query asks for something else.
                       if (method != QStringLiteral("idleSeconds")) return desktop::NotImplemented{};
                       return c.reply;
                     });
    // The outer optional says whether an answer came, the inner one whether it held a number. One
    // level could not tell "no answer yet" from "answered with none".
    std::optional<std::optional<double>> got;
    query().then(nullptr, [&](core::Task<std::optional<double>>::Result r) { got = r.value(); });
    bridge::testing::process_events_until([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.expected) << c.name;
  }
  // With no handler at all the query still has to answer none, and not leave its caller waiting.
  hub_.remove_handler(desktop::ChannelEnd::host, QString::fromLatin1(system_idle_channel));
  std::optional<std::optional<double>> unknown;
  query().then(nullptr, [&](core::Task<std::optional<double>>::Result r) { unknown = r.value(); });
  bridge::testing::process_events_until([&] { return unknown.has_value(); });
  ASSERT_TRUE(unknown.has_value());
  EXPECT_FALSE(unknown->has_value());
}

}  // namespace ffi_overrides_test
}  // namespace apps::orbalen
