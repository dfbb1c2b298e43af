// The lock-state coordinator with fakes: its start steps after the first
// frame, the order of the listeners of the unlocked state, the unlock and
// lock branches, the security scans on the virtual clock, the window mode,
// and the clipboard that both engines share.
#include "apps/orbalen/main/auto_lock_coordinator.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/sync_bindings.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen {
namespace auto_lock_coordinator_test {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;
using namespace std::chrono_literals;

using apps::orbalen::bridge::testing::ensure_widget_application;

// Runs what is queued on the Qt event loop, including work that queued work posts in turn. The
// virtual timers stand still here: they move when a test calls advance.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// One log shared by the hooks, the relay and the bridge fake, so that a test can compare the order
// of calls that arrive by different ways.
struct Events {
  std::vector<std::string> list;
  void add(std::string event) { list.push_back(std::move(event)); }
};

// Records the device registration among the other start steps. It keeps a reference to the log, so
// the log has to outlive the scope that holds this relay.
struct RecordingRelay final : core::NoopRemoteApprovalService {
  explicit RecordingRelay(Events& events) : events_(events) {}
  core::Task<void> register_device() override {
    events_.add("register_device");
    return app_core::async::ready_future<core::ServiceError>();
  }
  Events& events_;
};

// Counts renewals. The other calls fail with "unused", so a test that reached one of them would
// get an error instead of a made-up success.
struct RecordingBiometric final : core::BiometricService {
  int renewals = 0;
  template <class T>
  static core::Task<T> refused() {
    return core::Task<T>::failed(core::ServiceError{"unused"});
  }
  core::Task<core::BiometricCapability> capability() override { return refused<core::BiometricCapability>(); }
  core::Task<bool> enable() override { return refused<bool>(); }
  core::Task<void> disable() override { return refused<void>(); }
  core::Task<core::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return refused<core::BiometricUnlockResult>();
  }
  core::Task<bool> verify(const std::string&) override { return refused<bool>(); }
  core::Task<void> cancel_pending_prompt() override { return refused<void>(); }
  // Succeeds at once, so the unlock branch that asks for the renewal is not held up.
  core::Task<void> renew_if_needed() override {
    ++renewals;
    return app_core::async::ready_future<core::ServiceError>();
  }
};

// A clipboard that holds one text.
struct HeldClipboard final : core::ClipboardAdapter {
  // An empty optional stands for a cleared clipboard. The service writes through the adapter while
  // the test reads the same value through its raw pointer.
  std::shared_ptr<std::optional<std::string>> held = std::make_shared<std::optional<std::string>>();
  // An empty text is stored as no value, so clearing by writing "" and holding nothing look the
  // same to a test. The other two arguments play no part here.
  core::Task<void> set_text(const base::SecretString& text, bool, std::optional<std::int64_t>) override {
    *held = text.empty() ? std::nullopt : std::optional<std::string>(std::string(text.view()));
    return app_core::async::ready_future<core::ServiceError>();
  }
  core::Task<std::optional<base::SecretString>> get_text() override {
    if (!*held) return core::Task<std::optional<base::SecretString>>::ready(std::nullopt);
    return core::Task<std::optional<base::SecretString>>::ready(base::SecretString(**held));
  }
};

// Local checks give one weak password; every scan is counted.
struct CountingWatchtower final : core::WatchtowerService {
  // One entry per scan, holding whether it was asked to check breaches; the length is thus the
  // number of scans.
  std::vector<bool> scans;
  core::Task<core::WatchtowerReport> scan(bool check_breaches) override {
    scans.push_back(check_breaches);
    auto report = core::WatchtowerReport::empty();
    // A score set by hand, so the test can tell this report from the empty one that a lock puts in
    // its place.
    report.score = 80;
    core::WatchtowerFinding weak;
    weak.item_id = "item-1";
    weak.kind = core::WatchtowerFindingKind::WeakPassword;
    report.findings.push_back(std::move(weak));
    return core::Task<core::WatchtowerReport>::ready(std::move(report));
  }
};

// A list with one item is enough to count as non-empty, which is what decides whether the first
// scan runs at once or waits.
app_core::models::ItemList one_item() {
  auto item = std::make_shared<app_core::models::VaultItem>();
  item->id = "item-1";
  item->title = "Mail";
  return app_core::models::make_item_list({item});
}

