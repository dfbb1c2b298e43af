// The root view's reactions with recording fakes on the virtual clock: the
// after-unlock order in and out of onboarding, the inbox report and the
// refresh after it, the maintenance log lines, the grant badge, the
// biometric nudge's timing, the hotkey notice, the reminder resync and the
// remote-approval registration once per run.
#include "apps/orbalen/main/root_view_reactions.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "base/tests/log_capture.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/ui_helpers.hpp"

namespace apps::orbalen {
namespace root_view_reactions_test {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;
using namespace std::chrono_literals;

// How far SetUp moves the wall clock forward before a test runs, in milliseconds. Expiry and nudge
// times in the tests are computed from the clock and not from this constant.
constexpr std::int64_t start_ms = 1'700'000'000'000;

// One list is shared by the fake dialogs, relay and vault and by the fixture's own callbacks, so a
// single vector comparison checks the order across all of them. The fakes hold it by reference, so
// it has to outlive them.
struct Events {
  std::vector<std::string> list;
  void add(std::string event) { list.push_back(std::move(event)); }
};

// Each dialog finishes at once with a completed task, so the after-unlock sequence runs through
// without a user. The onboarding flag becomes a suffix of the event, which lets one string
// comparison check both the call and its argument.
struct RecordingDialogs final : AfterUnlockDialogs {
  explicit RecordingDialogs(Events& events) : events_(events) {}
  core::Task<void> hotkey_change(const RootContext&, bool onboarding) override {
    events_.add(onboarding ? "hotkey_change:onboarding" : "hotkey_change");
    return core::done_task();
  }
  core::Task<void> whats_new(const RootContext&, bool onboarding) override {
    events_.add(onboarding ? "whats_new:onboarding" : "whats_new");
    return core::done_task();
  }
  core::Task<void> biometric_nudge(const RootContext&) override {
    events_.add("biometric_nudge");
    return core::done_task();
  }
  core::Task<void> ai_rules_update(const RootContext&) override {
    events_.add("ai_rules_update");
    return core::done_task();
  }
  core::Task<void> ai_inbox_report(const RootContext&, std::vector<AiInboxNoticeEntry> entries) override {
    // The size is read before the next line moves the entries away; in the other order the event
    // would no longer carry the real count.
    events_.add("ai_inbox_report:" + std::to_string(entries.size()));
    reports.push_back(std::move(entries));
    return core::done_task();
  }
  std::vector<std::vector<AiInboxNoticeEntry>> reports;
  Events& events_;
};

// Builds on the no-op service and overrides just the three calls whose effect the tests look at.
struct RecordingRelay final : core::NoopRemoteApprovalService {
  explicit RecordingRelay(Events& events, const base::Clock& clock) : events_(events), clock_(clock) {}
  core::Task<void> register_device() override {
    events_.add("register_device");
    return core::done_task();
  }
  core::Task<void> remember_auth_key() override {
    events_.add("remember_auth_key");
    return core::done_task();
  }
  core::Task<std::optional<core::RemoteGrant>> active_grant_here() override {
    // An unset grant_left stands for "no grant", which is the state each test starts in.
    if (!grant_left) return core::Task<std::optional<core::RemoteGrant>>::ready(std::nullopt);
    core::RemoteGrant grant;
    grant.client = "Claude";
    // The expiry is worked out anew from the clock on each call, so the time left equals
    // grant_left whenever the badge code asks at that same clock time. With 61s the grant ends
    // 61,000 ms after now.
    grant.expires_at_ms = clock_.unix_ms() + grant_left->count();
    return core::Task<std::optional<core::RemoteGrant>>::ready(grant);
  }
  std::optional<std::chrono::milliseconds> grant_left;
  Events& events_;
  const base::Clock& clock_;
};

// Replaces only the refresh of the in-memory vault by an event. Item lists do not come from here
// in these tests; they are set on vault_items_provider directly.
struct RecordingVault final : app_core::testing::MemoryVaultService {
  RecordingVault(const base::Clock& clock, Events& events)
      : app_core::testing::MemoryVaultService(clock), events_(events) {}
  core::Task<void> refresh() override {
    events_.add("vault_refresh");
    return core::done_task();
  }
  Events& events_;
};

// Keeps the number of items of each sync, so the tests can tell how often a resync ran as well as
// with what. The texts stay unset until the first set_texts, and later calls overwrite them.
struct RecordingNotifier final : core::ReminderNotifier {
  void set_texts(core::ReminderNotificationTexts t) override { texts = std::move(t); }
  // A null list is recorded as 0, the same as an empty one.
  void sync(const app_core::models::ItemList& items) override { synced.push_back(items ? items->size() : 0); }
  std::optional<core::ReminderNotificationTexts> texts;
  std::vector<std::size_t> synced;
};

struct RecordingToasts final : vault_ui::utils::ToastPresenter {
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  // The prefix keeps errors apart from ordinary messages: a test that expects the plain text fails
  // if it was shown as an error.
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

// Makes a list with the ids "item-0", "item-1" and so on. A count of 0 gives an empty list, not a
// null one.
app_core::models::ItemList items(int count) {
  std::vector<app_core::models::VaultItemPtr> list;
  for (int i = 0; i < count; ++i) {
    app_core::models::VaultItem item;
    item.id = "item-" + std::to_string(i);
    list.push_back(app_core::models::share(std::move(item)));
  }
  return app_core::models::make_item_list(std::move(list));
}

// Members are declared in dependency order, because C++ builds them from top to bottom and
// destroys them in reverse. The RootReactions object is a local of each test body, so it is gone
// before the members that its callbacks reach through this.
class Reactions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: Qt requires a QApplication before any QWidget is created, and the next
    // line creates one.
    bridge::testing::ensure_widget_application();
    window_ = std::make_unique<QWidget>();
    clock_.advance_wall(std::chrono::milliseconds(start_ms));
    // The four maintenance calls report zero changes by default. A test that wants log lines
    // scripts its own counts or failures over these.
    api_->script.purge_expired_trash.returns(0u);
    api_->script.backfill_item_hosts.returns(0u);
    api_->script.migrate_ai_readable_tags.returns(0u);
    api_->script.backfill_item_created_at.returns(0u);
    // The lambda reads inbox_ when the call arrives, so a test can fill it after SetUp. A test
    // that scripts a failure instead replaces this answer, and with it the recorded event.
    api_->script.take_ai_inbox_report.answer([this] {
      events_.add("take_ai_inbox_report");
      return bridge::Future<std::vector<bridge::AiInboxEntry>>::ready(inbox_);
    });
    // Plays the host end of the idle channel and answers setGrantBadge alone. Each message becomes
    // a pair of text and tooltip in badges_.
    hub_.set_handler(desktop::ChannelEnd::host, QString::fromLatin1(system_idle_channel),
                     [this](const QString& method, const QVariant& arguments) -> desktop::ChannelReply {
                       if (method != QStringLiteral("setGrantBadge")) return desktop::NotImplemented{};
                       const auto map = arguments.toMap();
                       // A null "text" is kept as nullopt, which is how the tests recognise a
                       // removed badge; turning it into a string first would make it look like an
                       // empty text.
                       badges_.push_back({map[QStringLiteral("text")].isNull()
                                              ? std::optional<std::string>()
                                              : std::optional(map[QStringLiteral("text")].toString().toStdString()),
                                          map[QStringLiteral("tooltip")].toString().toStdString()});
                       return QVariant();
                     });
    scope_ = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(core::preferences_service_provider, preferences_),
        state::override_value(core::remote_approval_service_provider,
                              std::shared_ptr<core::RemoteApprovalService>(relay_)),
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault_)),
        state::override_value(core::reminder_notifier_provider, std::shared_ptr<core::ReminderNotifier>(notifier_)),
    });
    // Fixed to English because the tests compare whole sentences. The Chinese cases switch the
    // provider themselves.
    scope_->set(core::locale_provider, core::AppLocale::En);
  }

  // Builds the reactions over the fixture's current scope_ and attaches them. A test that swaps
  // scope_ must do so before calling this, since the parts refer to the scope object itself.
  // Without an argument the recording dialogs are used.
  std::unique_ptr<RootReactions> make(std::shared_ptr<AfterUnlockDialogs> dialogs = nullptr) {
    if (!dialogs) dialogs = dialogs_;
    auto reactions = std::make_unique<RootReactions>(RootReactionParts{
        .scope = *scope_,
        .api = api_,
        .hub = hub_,
        .timers = timers_,
        .context = [this]() -> std::optional<RootContext> {
          // Asked again on each use, so flipping context_shown_ takes effect on reactions that
          // already exist. The empty result stands for a root view that is not mounted.
          if (!context_shown_) return std::nullopt;
          return RootContext{window_.get(), &vault_ui::l10n::localizations_for(scope_->read(core::locale_provider)),
                             &toasts_, design_system::Scale()};
        },
        .dialogs = dialogs,
        .location = [this] { return location_; },
        .launch_at_login_default = [this] { events_.add("launch_at_login_default"); },
        .attach_push = [this] { events_.add("attach_push"); },
    });
    // Tests change providers such as is_unlocked_provider after make() returns and expect a
    // reaction, so attaching has to be done by then.
    reactions->attach();
    return reactions;
  }

  void settle() {
    // Handling one posted event can post another, so a single round could stop halfway through a
    // chain. This does not wait for other threads; settle_until does that.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // For the preferences, which write on a worker thread.
  void settle_until(const std::function<bool()>& done) {
    // Polls up to 200 times with 2 ms of sleep, so it gives up after roughly 400 ms. It returns
    // without a failure in that case, and the caller has to check the condition itself.
    for (int i = 0; i < 200 && !done(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
  }
  // Moves the virtual timers and then lets the events they caused run. The wall time of clock_
  // moves along, which the nudge test counts on when it expects a stored time 900 ms after the
  // unlock.
  void advance(std::chrono::milliseconds by) {
    timers_.advance(by);
    settle();
  }

  // Declared ahead of preferences_, which opens its file inside this folder.
  base::testing::TempDir folder_{"orbalen-root-reactions"};
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  std::shared_ptr<core::PreferencesService> preferences_ =
      std::make_shared<core::PreferencesService>(core::PreferencesStore::open(folder_ / "preferences.json"));
  // Declared ahead of relay_, vault_ and dialogs_, whose initialisers take a reference to it.
  Events events_;
  std::shared_ptr<bridge::FakeZelviBridgeApi> api_ = std::make_shared<bridge::FakeZelviBridgeApi>();
  std::shared_ptr<RecordingRelay> relay_ = std::make_shared<RecordingRelay>(events_, clock_);
  std::shared_ptr<RecordingVault> vault_ = std::make_shared<RecordingVault>(clock_, events_);
  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  std::shared_ptr<RecordingDialogs> dialogs_ = std::make_shared<RecordingDialogs>(events_);
  desktop::ChannelHub hub_;
  std::unique_ptr<QWidget> window_;
  RecordingToasts toasts_;
  bool context_shown_ = true;
  // A location outside onboarding. A path under "/welcome" makes the reactions treat the unlock as
  // part of onboarding.
  std::string location_ = "/unlock";
  std::vector<bridge::AiInboxEntry> inbox_;
  std::vector<std::pair<std::optional<std::string>, std::string>> badges_;
  // Declared last, so it is destroyed first, while the window, the hub and the fakes still exist.
  std::unique_ptr<state::Scope> scope_;
};

TEST_F(Reactions, AfterUnlockOrderOutsideOnboardingThenTheInboxReportAndARefresh) {
  inbox_ = {bridge::AiInboxEntry{1, "Saved GitHub", true, "login", false},
            bridge::AiInboxEntry{2, "Update failed", false, "locked", true}};
  auto reactions = make();
  reactions->after_unlock();
  // The sequence starts 900 ms after the unlock. Stopping at 899 ms and then adding 1 ms pins that
  // delay from both sides.
  advance(899ms);
  EXPECT_TRUE(events_.list.empty());
  advance(1ms);
  // The refresh comes after the report dialog, and the "2" is the number of inbox entries handed
  // to it.
  EXPECT_EQ(events_.list, (std::vector<std::string>{"hotkey_change", "whats_new", "biometric_nudge", "ai_rules_update",
                                                    "remember_auth_key", "take_ai_inbox_report", "ai_inbox_report:2",
                                                    "vault_refresh"}));
  ASSERT_EQ(dialogs_->reports.size(), 1u);
  // The notice entry carries over the title and the fields after it, but not the leading number of
  // the bridge entry.
  EXPECT_EQ(dialogs_->reports[0][1], (AiInboxNoticeEntry{"Update failed", false, "locked", true}));
}

// A location in onboarding brings in the launch-at-login default as the first step and passes the
// flag to the two dialogs that take one. The nudge and the rules prompt are left out.
TEST_F(Reactions, DuringOnboardingNoNudgeNoRulesPromptButTheInboxIsTaken) {
  location_ = "/welcome/kit";
  auto reactions = make();
  reactions->after_unlock();
  advance(900ms);
  EXPECT_EQ(events_.list,
            (std::vector<std::string>{"launch_at_login_default", "hotkey_change:onboarding", "whats_new:onboarding",
                                      "remember_auth_key", "take_ai_inbox_report"}));  // empty: no dialog, no refresh
}

TEST_F(Reactions, WithoutAContextNoDialogAndAFailedReportIsLogged) {
  base::testing::LogCapture log;
  context_shown_ = false;
  // Scripting a failure replaces the recording answer from SetUp, so no "take_ai_inbox_report"
  // event can appear below; the log shows that the call was made.
  api_->script.take_ai_inbox_report.fails(bridge::CallError::make(bridge::CallErrorKind::Failure, "core gone"));
  auto reactions = make();
  reactions->after_unlock();
  reactions->after_unlock();  // a second unlock starts a second sequence
  advance(900ms);
  // The auth key step needs no context and still runs, once for each of the two sequences. The
  // dialogs are skipped without one.
  EXPECT_EQ(events_.list, (std::vector<std::string>{"remember_auth_key", "remember_auth_key"}));
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Orbalen] ai inbox report failed: core gone"), 2);
  // Gone before the delay: nothing runs.
  events_.list.clear();
  reactions->after_unlock();
  // The object is destroyed while its 900 ms delay is still pending. Its callback must not run
  // afterwards, as it would work on a destroyed object.
  reactions.reset();
  advance(900ms);
  EXPECT_TRUE(events_.list.empty());
}

TEST_F(Reactions, MaintenanceLogsCountsAndFailures) {
  base::testing::LogCapture log;
  api_->script.purge_expired_trash.returns(3u);
  api_->script.backfill_item_hosts.returns(2u);
  api_->script.migrate_ai_readable_tags.fails(bridge::CallError::make(bridge::CallErrorKind::Failure, "locked"));
  // A count of zero writes no log line, so the four jobs of this run give only three lines.
  api_->script.backfill_item_created_at.returns(0u);
  auto reactions = make();
  reactions->maintenance();
  settle();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"[Orbalen] purged 3 expired trash items", "[Orbalen] backfilled host for 2 items",
                                      "[Orbalen] migrateAiReadableTags failed: locked"}));
  log.clear();
  // The first two jobs fail here and the last two still run and log: one failure does not end the
  // chain.
  api_->script.purge_expired_trash.fails(bridge::CallError::make(bridge::CallErrorKind::Failure, "a"));
  api_->script.backfill_item_hosts.fails(bridge::CallError::make(bridge::CallErrorKind::Failure, "b"));
  api_->script.migrate_ai_readable_tags.returns(4u);
  api_->script.backfill_item_created_at.returns(5u);
  reactions->maintenance();
  settle();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"[Orbalen] purgeExpiredTrash failed: a", "[Orbalen] backfillItemHosts failed: b",
                                      "[Orbalen] migrated ai-readable tag on 4 items",
                                      "[Orbalen] backfilled created_at for 5 items"}));
  // Two runs made two calls, so the failed purge was not tried a second time within its run.
  EXPECT_EQ(api_->script.purge_expired_trash.calls().size(), 2u);
}

