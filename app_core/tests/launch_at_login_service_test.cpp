// Start at login and foreground capture against a fake host channel: how
// answers are applied, a failed switch that reads the real state back, the
// once-only switch-on with and without a custom data folder, and a missing
// channel.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QVariantMap>

#include "app_core/services/launch_at_login_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/preferences_store.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/log.hpp"
#include "base/tests/temp_dir.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace launch_at_login_service_test {

namespace services = app_core::services;
namespace desktop = platform::desktop;

// Lives outside the fixture because the log sink is a plain function with no object to write to.
// SetUp empties it, so lines from an earlier test do not count.
std::vector<std::string> log_lines;
// Copies the text, since the view need not stay valid after the call.
void capture_log(std::string_view line) { log_lines.emplace_back(line); }

// With no value the key is left out altogether, which lets tests tell a missing "enabled" from a
// false one.
QVariantMap state_map(bool supported, std::optional<bool> enabled) {
  QVariantMap map{{QStringLiteral("supported"), supported}};
  if (enabled) map.insert(QStringLiteral("enabled"), *enabled);
  return map;
}

// Holds a hub, a service and a fake host's state, built anew for each test. Without install_host
// or answer_get_with the hub has no host handler, which is how the tests get a missing channel.
class LaunchAtLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    log_lines.clear();
    base::testing::set_log_sink(capture_log);
  }
  // Takes the sink away again so that later tests do not write into this file's list.
  void TearDown() override { base::testing::set_log_sink(nullptr); }

  // A host keeping `enabled_`; a set fails while `fail_writes_`.
  void install_host() {
    hub_.set_handler(
        desktop::ChannelEnd::host, services::launch_at_login_channel,
        [this](const QString& method, const QVariant& arguments) -> desktop::ChannelReply {
          // Recorded before the outcome is decided, so a set that fails is counted too.
          calls_.push_back(method.toStdString());
          if (method == QStringLiteral("set")) {
            // Returns before enabled_ changes, so a following "get" reports the state from before
            // the failed set.
            if (fail_writes_)
              return desktop::ChannelError{QStringLiteral("registry"), QStringLiteral("write Run key failed")};
            enabled_ = desktop::ChannelArguments(arguments).flag(QStringLiteral("enabled")).value_or(false);
          }
          // Both methods answer with the state after the call, so a successful set needs no
          // separate get.
          return QVariant(state_map(true, enabled_));
        });
  }
  // Gives the same answer whatever the method. A second call replaces the handler, so a loop can
  // go through several answers.
  void answer_get_with(QVariant answer) {
    hub_.set_handler(desktop::ChannelEnd::host, services::launch_at_login_channel,
                     [answer](const QString&, const QVariant&) -> desktop::ChannelReply { return answer; });
  }
  template <class T>
  void run(T task) {
    // ASSERT_TRUE leaves this helper and not the calling test, which carries on with the failure
    // recorded.
    ASSERT_TRUE(app_core::testing::wait_for(std::move(task)).has_value());
  }
  std::optional<bool> shown() { return scope_.read(services::launch_at_login_provider); }

  services::PreferencesService& preferences() {
    // Opened on first use, so tests without preferences create no store. Later calls return the
    // same object, so a recorded flag is still there within one test.
    if (!preferences_) {
      store_ = services::PreferencesStore::open(folder_.path() / "preferences.json");
      preferences_.emplace(store_, [] { return std::vector<std::string>{}; });
    }
    return *preferences_;
  }

  // Declaration order matters: service_ is built from scope_ and hub_, so both must come before
  // it, and they are destroyed after it. In the same way folder_ outlives the store and the
  // preferences opened inside it.
  app_core::state::Scope scope_;
  desktop::ChannelHub hub_;
  services::LaunchAtLoginService service_{scope_, hub_};
  base::testing::TempDir folder_{"launch-at-login"};
  std::shared_ptr<services::PreferencesStore> store_;
  std::optional<services::PreferencesService> preferences_;
  std::vector<std::string> calls_;
  bool enabled_ = false;
  bool fail_writes_ = false;
};

