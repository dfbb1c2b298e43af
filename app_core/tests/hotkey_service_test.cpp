// The hotkey channels against a fake host: the codes sent, cleaned labels,
// the blocked-hotkey notice (once per label, never for pushed states), the
// item to open, locking, and the lock-state re-read with its reload or
// clearing ahead of the flag.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QVariantMap>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/hotkey_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/log.hpp"
#include "base/tests/temp_dir.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace hotkey_service_test {

namespace services = app_core::services;
namespace desktop = platform::desktop;

// Kept outside the fixture because the log sink is a plain function and cannot capture a test
// object. It outlives each test, so SetUp empties it.
std::vector<std::string> log_lines;
// Stores an owned copy, so the line need not outlive the call.
void capture_log(std::string_view line) { log_lines.emplace_back(line); }

// Builds the state map a host replies with or pushes. An empty registered label stands for a
// hotkey that could not be taken, and the blank sharedWith lets tests check that a label of spaces
// is read as none.
QVariantMap host_state(const char* registered, const char* wanted) {
  return {{QStringLiteral("registered"), QString::fromUtf8(registered)},
          {QStringLiteral("wanted"), QString::fromUtf8(wanted)},
          {QStringLiteral("sharedWith"), QStringLiteral("  ")}};
}

// Gives each test its own scope, channel hub and preferences file. The host side is not installed
// by default, so a test can also check what happens without one.
class HotkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Needed before anything else, as run and settle both turn the event loop.
    app_core::testing::ensure_application();
    log_lines.clear();
    base::testing::set_log_sink(capture_log);
    store_ = services::PreferencesStore::open(folder_.path() / "preferences.json");
    preferences_ = std::make_shared<services::PreferencesService>(store_, [] { return std::vector<std::string>{}; });
  }
  // Detaches the sink so that later suites in the same process do not write into log_lines.
  void TearDown() override { base::testing::set_log_sink(nullptr); }

  // The host answers each code with `answer_`, recording the codes.
  void install_host() {
    // The handler captures the fixture and reads answer_ at each call, so a test may change the
    // answer after installing the host.
    hub_.set_handler(
        desktop::ChannelEnd::host, services::hotkey_config_channel,
        [this](const QString&, const QVariant& arguments) -> desktop::ChannelReply {
          // A call without a code is recorded as "?", which makes the comparison fail visibly
          // instead of leaving a gap in the list.
          codes_.push_back(
              desktop::ChannelArguments(arguments).text(QStringLiteral("code")).value_or("?").toStdString());
          return QVariant(answer_);
        });
  }
  // Waits for the task and requires success: an empty optional means it timed out, an error inside
  // means it failed. The assertion leaves only this helper, so the test body goes on after a
  // failure.
  void run(services::Task<void> task) {
    auto done = app_core::testing::wait_for(std::move(task));
    ASSERT_TRUE(done && *done);
  }
  // Turns the loop for five rounds of at least 2 ms each, because the condition never holds and
  // each round ends by timeout. Use it after a hub call that gives the test no task to wait for.
  void settle() {
    for (int i = 0; i < 5; ++i)
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(2));
  }
  template <class P>
  auto value(const P& provider) {
    return scope_.read(provider);
  }

  // Services created in a test body are locals, so they are destroyed before the scope and hub
  // they were built on.
  app_core::state::Scope scope_;
  desktop::ChannelHub hub_;
  // Declared ahead of the store, so it is destroyed after it and the folder outlives the store's
  // use of the file.
  base::testing::TempDir folder_{"hotkeys"};
  std::shared_ptr<services::PreferencesStore> store_;
  std::shared_ptr<services::PreferencesService> preferences_;
  QVariantMap answer_;
  std::vector<std::string> codes_;
};