// The minutes left are rounded up and capped at 30: 10 s gives "AI 1", 61 s gives "AI 2" and 45
// min gives "AI 30". An update is sent only if this text differs from the last one sent.
TEST_F(Reactions, GrantBadgeSentOnlyOnChange) {
  auto reactions = make();
  reactions->update_grant_badge();  // no grant, none sent before: nothing
  settle();
  EXPECT_TRUE(badges_.empty());
  relay_->grant_left = 10s;
  reactions->update_grant_badge();
  reactions->update_grant_badge();  // same text: not sent again
  relay_->grant_left = 61s;
  reactions->update_grant_badge();
  relay_->grant_left = 45min;
  reactions->update_grant_badge();
  scope_->set(core::locale_provider, core::AppLocale::Zh);
  // 29 min 30 s rounds up to 30, so the text is "AI 30" once more and nothing is sent. The tooltip
  // would now be in Chinese, but it does not count for the comparison.
  relay_->grant_left = 29min + 30s;
  reactions->update_grant_badge();
  // The end of the grant sends one message with a null text and an empty tooltip. The second
  // update finds nothing changed.
  relay_->grant_left.reset();
  reactions->update_grant_badge();
  reactions->update_grant_badge();
  settle();
  using Badge = std::pair<std::optional<std::string>, std::string>;
  EXPECT_EQ(badges_, (std::vector<Badge>{
                         {"AI 1", "Claude allowed · 1 min left — click to lock now"},
                         {"AI 2", "Claude allowed · 2 min left — click to lock now"},
                         {"AI 30", "Claude allowed · 30 min left — click to lock now"},
                         {std::nullopt, ""},
                     }));
  // Back to the value for "no badge".
  EXPECT_EQ(reactions->last_badge(), std::nullopt);
}