TEST_F(LaunchAtLoginTest, AnswersAreAppliedByTheSupportedFlag) {
  struct Case {
    QVariant answer;
    std::optional<bool> expected;
  };
  const std::vector<Case> cases = {
      {QVariant(state_map(true, true)), true},
      {QVariant(state_map(true, false)), false},
      {QVariant(state_map(true, std::nullopt)), false},
      {QVariant(state_map(false, true)), std::nullopt},
      {QVariant(QVariantMap{{QStringLiteral("enabled"), true}}), std::nullopt},
      {QVariant(QStringLiteral("not a map")), std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Starts from true so that an empty result shows the answer was applied and not merely left
    // from before.
    scope_.set(services::launch_at_login_provider, std::optional<bool>(true));
    answer_get_with(cases[i].answer);
    run(service_.refresh());
    // The index is printed because the cases carry no names. Without a true "supported" the value
    // becomes empty, whatever "enabled" says; supported without "enabled" reads as off.
    EXPECT_EQ(shown(), cases[i].expected) << i;
  }
}

TEST_F(LaunchAtLoginTest, SettingAppliesTheHostsAnswer) {
  install_host();
  run(service_.set_enabled(true));
  EXPECT_EQ(shown(), true);
  EXPECT_TRUE(enabled_);
  run(service_.set_enabled(false));
  EXPECT_EQ(shown(), false);
}

TEST_F(LaunchAtLoginTest, AFailedSetReadsTheRealStateBack) {
  install_host();
  fail_writes_ = true;
  // The shown value is already true while the host still has false, so the test can pass only if
  // the failed set leads to a read.
  scope_.set(services::launch_at_login_provider, std::optional<bool>(true));  // the switch moved
  run(service_.set_enabled(true));
  EXPECT_EQ(calls_, (std::vector<std::string>{"set", "get"}));
  // The value comes from the "get" and not from the true that was asked for.
  EXPECT_EQ(shown(), false);
  ASSERT_EQ(log_lines.size(), 1u);
  EXPECT_EQ(log_lines[0], "[Orbalen] launch-at-login set failed: registry: write Run key failed");
}

TEST_F(LaunchAtLoginTest, AMissingChannelLogsOnceAndKeepsTheValue) {
  scope_.set(services::launch_at_login_provider, std::optional<bool>(true));
  run(service_.refresh());
  run(service_.set_enabled(false));
  EXPECT_EQ(shown(), true);
  // One line per call, hence two for refresh and set_enabled. The shown value stays true, since no
  // host answered.
  EXPECT_EQ(log_lines, (std::vector<std::string>(2, "[Orbalen] launch-at-login channel 未注册")));
}

TEST_F(LaunchAtLoginTest, EnableOnceSkipsACustomDataFolderWithoutRecordingIt) {
  install_host();
  // Compares as strings, because comparing the pointers would not compare the names.
  const auto custom = [](const char* name) -> std::optional<std::string> {
    return std::string(name) == "ORBALEN_DATA_DIR" ? std::optional<std::string>("/data/elsewhere") : std::nullopt;
  };
  const auto unset = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  const auto empty = [](const char*) -> std::optional<std::string> { return std::string(); };

  run(services::enable_launch_at_login_by_default_once(service_, preferences(), custom));
  EXPECT_TRUE(calls_.empty());
  // Nothing is recorded for a custom folder, so the switch-on is still open for the next call,
  // which does perform it.
  EXPECT_FALSE(preferences().launch_at_login_defaulted());

  // An empty variable counts as no custom folder.
  run(services::enable_launch_at_login_by_default_once(service_, preferences(), empty));
  EXPECT_EQ(calls_, std::vector<std::string>{"set"});
  EXPECT_TRUE(enabled_);
  EXPECT_TRUE(preferences().launch_at_login_defaulted());

  // The user turns it off; a later first-run end leaves it off.
  run(service_.set_enabled(false));
  run(services::enable_launch_at_login_by_default_once(service_, preferences(), unset));
  EXPECT_FALSE(enabled_);
  // The two calls are the default switch-on and the user's switch-off. The last run added none,
  // because the recorded flag ends it early.
  EXPECT_EQ(calls_.size(), 2u);
}

// Host errors read as the channel hub words them: a code without a message
// stands alone, with no dangling separator.
TEST_F(LaunchAtLoginTest, AHostErrorIsLoggedInTheHubsWords) {
  struct Case {
    desktop::ChannelError error;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{QStringLiteral("registry"), QStringLiteral("read Run key failed")},
       "[Orbalen] launch-at-login get failed: registry: read Run key failed"},
      {{QStringLiteral("registry"), QString()}, "[Orbalen] launch-at-login get failed: registry"},
  };
  for (const auto& c : cases) {
    // The comparison covers the whole list, so lines of the previous case have to go first.
    log_lines.clear();
    hub_.set_handler(desktop::ChannelEnd::host, services::launch_at_login_channel,
                     [error = c.error](const QString&, const QVariant&) -> desktop::ChannelReply { return error; });
    run(service_.refresh());
    EXPECT_EQ(log_lines, std::vector<std::string>{c.line});
  }
}

// Reuses the hub and the log capture under a suite name of its own.
class ForegroundCaptureTest : public LaunchAtLoginTest {};

TEST_F(ForegroundCaptureTest, ANameOnlyReplyNamesBothAndAMissingChannelIsSilent) {
  services::ForegroundAppService capture(hub_);
  auto missing = app_core::testing::wait_for(capture.capture());
  // The result has three layers: the wait ended in time, the task succeeded, and an app was found.
  // The first two must hold before the third may be read.
  ASSERT_TRUE(missing && *missing);
  EXPECT_EQ(**missing, std::nullopt);
  EXPECT_TRUE(log_lines.empty());

  hub_.set_handler(desktop::ChannelEnd::host, services::foreground_app_channel,
                   [](const QString&, const QVariant&) -> desktop::ChannelReply {
                     // Spaces around the name are trimmed, and with no identity in the reply the
                     // name serves as both.
                     return QVariant(QVariantMap{{QStringLiteral("name"), QStringLiteral("  Firefox ")}});
                   });
  auto named = app_core::testing::wait_for(capture.capture());
  ASSERT_TRUE(named && *named && **named);
  EXPECT_EQ((**named)->identity, "Firefox");
  EXPECT_EQ((**named)->name, "Firefox");

  hub_.set_handler(desktop::ChannelEnd::host, services::foreground_app_channel,
                   [](const QString&, const QVariant&) -> desktop::ChannelReply {
                     return desktop::ChannelError{QStringLiteral("x11"), QStringLiteral("no display")};
                   });
  auto failed = app_core::testing::wait_for(capture.capture());
  ASSERT_TRUE(failed && *failed);
  // A host error does not fail the task: the caller gets no app, as with a missing channel, but
  // here one line is logged.
  EXPECT_EQ(**failed, std::nullopt);
  EXPECT_EQ(log_lines, std::vector<std::string>{"[Orbalen] foreground app capture failed: x11: no display"});
}

}  // namespace launch_at_login_service_test