// Fixture that records what the coordinator sets off. A test may change hooks_ first, then fills
// scope_ and builds the coordinator on it, most often through started(). The coordinator is a
// local of the test body, so it goes before the scope, timers and hub it was given by reference.
class Coordinator : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_widget_application();
    // Logs the pushed state as text and answers at once, so a push takes its place among the hook
    // calls in the shared log.
    api_->script.push_lock_state.answer([this](bool unlocked) {
      events_.add(unlocked ? "push:true" : "push:false");
      return bridge::Future<void>::ready({});
    });
    api_->script.warm_password_scorer.returns();
    api_->script.set_cli_confirm_language.returns();
    // Stands in for the host's window: the mode of a setMode call is kept, and other methods get
    // an empty reply. The modes have a list of their own, so their place among the events is not
    // checked by the list comparisons.
    hub_.set_handler(desktop::ChannelEnd::host, QString::fromLatin1(window_mode_channel),
                     [this](const QString& method, const QVariant& arguments) -> desktop::ChannelReply {
                       if (method == QStringLiteral("setMode"))
                         modes_.push_back(arguments.toMap()["mode"].toString().toStdString());
                       return QVariant();
                     });
    hooks_.after_unlock = [this] { events_.add("after_unlock"); };
    hooks_.maintenance = [this] { events_.add("maintenance"); };
    hooks_.start_deep_links = [this] { events_.add("deep_links"); };
    hooks_.start_push = [this] { events_.add("push_service"); };
    hooks_.start_hotkeys = [this] { events_.add("hotkeys"); };
    hooks_.hotkey_push_initial = [this] { events_.add("hotkey_push_initial"); };
    hooks_.launch_at_login_refresh = [this] { events_.add("launch_at_login_refresh"); };
    hooks_.set_api_language = [this](core::AppLocale locale) {
      events_.add(locale == core::AppLocale::Zh ? "language:zh" : "language:en");
    };
    // Calls that timers repeat are counted, not logged; otherwise the comparisons of events_ would
    // depend on how far the virtual clock had moved.
    hooks_.update_grant_badge = [this] { ++badges_; };
    hooks_.poll_requests = [this] { ++polls_; };
    hooks_.watchtower.recompute_report = [this] { ++scans_; };
    hooks_.watchtower.clear = [this] { events_.add("watchtower_clear"); };
    // Wired as the program wires them; these tests do not follow them.
    hooks_.hotkey_notice = [](const std::string&) {};
    // Empty functions, not null ones: unwired_hooks lists a null hook by name, and the test of
    // that list expects just the two it removes itself.
    hooks_.on_resume = [] {};
    hooks_.hotkey_set_choice = [](core::HotkeyChoice) {};
    hooks_.launch_at_login_set_enabled = [](bool) {};
    hooks_.subscribe_resume = [](std::function<void()>) {};
  }

  // Builds the scope with the fakes and puts the bindings of `behind` after them. The result must
  // be stored in scope_ before anything locks, because the lock callback below writes through that
  // member.
  std::unique_ptr<state::Scope> make_scope(std::vector<state::Override> behind = {}) {
    auto auto_lock = std::make_shared<core::AutoLockService>(
        [this](core::LockReason) {
          // The lock is just this state write, so an idle lock and a test's own lock() reach the
          // coordinator by the same way, through its listener.
          scope_->set(core::is_unlocked_provider, false);
          return app_core::async::ready_future<core::ServiceError>();
        },
        [] { return core::Task<std::optional<double>>::ready(std::nullopt); }, timers_);
    // Kept so the tests can read whether the service is enabled and which timeout it holds.
    auto_lock_ = auto_lock;
    std::vector<state::Override> overrides{
        state::override_value(core::preferences_service_provider, preferences_),
        state::override_value(shell::bridge_api_provider, std::shared_ptr<bridge::ZelviBridgeApi>(api_)),
        state::override_value(core::auto_lock_service_provider, auto_lock),
        state::override_value(core::clipboard_security_service_provider, clipboard_),
        state::override_value(core::remote_approval_service_provider,
                              std::shared_ptr<core::RemoteApprovalService>(std::make_shared<RecordingRelay>(events_))),
        state::override_value(core::biometric_service_provider, std::shared_ptr<core::BiometricService>(biometric_)),
    };
    for (auto& binding : behind) overrides.push_back(std::move(binding));
    return std::make_unique<state::Scope>(std::move(overrides));
  }

  // The common start: scope first, then the coordinator on it, then the event loop, so the start
  // steps have already run and logged when a test goes on. Tests that look before the first frame,
  // or bring their own bindings, do these steps themselves.
  std::unique_ptr<AutoLockCoordinator> started() {
    scope_ = make_scope();
    auto coordinator = std::make_unique<AutoLockCoordinator>(*scope_, hub_, timers_, prompt_texts_, hooks_);
    settle();
    return coordinator;
  }

  // Turns the loop after the write, so queued work of the unlock is done too before the test
  // checks anything.
  void unlock() {
    scope_->set(core::is_unlocked_provider, true);
    settle();
  }
  void lock() {
    scope_->set(core::is_unlocked_provider, false);
    settle();
  }

  base::testing::TempDir folder_{"orbalen-coordinator"};
  // The clock stands above the timers because they are constructed on it; the clipboard's
  // initializer further down uses the timers in turn.
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  std::shared_ptr<core::PreferencesService> preferences_ =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder_ / "preferences.json"));
  std::shared_ptr<bridge::FakeZelviBridgeApi> api_ = std::make_shared<bridge::FakeZelviBridgeApi>();
  // Points into the adapter that clipboard_ owns. It must stay declared above clipboard_, whose
  // initializer sets it: declared below, its own null initializer would run later and wipe the
  // pointer.
  HeldClipboard* clipboard_adapter_ = nullptr;
  std::shared_ptr<core::ClipboardSecurityService> clipboard_ = [this] {
    auto adapter = std::make_unique<HeldClipboard>();
    clipboard_adapter_ = adapter.get();
    return std::make_shared<core::ClipboardSecurityService>(std::move(adapter), timers_);
  }();
  std::shared_ptr<RecordingBiometric> biometric_ = std::make_shared<RecordingBiometric>();
  std::shared_ptr<core::AutoLockService> auto_lock_;
  // A holder shared with the coordinator, which puts the function in; the tests call it afterwards
  // to see the prompt texts of the current language.
  std::shared_ptr<PromptTextsSupplier> prompt_texts_ = std::make_shared<PromptTextsSupplier>();
  desktop::ChannelHub hub_;
  CoordinatorHooks hooks_;
  Events events_;
  std::vector<std::string> modes_;
  int badges_ = 0;
  int polls_ = 0;
  int scans_ = 0;
  // Declared last, so it is destroyed first, while the log, timers and services that its bindings
  // use are still there.
  std::unique_ptr<state::Scope> scope_;
};