// Without a context the notice is only logged and stays in its provider, so a later attempt can
// still show it. Once the toast is out, the provider is cleared.
TEST_F(Reactions, HotkeyNoticeNeedsTheRootContext) {
  base::testing::LogCapture log;
  scope_->set(core::hotkey_fallback_notice_provider, std::optional<std::string>("Ctrl+Shift+Space"));
  context_shown_ = false;
  auto reactions = make();
  reactions->hotkey_notice("Ctrl+Shift+Space");
  EXPECT_TRUE(log.contains("[Orbalen] hotkey degrade notice skipped: router not mounted"));
  EXPECT_EQ(scope_->read(core::hotkey_fallback_notice_provider), "Ctrl+Shift+Space");
  context_shown_ = true;
  reactions->hotkey_notice("Ctrl+Shift+Space");
  settle();
  EXPECT_EQ(toasts_.shown, (std::vector<std::string>{
                               "The quick panel shortcut Ctrl+Shift+Space is in use by another app. Orbalen will take "
                               "it back once that app quits, or you can pick another one in Settings"}));
  EXPECT_EQ(scope_->read(core::hotkey_fallback_notice_provider), std::nullopt);
}

TEST_F(Reactions, ReminderResyncOnlyWhileUnlockedWithItems) {
  auto reactions = make();
  // These two items remain in the provider when the vault is unlocked below, and still nothing is
  // synced: the unlock alone does not trigger a resync.
  scope_->set(core::vault_items_provider, items(2));  // locked
  EXPECT_TRUE(notifier_->synced.empty());
  scope_->set(core::is_unlocked_provider, true);
  scope_->set(core::vault_items_provider, items(0));
  EXPECT_TRUE(notifier_->synced.empty());
  scope_->set(core::vault_items_provider, items(3));
  EXPECT_EQ(notifier_->synced, (std::vector<std::size_t>{3}));
  ASSERT_TRUE(notifier_->texts.has_value());
  EXPECT_EQ(notifier_->texts->title, "Orbalen");
  EXPECT_EQ(notifier_->texts->channel_name, "Item reminders");
  EXPECT_EQ(notifier_->texts->body(1), "1 item needs your attention");
  EXPECT_EQ(notifier_->texts->body(3), "3 items need your attention");
  // Changing the language does not sync by itself. The new texts reach the notifier with the next
  // list.
  scope_->set(core::locale_provider, core::AppLocale::Zh);
  scope_->set(core::vault_items_provider, items(1));
  EXPECT_EQ(notifier_->texts->title, "奥柏伦");
  EXPECT_EQ(notifier_->texts->channel_name, "条目提醒");
  EXPECT_EQ(notifier_->texts->body(3), "有 3 项提醒到期了");
  // Resuming hands the list out afresh, so the due reminders count again.
  reactions->on_resume();
  // One sync each for the list of three, the list of one and the resume, which repeats the
  // one-item list.
  EXPECT_EQ(notifier_->synced, (std::vector<std::size_t>{3, 1, 1}));
}