TEST_F(HotkeyTest, EachChoiceSendsItsCode) {
  install_host();
  services::HotkeyConfigService config(scope_, hub_, preferences_);
  // The codes cannot be derived from the enum names: the last one is shortened to "bsl". That is
  // why each pair is spelled out.
  const std::vector<std::pair<services::HotkeyChoice, std::string>> cases = {
      {services::HotkeyChoice::Auto, "auto"},
      {services::HotkeyChoice::OptCmdBackslash, "opt-cmd-backslash"},
      {services::HotkeyChoice::CmdShiftSpace, "cmd-shift-space"},
      {services::HotkeyChoice::CmdShiftBackslash, "cmd-shift-backslash"},
      {services::HotkeyChoice::CtrlOptBackslash, "ctrl-opt-backslash"},
      {services::HotkeyChoice::CtrlOptCmdO, "ctrl-opt-cmd-o"},
      {services::HotkeyChoice::OptShiftSpace, "opt-shift-space"},
      {services::HotkeyChoice::CtrlOptCmdBackslash, "ctrl-opt-cmd-bsl"},
  };
  for (const auto& [choice, code] : cases) {
    // Cleared for each choice, so the comparison also proves that exactly one call was made.
    codes_.clear();
    run(config.set_choice(choice));
    EXPECT_EQ(codes_, std::vector<std::string>{code});
  }
}

TEST_F(HotkeyTest, ABlockedHotkeyRaisesOneNoticePerLabelAndPushesRaiseNone) {
  install_host();
  services::HotkeyConfigService config(scope_, hub_, preferences_);
  // push_initial takes no argument; the code it sends comes from this provider.
  scope_.set(services::hotkey_choice_provider, services::HotkeyChoice::CtrlOptBackslash);
  // Nothing is registered and the wanted label has spaces around it. The checks below expect the
  // trimmed label both as the wanted one and in the notice.
  answer_ = host_state("", " Ctrl+Alt+\\ ");
  run(config.push_initial());
  EXPECT_EQ(codes_, std::vector<std::string>{"ctrl-opt-backslash"});
  EXPECT_EQ(value(services::registered_hotkey_label_provider), std::nullopt);
  EXPECT_EQ(value(services::hotkey_wanted_label_provider), "Ctrl+Alt+\\");
  EXPECT_EQ(value(services::hotkey_shared_with_provider), std::nullopt);
  EXPECT_EQ(value(services::hotkey_fallback_notice_provider), "Ctrl+Alt+\\");
  EXPECT_EQ(log_lines.back(), "[Orbalen] hotkey choice pushed: ctrl-opt-backslash → registered=(none)");

  // The shell shows the notice, clears it and records the label.
  scope_.set(services::hotkey_fallback_notice_provider, std::optional<std::string>());
  run(preferences_->set_hotkey_notice_shown_for("Ctrl+Alt+\\"));
  // The host still answers with the blocked state, so it is the recorded label that keeps a second
  // notice from appearing.
  run(config.set_choice(services::HotkeyChoice::CtrlOptBackslash));
  EXPECT_EQ(value(services::hotkey_fallback_notice_provider), std::nullopt);

  // The host's retry succeeds later and pushes the state.
  hub_.call(desktop::ChannelEnd::ui, services::hotkey_config_channel, QStringLiteral("hotkeyStateChanged"),
            host_state("Ctrl+Alt+\\", "Ctrl+Alt+\\"));
  // The push arrives through the hub and not as a task, so the loop gets time before the labels
  // are read.
  settle();
  EXPECT_EQ(config.registered_label(), "Ctrl+Alt+\\");
  EXPECT_EQ(value(services::hotkey_fallback_notice_provider), std::nullopt);
  EXPECT_EQ(log_lines.back(), "[Orbalen] hotkey state pushed: registered=Ctrl+Alt+\\");

  // A pushed blocked state raises no notice either.
  hub_.call(desktop::ChannelEnd::ui, services::hotkey_config_channel, QStringLiteral("hotkeyStateChanged"),
            host_state("", "Alt+Shift+Space"));
  settle();
  EXPECT_EQ(value(services::hotkey_fallback_notice_provider), std::nullopt);
}