TEST_F(Coordinator, StartStepsRunAfterTheFirstFrameInOrder) {
  scope_ = make_scope();
  auto coordinator = std::make_unique<AutoLockCoordinator>(*scope_, hub_, timers_, prompt_texts_, hooks_);
  EXPECT_TRUE(events_.list.empty());  // nothing before the first frame
  settle();
  EXPECT_EQ(events_.list, (std::vector<std::string>{"deep_links", "register_device", "push_service", "language:zh",
                                                    "hotkeys", "hotkey_push_initial", "launch_at_login_refresh"}));
  ASSERT_EQ(api_->script.set_cli_confirm_language.calls().size(), 1u);
  // The scope starts in Chinese, as "language:zh" above shows, and the flag is true for it.
  EXPECT_TRUE(std::get<0>(api_->script.set_cli_confirm_language.calls()[0]));
  EXPECT_EQ(modes_, (std::vector<std::string>{"auth"}));
  ASSERT_TRUE(*prompt_texts_);
  EXPECT_EQ((*prompt_texts_)()->unlock_reason, "使用生物识别解锁 Orbalen");
  // No turn of the event loop is needed: the language hook is called within the write, and the
  // supplier works out its text when it is called, not when it was stored.
  scope_->set(core::locale_provider, core::AppLocale::En);
  EXPECT_EQ((*prompt_texts_)()->unlock_reason, "Unlock Orbalen with biometrics");
  EXPECT_EQ(events_.list.back(), "language:en");
  // Ticks at 5, 10 and 15 s make three. Without the attention signal there is no refresh at the
  // start itself, which would have made four.
  timers_.advance(15s);
  EXPECT_EQ(badges_, 3);  // every 5 s, locked or not
}