// Locking and unlocking again adds no events, so the device is registered and push attached once
// in the life of the reactions object, in that order.
TEST_F(Reactions, RegisteredForRemoteApprovalAtTheFirstUnlockOnly) {
  auto reactions = make();
  scope_->set(core::is_unlocked_provider, true);
  scope_->set(core::is_unlocked_provider, false);
  scope_->set(core::is_unlocked_provider, true);
  EXPECT_EQ(events_.list, (std::vector<std::string>{"register_device", "attach_push"}));
  // A separate check in the same test: a value set on this provider is carried into the
  // preferences.
  scope_->set(skipped_update_version_provider, std::string("2.1.0"));
  settle();
  EXPECT_EQ(preferences_->skipped_update_version(), "2.1.0");
}

// fill() puts callbacks into the hooks that lead back to this reactions object, so the hooks are
// called here while it is alive.
TEST_F(Reactions, TheCoordinatorsHooksReachTheReactions) {
  auto reactions = make();
  CoordinatorHooks hooks;
  reactions->fill(hooks);
  hooks.set_api_language(core::AppLocale::Zh);
  EXPECT_EQ(scope_->read(vault_ui::utils::api_language_provider), core::AppLocale::Zh);
  EXPECT_EQ(vault_ui::utils::api_language_header(scope_->read(vault_ui::utils::api_language_provider)),
            (std::map<std::string, std::string>{{"Accept-Language", "zh"}}));
  hooks.set_api_language(core::AppLocale::En);
  EXPECT_EQ(scope_->read(vault_ui::utils::api_language_provider), core::AppLocale::En);
  // 61 s rounds up to two minutes, hence "AI 2".
  relay_->grant_left = 61s;
  hooks.update_grant_badge();
  settle();
  EXPECT_EQ(reactions->last_badge(), "AI 2");
}