TEST_F(HotkeyTest, HostErrorsAndAMissingChannelKeepTheLabels) {
  services::HotkeyConfigService config(scope_, hub_, preferences_);
  // A label set beforehand shows that neither failure below wipes it.
  scope_.set(services::registered_hotkey_label_provider, std::optional<std::string>("Ctrl+Shift+Space"));
  // No host handler is installed yet. run also requires the task to succeed, so a missing channel
  // is logged and not reported as an error.
  run(config.set_choice(services::HotkeyChoice::Auto));
  EXPECT_EQ(log_lines.back(), "[Orbalen] hotkey config channel not registered yet");
  hub_.set_handler(desktop::ChannelEnd::host, services::hotkey_config_channel,
                   [](const QString&, const QVariant&) -> desktop::ChannelReply {
                     return desktop::ChannelError{QStringLiteral("grab"), QStringLiteral("refused")};
                   });
  // The same holds for an error reply: the task succeeds, and the code and message end up in the
  // log line.
  run(config.set_choice(services::HotkeyChoice::Auto));
  EXPECT_EQ(log_lines.back(), "[Orbalen] hotkey config setChoice failed: grab: refused");
  EXPECT_EQ(config.registered_label(), "Ctrl+Shift+Space");
}

// Adds the second service, which receives commands such as openItem, lockNow and syncLockState.
// Its effects are passed in as actions, so a test replaces just those it wants to watch.
class HotkeyChannelTest : public HotkeyTest {
 protected:
  std::unique_ptr<services::HotkeyService> service(services::HotkeyActions actions) {
    return std::make_unique<services::HotkeyService>(scope_, hub_, clock_, std::move(actions));
  }
  // Every required action, each recording that it ran.
  services::HotkeyActions recording_actions() {
    // The core reports itself locked by default. unlock_under_way, reload_items and clear_items
    // stay unset here, so the service has to work without them.
    return services::HotkeyActions{
        .core_is_unlocked = [] { return services::Task<bool>::ready(false); },
        .lock =
            [this] {
              steps_.push_back("lock");
              return services::done_task();
            },
        .open_settings = [this] { steps_.push_back("open_settings"); },
    };
  }
  base::testing::TestClock clock_;
  // Collects actions and flag changes in one list, so that their relative order can be compared.
  std::vector<std::string> steps_;
};

TEST_F(HotkeyChannelTest, OpenItemLetsTheEditIdWin) {
  auto hotkeys = service(recording_actions());
  // Connects the service to the hub, which the calls below go through. The other tests call
  // dispatch directly and skip this step.
  hotkeys->attach();
  const auto open = [this](QVariantMap arguments) {
    hub_.call(desktop::ChannelEnd::ui, services::hotkey_channel, QStringLiteral("openItem"), arguments);
    settle();
  };
  // With both ids given, the edit id is used for selection as well, and "s1" is ignored.
  open({{QStringLiteral("editItemId"), QStringLiteral("e1")}, {QStringLiteral("selectItemId"), QStringLiteral("s1")}});
  EXPECT_EQ(value(services::selected_item_id_provider), "e1");
  EXPECT_EQ(value(services::editing_item_id_provider), "e1");
  // Selecting without editing also has to end the edit begun by the previous call.
  open({{QStringLiteral("selectItemId"), QStringLiteral("s2")}});
  EXPECT_EQ(value(services::selected_item_id_provider), "s2");
  EXPECT_EQ(value(services::editing_item_id_provider), std::nullopt);
  // Neither an empty map nor a bare string names an item, so the selection must stay at "s2".
  open({});
  hub_.call(desktop::ChannelEnd::ui, services::hotkey_channel, QStringLiteral("openItem"), QStringLiteral("e9"));
  settle();
  EXPECT_EQ(value(services::selected_item_id_provider), "s2");
}

TEST_F(HotkeyChannelTest, LockNowLocksWhileUnlockedAndIsSilentWhileLocked) {
  int locks = 0;
  auto actions = recording_actions();
  // The lock action counts its call and then fails, to show that the flag drops to locked even
  // when the core reports an error.
  actions.lock = [&locks] {
    ++locks;
    return services::Task<void>::failed(services::ServiceError{"core lock failed"});
  };
  auto hotkeys = service(actions);
  // The flag starts out as locked, so the command must neither call the action nor write a log
  // line.
  run(hotkeys->dispatch(QStringLiteral("lockNow"), {}));
  EXPECT_EQ(locks, 0);
  EXPECT_TRUE(log_lines.empty());
  scope_.set(services::is_unlocked_provider, true);
  run(hotkeys->dispatch(QStringLiteral("lockNow"), {}));
  EXPECT_EQ(locks, 1);
  EXPECT_FALSE(value(services::is_unlocked_provider));
  // Compares the whole log: the failed core lock adds no line of its own.
  EXPECT_EQ(log_lines, std::vector<std::string>{"[Orbalen] locked by global shortcut"});
}