TEST_F(Coordinator, NoStartStepRunsWhenTheCoordinatorLeftBeforeTheFirstFrame) {
  scope_ = make_scope();
  auto coordinator = std::make_unique<AutoLockCoordinator>(*scope_, hub_, timers_, prompt_texts_, hooks_);
  // The start steps are still queued when the coordinator goes. If they ran after that, they would
  // work on a destroyed object, so its end has to cancel them.
  coordinator.reset();
  settle();
  EXPECT_TRUE(events_.list.empty());
  EXPECT_TRUE(modes_.empty());
  EXPECT_TRUE(api_->script.set_cli_confirm_language.calls().empty());
}

// A hook the start-up forgot is named (and logged), and the coordinator
// still starts, locks and unlocks without it.
TEST_F(Coordinator, AHookNoOneWiredIsNamedAndTheCoordinatorRunsWithoutIt) {
  scope_ = make_scope();
  CoordinatorHooks partial = hooks_;
  partial.start_push = nullptr;
  partial.hotkey_notice = nullptr;
  // The comparison includes the order: hotkey_notice comes before start_push, though the test
  // removed them the other way round.
  EXPECT_EQ(unwired_hooks(partial), (std::vector<std::string_view>{"hotkey_notice", "start_push"}));
  auto coordinator = std::make_unique<AutoLockCoordinator>(*scope_, hub_, timers_, prompt_texts_, partial);
  EXPECT_EQ(coordinator->unwired(), (std::vector<std::string_view>{"hotkey_notice", "start_push"}));
  settle();
  // A missing hook is skipped, not treated as a failed start: the counts below show the removed
  // step did not run while its neighbour did, once.
  EXPECT_TRUE(coordinator->started());
  EXPECT_EQ(std::count(events_.list.begin(), events_.list.end(), "push_service"), 0);
  EXPECT_EQ(std::count(events_.list.begin(), events_.list.end(), "deep_links"), 1);
}

TEST_F(Coordinator, TheUnlockedStatesListenersRunInTheirOrderAndEachBranchInItsOwn) {
  auto coordinator = started();
  // Drops the start steps, so the list compared next holds the unlock's events and nothing else.
  events_.list.clear();
  unlock();
  // The after-unlock listener, then the lock-state handler; the window mode last.
  EXPECT_EQ(events_.list, (std::vector<std::string>{"after_unlock", "maintenance", "push:true"}));
  EXPECT_EQ(modes_, (std::vector<std::string>{"auth", "vault"}));
  EXPECT_EQ(preferences_->unlock_count(), 1);
  EXPECT_TRUE(auto_lock_->enabled());
  // The 300 s come from the preference's starting value, since this test sets no timeout.
  EXPECT_EQ(auto_lock_->timeout(), std::optional<std::chrono::milliseconds>(300s));
  EXPECT_TRUE(coordinator->polling());
  EXPECT_EQ(api_->script.warm_password_scorer.calls().size(), 1u);
  EXPECT_EQ(biometric_->renewals, 1);
  // Polls fall at 500 ms and 1 s. Without the attention signal the unlock itself does not poll, so
  // the count is two.
  timers_.advance(1s);
  EXPECT_EQ(polls_, 2);

  // Gives the lock a selection and an open edit to clear; without these writes the checks on both
  // providers would pass even if the lock left them alone.
  scope_->set(core::selected_item_id_provider, std::optional<std::string>("item-1"));
  scope_->set(core::editing_item_id_provider, std::optional<std::string>("item-1"));
  events_.list.clear();
  lock();
  EXPECT_EQ(events_.list, (std::vector<std::string>{"watchtower_clear", "push:false"}));
  EXPECT_FALSE(auto_lock_->enabled());
  EXPECT_FALSE(coordinator->polling());
  EXPECT_FALSE(scope_->read(core::selected_item_id_provider).has_value());
  EXPECT_FALSE(scope_->read(core::editing_item_id_provider).has_value());
  EXPECT_EQ(modes_, (std::vector<std::string>{"auth", "vault", "auth"}));
  // Four poll intervals pass without a poll, which shows the timer was stopped.
  timers_.advance(2s);
  EXPECT_EQ(polls_, 2);
}