// The nudge itself through the standard dialogs, one unlock each.
enum class Pick { Later, Never };

// Answers each guide with false at once, for both picks. Refusing for good differs only in that
// the foot link's callback is called first.
struct NudgePresenter final : vault_ui::utils::GuideDialogPresenter {
  core::Task<std::optional<bool>> show_guide(const vault_ui::utils::GuideDialogSpec& spec) override {
    titles.push_back(spec.title);
    if (pick == Pick::Never && spec.on_foot_link) spec.on_foot_link();
    return core::Task<std::optional<bool>>::ready(false);
  }
  std::vector<std::string> titles;
  Pick pick = Pick::Later;
};

// Reports hardware that is available and enrolled but not switched on, the state in which the
// nudge has something to offer.
struct AvailableBiometric final : core::BiometricService {
  core::Task<core::BiometricCapability> capability() override {
    return core::Task<core::BiometricCapability>::ready(
        core::BiometricCapability{.available = true, .enrolled = true, .enabled = false, .key_held = false});
  }
  core::Task<bool> enable() override { return core::Task<bool>::ready(true); }
  core::Task<void> disable() override { return core::done_task(); }
  core::Task<core::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return core::Task<core::BiometricUnlockResult>::ready(core::BiometricUnlockResult::Failed);
  }
  core::Task<bool> verify(const std::string&) override { return core::Task<bool>::ready(false); }
  core::Task<void> cancel_pending_prompt() override { return core::done_task(); }
  core::Task<void> renew_if_needed() override { return core::done_task(); }
};