// Pressed just after Enter on the lock page: the unlock under way is locked after it.
TEST_F(HotkeyChannelTest, LockNowLocksAnUnlockUnderWay) {
  int locks = 0;
  bool unlocking = false;
  auto actions = recording_actions();
  actions.lock = [&locks] {
    ++locks;
    return services::done_task();
  };
  // Reads the local by reference, so changing it later affects the service already built.
  actions.unlock_under_way = [&unlocking] { return unlocking; };
  auto hotkeys = service(actions);
  run(hotkeys->dispatch(QStringLiteral("lockNow"), {}));
  EXPECT_EQ(locks, 0);
  // The unlocked flag stays false throughout, so this is the only difference between the two calls
  // and the sole reason the second one locks.
  unlocking = true;
  run(hotkeys->dispatch(QStringLiteral("lockNow"), {}));
  EXPECT_EQ(locks, 1);
  EXPECT_FALSE(value(services::is_unlocked_provider));
}

TEST_F(HotkeyChannelTest, SyncLockStateReloadsOrClearsBeforeSettingTheFlag) {
  bool core_unlocked = true;
  // Held open by the test, so that the state between the start of the reload and its end can be
  // checked.
  app_core::async::Promise<void, services::ServiceError> reload;
  auto actions = recording_actions();
  // The service keeps its own copy of the actions, but this one refers to the local, so flipping
  // core_unlocked changes what the service sees.
  actions.core_is_unlocked = [&] { return services::Task<bool>::ready(core_unlocked); };
  actions.reload_items = [&] {
    steps_.push_back("reload");
    return reload.future();
  };
  actions.clear_items = [&] { steps_.push_back("clear"); };
  auto hotkeys = service(actions);
  // Runs up to the pending reload and returns. The task is kept, to be waited for once the reload
  // is complete.
  auto unlocking = hotkeys->dispatch(QStringLiteral("syncLockState"), {});
  EXPECT_EQ(steps_, std::vector<std::string>{"reload"});
  EXPECT_FALSE(value(services::is_unlocked_provider));  // not before the list is in
  reload.complete({});
  run(std::move(unlocking));
  EXPECT_TRUE(value(services::is_unlocked_provider));
  EXPECT_EQ(log_lines.back(), "[Orbalen] lock state synced from QA: unlocked=true");

  // Agreeing states: no reload, no clearing.
  run(hotkeys->dispatch(QStringLiteral("syncLockState"), {}));
  EXPECT_EQ(steps_.size(), 1u);

  core_unlocked = false;
  // Writes flag changes into the same list as the actions, which makes it provable that clearing
  // comes before the flag.
  auto listener = scope_.listen(services::is_unlocked_provider,
                                [this](bool, bool now) { steps_.push_back(now ? "flag:true" : "flag:false"); });
  run(hotkeys->dispatch(QStringLiteral("syncLockState"), {}));
  EXPECT_EQ(steps_, (std::vector<std::string>{"reload", "clear", "flag:false"}));

  // The existing service holds a copy of the earlier actions, so this change needs a new service
  // to take effect.
  actions.core_is_unlocked = [] { return services::Task<bool>::failed(services::ServiceError{"core gone"}); };
  auto failing = service(actions);
  run(failing->dispatch(QStringLiteral("syncLockState"), {}));
  // The flag was already false after the step before; a failed query must not raise it.
  EXPECT_FALSE(value(services::is_unlocked_provider));
  EXPECT_EQ(log_lines.back(), "[Orbalen] syncLockState failed: core gone");
}

}  // namespace hotkey_service_test