// The unlock's upkeep calls take the core's lock one after another, and
// the first security scan reads every item: both reach the core only once
// the unlock's list is shown and its frame is painted, never beside the
// first rows.
TEST_F(Coordinator, TheUnlocksUpkeepAndFirstScanWaitUntilItsListIsShown) {
  // The promises are kept open, so the test decides when the list arrives. There may be more than
  // one, because each list_items call adds its own.
  std::vector<bridge::Promise<std::vector<bridge::ItemSummary>>> lists;
  api_->script.list_items.answer([&] {
    lists.emplace_back();
    return lists.back().future();
  });
  auto vault = std::make_shared<services::FfiVaultService>(*api_, clock_, false, services::FfiVaultCallbacks{});
  // Empty means the upkeep has not run. Once set, the value tells how many items the vault held at
  // that moment, so 1 proves that the list came first.
  std::optional<std::size_t> shown_at_upkeep;
  hooks_.maintenance = [&] { shown_at_upkeep = vault->items()->size(); };
  scope_ =
      make_scope({state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault))});
  core::bind_item_list(*scope_);
  auto coordinator = std::make_unique<AutoLockCoordinator>(*scope_, hub_, timers_, prompt_texts_, hooks_);
  settle();
  std::optional<int> scans_at_publish;
  auto published = scope_->listen(core::vault_items_provider, [&](const auto&, const auto& next) {
    // Read inside the notification itself: 0 means that the scan had not yet run when the
    // non-empty list was published.
    if (!next->empty()) scans_at_publish = scans_;
  });
  unlock();
  ASSERT_FALSE(lists.empty());
  // The unlock has asked for the list but has no answer yet, so the upkeep must still be waiting.
  EXPECT_FALSE(shown_at_upkeep.has_value());

  bridge::ItemSummary listed;
  listed.id = "item-1";
  listed.kind = "login";
  listed.title = "Mail";
  for (auto& list : lists) list.complete(std::vector<bridge::ItemSummary>{listed});
  // The event loop runs in real time while the virtual clock stays put. The 5 s fallback therefore
  // cannot be what starts the scan; the arrival of the list is.
  bridge::testing::process_events_until([&] { return shown_at_upkeep.has_value() && scans_ > 0; }, 5s);
  EXPECT_EQ(shown_at_upkeep, std::optional<std::size_t>(1));
  EXPECT_EQ(scans_at_publish, std::optional<int>(0));
  EXPECT_EQ(scans_, 1);
}

// A long list's rows behind its first screen come a slice a frame: the
// unlock's upkeep (which starts the core's own) and the first scan wait
// until the list has them all, or the fallback's time.
TEST_F(Coordinator, TheUnlocksUpkeepAndFirstScanWaitUntilTheListsRowsAreIn) {
  int upkeeps = 0;
  hooks_.maintenance = [&] { ++upkeeps; };
  std::vector<bridge::Promise<std::vector<bridge::ItemSummary>>> lists;
  api_->script.list_items.answer([&] {
    lists.emplace_back();
    return lists.back().future();
  });
  auto vault = std::make_shared<services::FfiVaultService>(*api_, clock_, false, services::FfiVaultCallbacks{});
  scope_ =
      make_scope({state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault))});
  core::bind_item_list(*scope_);
  auto coordinator = std::make_unique<AutoLockCoordinator>(*scope_, hub_, timers_, prompt_texts_, hooks_);
  settle();
  scope_->set(core::auto_lock_timeout_provider, core::AutoLockTimeout::Never);  // no idle lock on the way
  bridge::ItemSummary listed;
  listed.id = "item-1";
  listed.kind = "login";
  listed.title = "Mail";
  // One round: an unlock whose list arrives while its rows are still being inserted. It returns
  // once the coordinator is waiting for the first scan, or after 5 s.
  const auto shown_while_rows_arrive = [&] {
    // The promises of the round before are completed already; keeping them would complete them a
    // second time below.
    lists.clear();
    // As the item list says while it inserts the rows of the list it shows.
    scope_->set(core::item_rows_arriving_provider, true);
    unlock();
    for (auto& list : lists) list.complete(std::vector<bridge::ItemSummary>{listed});
    bridge::testing::process_events_until([&] { return coordinator->waiting_for_first_scan(); }, 5s);
  };

  shown_while_rows_arrive();
  EXPECT_EQ(scans_, 0);
  EXPECT_EQ(upkeeps, 0);
  // The write releases both at once, without a turn of the event loop.
  scope_->set(core::item_rows_arriving_provider, false);
  EXPECT_EQ(scans_, 1);
  EXPECT_EQ(upkeeps, 1);
  EXPECT_FALSE(coordinator->waiting_for_first_scan());
  // Passes the fallback's deadline, to show that it does not run the work again after the rows
  // have released it.
  timers_.advance(first_scan_fallback);
  EXPECT_EQ(scans_, 1);
  EXPECT_EQ(upkeeps, 1);
  lock();

  // Rows that never all come (the list left the screen) hold it for the fallback's time at most.
  shown_while_rows_arrive();
  // The counts are still those of the first round. One millisecond before the deadline nothing has
  // moved; the next millisecond brings both to two.
  timers_.advance(first_scan_fallback - 1ms);
  EXPECT_EQ(scans_, 1);
  EXPECT_EQ(upkeeps, 1);
  timers_.advance(1ms);
  EXPECT_EQ(scans_, 2);
  EXPECT_EQ(upkeeps, 2);
  lock();
}