TEST_F(Reactions, TheNudgeEveryFourteenDaysNeverAfterRefusalOrABiometricUnlock) {
  auto presenter = std::make_shared<NudgePresenter>();
  // Replaces the scope from SetUp to add the biometric service. This has to happen before the
  // dialogs and reactions are built, because both refer to *scope_; replacing it later would leave
  // them with a destroyed scope.
  scope_ = std::make_unique<state::Scope>(std::vector<state::Override>{
      state::override_value(core::preferences_service_provider, preferences_),
      state::override_value(core::remote_approval_service_provider,
                            std::shared_ptr<core::RemoteApprovalService>(relay_)),
      state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault_)),
      state::override_value(core::biometric_service_provider,
                            std::shared_ptr<core::BiometricService>(std::make_shared<AvailableBiometric>())),
  });
  scope_->set(core::locale_provider, core::AppLocale::En);
  auto dialogs = std::make_shared<StandardAfterUnlockDialogs>(
      *scope_, clock_,
      [presenter](QWidget&) -> std::shared_ptr<vault_ui::utils::GuideDialogPresenter> { return presenter; });
  auto reactions = make(dialogs);
  (void)preferences_->bump_master_unlock_count();
  // The count is written on a worker thread, so the test waits until it can be read back before
  // the first unlock.
  settle_until([this] { return preferences_->master_unlock_count() == 1; });
  scope_->set(core::is_unlocked_provider, true);
  // Taken before the unlock: the sequence waits 900 ms on the virtual clock, so the nudge is
  // stamped 900 ms after this moment.
  const auto first_nudge_ms = clock_.unix_ms() + 900;
  auto unlock_with = [&](bool master_password) {
    // Set for each unlock, because the reactions put the flag back to false once they have used
    // it.
    scope_->set(core::unlocked_with_master_password_provider, master_password);
    const auto shown = presenter->titles.size();
    reactions->after_unlock();
    advance(900ms);
    // When a nudge is expected this ends as soon as it shows. When none is expected it runs to its
    // time limit, which gives a wrong one the chance to appear.
    settle_until([&] { return presenter->titles.size() > shown; });
  };
  unlock_with(true);
  ASSERT_EQ(presenter->titles.size(), 1u);  // "Later"
  EXPECT_EQ(presenter->titles[0], "Unlock with Fingerprint");
  EXPECT_EQ(preferences_->biometric_nudge_at(), first_nudge_ms);
  EXPECT_FALSE(scope_->read(core::unlocked_with_master_password_provider));
  // Fourteen days are 1,209,600,000 ms. The 900 ms are taken off because unlock_with adds them
  // again, so the check happens 1,209,599,999 ms after the first nudge, 1 ms too early.
  clock_.advance_wall(std::chrono::milliseconds(1'209'599'999 - 900));  // 14 days less 1 ms since
  unlock_with(true);
  EXPECT_EQ(presenter->titles.size(), 1u);
  // Moves the wall clock back by 899 ms; the 900 ms of the unlock then leave a net step of 1 ms.
  // The check lands on exactly 1,209,600,000 ms, and that already counts as due.
  clock_.advance_wall(std::chrono::milliseconds(1) - 900ms);  // exactly 14 days since
  unlock_with(true);
  EXPECT_EQ(presenter->titles.size(), 2u);
  // The waiting time is over again, so the flag for a biometric unlock is the only thing that
  // holds the nudge back.
  clock_.advance_wall(std::chrono::milliseconds(1'209'600'000));
  unlock_with(false);  // a biometric unlock
  EXPECT_EQ(presenter->titles.size(), 2u);
  presenter->pick = Pick::Never;
  // The nudge still appears this third time; the refusal is given inside it and holds from the
  // next unlock on.
  unlock_with(true);
  EXPECT_EQ(presenter->titles.size(), 3u);
  settle_until([this] { return preferences_->biometric_nudge_never(); });
  EXPECT_TRUE(preferences_->biometric_nudge_never());
  // Due by time and unlocked with the master password, so the stored refusal alone keeps the title
  // count at 3.
  clock_.advance_wall(std::chrono::milliseconds(1'209'600'000));
  unlock_with(true);
  EXPECT_EQ(presenter->titles.size(), 3u);
}

}  // namespace root_view_reactions_test
}  // namespace apps::orbalen