TEST_F(Coordinator, PushLockStateGoesOncePerChangeWhateverTheLockPath) {
  auto coordinator = started();
  unlock();
  scope_->set(core::is_unlocked_provider, true);  // no change, no call
  (void)auto_lock_->lock_now(core::LockReason::Idle);
  settle();
  // The idle lock has already written false, so this is no change and must not push again.
  scope_->set(core::is_unlocked_provider, false);
  unlock();
  timers_.advance(300s);  // the idle deadline locks
  settle();
  // The four calls are the unlock, the idle lock asked for by hand, the second unlock and the lock
  // at the deadline. The two repeated writes in between add none.
  const auto& calls = api_->script.push_lock_state.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(
      std::vector<bool>({std::get<0>(calls[0]), std::get<0>(calls[1]), std::get<0>(calls[2]), std::get<0>(calls[3])}),
      (std::vector<bool>{true, false, true, false}));
}

TEST_F(Coordinator, TheTimeoutHandlerOnlySetsTheTimeout) {
  auto coordinator = started();
  // With Never the unlock leaves the service off. Picking five minutes later changes the stored
  // time alone, as a running session is not switched on by it.
  scope_->set(core::auto_lock_timeout_provider, core::AutoLockTimeout::Never);
  unlock();
  EXPECT_FALSE(auto_lock_->enabled());
  scope_->set(core::auto_lock_timeout_provider, core::AutoLockTimeout::FiveMinutes);
  EXPECT_FALSE(auto_lock_->enabled());  // stays off until the next unlock
  EXPECT_EQ(auto_lock_->timeout(), std::optional<std::chrono::milliseconds>(300s));
  lock();
  scope_->set(core::auto_lock_timeout_provider, core::AutoLockTimeout::OneHour);
  EXPECT_EQ(auto_lock_->timeout(), std::optional<std::chrono::milliseconds>(300s));  // locked: nothing
  // Also set while locked, so it takes effect at the unlock, which reads the current choice.
  // Immediate means enabled with a timeout of 0 ms, unlike Never, which leaves the service off.
  scope_->set(core::auto_lock_timeout_provider, core::AutoLockTimeout::Immediate);
  unlock();
  EXPECT_TRUE(auto_lock_->enabled());
  EXPECT_EQ(auto_lock_->timeout(), std::optional<std::chrono::milliseconds>(0ms));
}

TEST_F(Coordinator, TheFirstSecurityScanRunsWhenThereAreItems) {
  auto coordinator = started();
  scope_->set(core::auto_lock_timeout_provider, core::AutoLockTimeout::Never);  // no idle lock on the way
  // At once with items.
  scope_->set(core::vault_items_provider, one_item());
  unlock();
  EXPECT_EQ(scans_, 1);
  EXPECT_FALSE(coordinator->waiting_for_first_scan());
  // The rescan comes 1800 s after the unlock: one scan at once plus one on the timer gives two.
  timers_.advance(1800s);
  EXPECT_EQ(scans_, 2);
  lock();
  timers_.advance(1800s);
  EXPECT_EQ(scans_, 2);  // no rescan while locked

  // At the first non-empty list.
  scope_->set(core::vault_items_provider, app_core::models::make_item_list({}));
  unlock();
  EXPECT_EQ(scans_, 2);
  EXPECT_TRUE(coordinator->waiting_for_first_scan());
  // The waiting scan starts within this write and takes the count from two to three.
  scope_->set(core::vault_items_provider, one_item());
  EXPECT_EQ(scans_, 3);
  timers_.advance(5s);
  EXPECT_EQ(scans_, 3);  // the fallback finds nothing to do
  lock();
}

TEST_F(Coordinator, AnEmptyUnlockScansAfterFiveSecondsButNotAfterALockWithinThem) {
  auto coordinator = started();
  unlock();
  // The fallback is due at 5000 ms: at 4999 the list is still empty and nothing has run, and one
  // more millisecond starts the scan.
  timers_.advance(4999ms);
  EXPECT_EQ(scans_, 0);
  timers_.advance(1ms);
  EXPECT_EQ(scans_, 1);
  lock();

  // The lock at 3 s has to cancel the wait. Otherwise the fallback would come due 2 s into the
  // next advance, and scan a locked vault.
  unlock();
  timers_.advance(3s);
  lock();
  timers_.advance(10s);
  EXPECT_EQ(scans_, 1);
}

TEST_F(Coordinator, ALockClearsASecretCopiedFromTheQuickPanel) {
  auto coordinator = started();
  // The panel's scope holds the same process-wide clipboard protection.
  state::Scope panel({state::override_value(core::clipboard_security_service_provider, clipboard_)});
  unlock();
  (void)panel.read(core::clipboard_security_service_provider).value()->copy_sensitive(base::SecretString("hunter2"), 0);
  settle();
  // Makes sure the copy arrived; without it the check for an empty clipboard after the lock would
  // prove nothing.
  ASSERT_EQ(*clipboard_adapter_->held, std::optional<std::string>("hunter2"));
  lock();
  EXPECT_FALSE(clipboard_adapter_->held->has_value());
  EXPECT_FALSE(clipboard_->owns_text());
}

TEST_F(Coordinator, WithoutHooksTheScansAndTheLockGoThroughTheScopesWatchtowerController) {
  // With no hooks set, the coordinator turns to the controller in the scope, so this test needs
  // the real bindings and a counting service behind them.
  hooks_.watchtower = {};
  auto watchtower = std::make_shared<CountingWatchtower>();
  // The bindings need the scope they will be part of, so they get a slot. It is filled after the
  // scope is built and before the coordinator can ask for a scan.
  auto slot = std::make_shared<core::ScopeSlot>();
  auto behind = core::sync_and_security_overrides(slot, timers_, nullptr);
  behind.push_back(
      state::override_value(core::watchtower_service_provider, std::shared_ptr<core::WatchtowerService>(watchtower)));
  scope_ = make_scope(std::move(behind));
  slot->scope = scope_.get();
  auto coordinator = std::make_unique<AutoLockCoordinator>(*scope_, hub_, timers_, prompt_texts_, hooks_);
  settle();
  scope_->set(core::auto_lock_timeout_provider, core::AutoLockTimeout::Never);
  scope_->set(core::vault_items_provider, one_item());

  unlock();  // the first scan, at once with items
  // One scan, with the breach check off.
  EXPECT_EQ(watchtower->scans, (std::vector<bool>{false}));
  auto report = scope_->read(core::watchtower_report_provider);
  ASSERT_NE(report.data(), nullptr);
  EXPECT_EQ(report.data()->score, 80);
  timers_.advance(1800s);
  EXPECT_EQ(watchtower->scans.size(), 2u);

  // Taken before the lock, which must raise it. The test asks for a larger number, not for a
  // certain step.
  const auto generation = scope_->read(core::watchtower_controller_provider).value()->generation();
  lock();
  report = scope_->read(core::watchtower_report_provider);
  ASSERT_NE(report.data(), nullptr);
  EXPECT_EQ(*report.data(), core::WatchtowerReport::empty());  // a ready empty report, not loading
  EXPECT_GT(scope_->read(core::watchtower_controller_provider).value()->generation(), generation);
  EXPECT_FALSE(scope_->read(core::watchtower_hibp_running_provider));
  // A full rescan interval passes while locked, and the count stays at the two scans made before.
  timers_.advance(1800s);
  EXPECT_EQ(watchtower->scans.size(), 2u);
}

}  // namespace auto_lock_coordinator_test
}  // namespace apps::orbalen

namespace apps::orbalen {
namespace auto_lock_coordinator_test {

// With the core's attention signal wired, as the program wires it: no timer
// runs while nothing asks, a raise polls until the poller is quiet again, and
// the badge refreshes only while it shows a grant.
class AttentionCoordinator : public Coordinator {
 protected:
  // The base wires the common hooks first; the attention hooks are then added, before a test
  // builds its coordinator.
  void SetUp() override {
    Coordinator::SetUp();
    // Keeps the callback the coordinator hands over, so a test can raise attention itself.
    // Answering true says that a signal exists; false makes the coordinator fall back to its
    // steady timers.
    hooks_.attention.watch = [this](std::function<void()> raised) {
      raise_ = std::move(raised);
      return true;
    };
    // Reads the member at the time of the call, so a test can change the answer while the
    // coordinator runs.
    hooks_.attention.requests_quiet = [this] { return quiet_; };
    hooks_.attention.grant_badge_shown = [this] { return badge_shown_; };
  }
  std::function<void()> raise_;
  bool quiet_ = true;
  bool badge_shown_ = false;
};

TEST_F(AttentionCoordinator, NoPollOrBadgeTimerRunsWhileNothingAsks) {
  auto coordinator = started();
  ASSERT_TRUE(raise_);
  EXPECT_EQ(badges_, 1);  // once at start
  unlock();
  EXPECT_EQ(polls_, 1);  // once at unlock, for what came while locked
  // Lets the timers started by the unlock run out, among them the 5 s fallback of the first scan,
  // so the number of pending timers taken below is a steady one.
  timers_.advance(5s);
  EXPECT_FALSE(coordinator->polling());
  EXPECT_FALSE(coordinator->refreshing_grant_badge());
  const auto pending = timers_.pending();
  timers_.advance(60s);
  EXPECT_EQ(polls_, 1);
  EXPECT_EQ(badges_, 1);
  // The same number after a minute, with no further poll or refresh. The minute stays well below
  // the 300 s idle deadline, so no lock comes in between.
  EXPECT_EQ(timers_.pending(), pending);
}

TEST_F(AttentionCoordinator, ARaisePollsEvery500MsUntilThePollerIsQuiet) {
  auto coordinator = started();
  unlock();
  // The poller is quiet, so the polling that the unlock started has ended before the count is
  // taken as the base.
  timers_.advance(1s);
  const int before = polls_;
  quiet_ = false;  // a confirmation dialog is showing
  raise_();
  EXPECT_EQ(polls_, before + 1);  // at once
  timers_.advance(2s);
  // One poll at the raise and four ticks in 2 s, at 500 ms apart, make five.
  EXPECT_EQ(polls_, before + 5);
  EXPECT_TRUE(coordinator->polling());
  quiet_ = true;
  // This tick finds the poller quiet and stops the timer without a poll, so the count stays at
  // five more than the base.
  timers_.advance(500ms);
  EXPECT_FALSE(coordinator->polling());
  // A raise between two ticks is owed its tick even when the poller looks quiet.
  raise_();
  raise_();
  timers_.advance(500ms);
  // From five, the first raise polls at once and makes six. The second falls between two ticks and
  // gets the next one, which makes seven, although the poller says it is quiet.
  EXPECT_EQ(polls_, before + 7);
  timers_.advance(2s);
  EXPECT_EQ(polls_, before + 7);
  lock();
  raise_();
  EXPECT_EQ(polls_, before + 7);  // never while locked
  EXPECT_FALSE(coordinator->polling());
}

TEST_F(AttentionCoordinator, TheBadgeRefreshesEvery5sOnlyWhileItShowsAGrant) {
  auto coordinator = started();
  badge_shown_ = true;
  raise_();
  timers_.advance(15s);
  // One refresh at the start, one at the raise and three ticks at 5, 10 and 15 s. No unlock is
  // needed: the badge is refreshed while locked too.
  EXPECT_EQ(badges_, 1 + 1 + 3);
  badge_shown_ = false;
  // The tick that finds no grant shown ends the timer without a refresh, so the total stays at
  // five.
  timers_.advance(5s);
  EXPECT_FALSE(coordinator->refreshing_grant_badge());
  timers_.advance(30s);
  EXPECT_EQ(badges_, 5);
}

TEST_F(AttentionCoordinator, WithoutASignalThePollAndBadgeRunAsBefore) {
  // Set before started(), because the coordinator has to get the answer false when it asks for the
  // signal.
  hooks_.attention.watch = [](std::function<void()>) { return false; };
  auto coordinator = started();
  unlock();
  timers_.advance(5s);
  // Ten ticks of 500 ms in 5 s, and one badge tick at 5 s. The extra call at the unlock and at the
  // start belongs to the signal and is absent here.
  EXPECT_EQ(polls_, 10);
  EXPECT_EQ(badges_, 1);
  EXPECT_TRUE(coordinator->polling());
}

}  // namespace auto_lock_coordinator_test
}  // namespace apps::orbalen
