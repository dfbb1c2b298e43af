// Links handed over by the host: the readiness handshake and its retries,
// a link held by the host until readiness, the operation and intent
// tables, and log lines that never carry a query's values.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/deeplink_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/log.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace deeplink_service_test {

namespace services = app_core::services;
namespace desktop = platform::desktop;

// The log sink is a plain function that cannot capture the fixture, so the lines are collected
// here. They outlive a single test, hence the clear in SetUp.
std::vector<std::string> log_lines;
// The line is copied into a string, since the view need not stay valid after the call.
void capture_log(std::string_view line) { log_lines.emplace_back(line); }

class DeeplinkServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    log_lines.clear();
    base::testing::set_log_sink(capture_log);
  }
  // Takes the sink away again so that later tests do not keep writing into log_lines.
  void TearDown() override { base::testing::set_log_sink(nullptr); }

  // A host that answers readiness and then delivers what it holds.
  void install_ready_host(std::optional<QString> held = std::nullopt) {
    // The held link is sent from inside the handler, so it reaches the service before the
    // readiness call has its reply. Every call to the host is counted, even one with another
    // method name.
    hub_.set_handler(desktop::ChannelEnd::host, services::deeplink_channel,
                     [this, held](const QString& method, const QVariant&) -> desktop::ChannelReply {
                       ++ready_calls_;
                       if (method != QStringLiteral("flutterReady")) return desktop::NotImplemented{};
                       if (held) send(*held);
                       return QVariant();
                     });
  }

  // Kept out of SetUp so that a test can install the host before the service attaches, or leave it
  // out and bring it in later.
  void start() {
    service_ = std::make_unique<services::DeeplinkService>(scope_, hub_, timers_, actions_);
    service_->attach();
    settle();
  }

  // Calls the UI end of the channel, the direction in which the host passes a link to the service.
  void send(const QString& link) {
    hub_.call(desktop::ChannelEnd::ui, services::deeplink_channel, QStringLiteral("urlOpened"),
              QVariantMap{{QStringLiteral("url"), link}});
  }
  void deliver(const QString& link) {
    send(link);
    settle();
  }
  // The condition is never true, so each of the five passes runs the event loop for its 2 ms. This
  // lets queued replies arrive without moving the virtual timers.
  void settle() {
    for (int i = 0; i < 5; ++i)
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(2));
  }
  // Looks for a part of a line, so a test need not know the full text.
  bool logged(const std::string& part) const {
    for (const auto& line : log_lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  app_core::state::Scope scope_;
  desktop::ChannelHub hub_;
  // The callbacks write into the fixture, and unlocked_ is read at each call, so a test can change
  // the lock state after the service has started.
  services::DeeplinkActions actions_{
      .set_quick_action = [this](std::string action) { quick_actions_.push_back(std::move(action)); },
      .unlocked_or_unlocking = [this] { return unlocked_; },
      .lock_now = [this] { ++locks_; },
      .handle_wake = [this](std::string id) { wakes_.push_back(std::move(id)); },
  };
  std::unique_ptr<services::DeeplinkService> service_;
  std::vector<std::string> quick_actions_;
  std::vector<std::string> wakes_;
  bool unlocked_ = false;
  int locks_ = 0;
  int ready_calls_ = 0;
};

// Four waits of 200 ms pass, ending at 200, 400, 600 and 800 ms. The first three lead to another
// wait, and the last one ends in giving up with no timer left.
TEST_F(DeeplinkServiceTest, ReadinessRetriesFiveTimesTwoHundredMillisecondsApartThenGivesUp) {
  start();  // no host side: every call meets the missing handler
  EXPECT_FALSE(logged("gave up"));
  for (int i = 0; i < 3; ++i) {
    // One millisecond short of the interval the timer must still be waiting.
    timers_.advance(std::chrono::milliseconds(199));
    settle();
    EXPECT_EQ(timers_.pending(), 1u);
    timers_.advance(std::chrono::milliseconds(1));
    settle();
  }
  EXPECT_FALSE(logged("gave up"));
  timers_.advance(std::chrono::milliseconds(200));
  settle();
  EXPECT_TRUE(logged("[Orbalen] deeplink flutterReady gave up after 5 retries"));
  EXPECT_EQ(timers_.pending(), 0u);
}

// The first attempt finds no handler. The host registers before 200 ms, so the next attempt
// succeeds and the link it held arrives as a quick action. The further 2 s show that success ends
// the retries.
TEST_F(DeeplinkServiceTest, ReadinessSucceedsOnceTheHostRegistersAndThenReceivesTheHeldLink) {
  start();
  install_ready_host(QStringLiteral("orbalen://item/held-id"));
  timers_.advance(std::chrono::milliseconds(200));
  settle();
  EXPECT_EQ(ready_calls_, 1);
  EXPECT_EQ(quick_actions_, std::vector<std::string>{"item:held-id"});
  timers_.advance(std::chrono::milliseconds(2000));
  settle();
  EXPECT_EQ(ready_calls_, 1);
  EXPECT_FALSE(logged("gave up"));
}

// A missing handler is retried, but an error returned by an existing one is final: 2 s later the
// host has still been called just once. The log line joins the error's code and message.
TEST_F(DeeplinkServiceTest, AHostErrorOnReadinessIsNotRetried) {
  hub_.set_handler(desktop::ChannelEnd::host, services::deeplink_channel,
                   [this](const QString&, const QVariant&) -> desktop::ChannelReply {
                     ++ready_calls_;
                     return desktop::ChannelError{QStringLiteral("boom"), QStringLiteral("broken")};
                   });
  start();
  timers_.advance(std::chrono::milliseconds(2000));
  settle();
  EXPECT_EQ(ready_calls_, 1);
  EXPECT_TRUE(logged("[Orbalen] deeplink flutterReady failed (non-retryable): boom: broken"));
}

// An empty list of expected actions means the link must be dropped without any action.
struct QuickActionCase {
  const char* link;
  std::vector<std::string> expected;
};

// The search text is decoded and then trimmed: %20word%20 becomes word, and a plus sign becomes a
// space. A text of blanks alone counts as no text, so the action is search without a colon. An
// item link without an id gives nothing.
TEST_F(DeeplinkServiceTest, QuickActionsOfItemAndIntentLinks) {
  install_ready_host();
  start();
  const std::vector<QuickActionCase> cases = {
      {"orbalen://item/abc-123", {"item:abc-123"}},
      {"orbalen://item/", {}},
      {"orbalen://item", {}},
      {"orbalen://intent/search?q=%20word%20", {"search:word"}},
      {"orbalen://intent/search?q=two+words", {"search:two words"}},
      {"orbalen://intent/search", {"search"}},
      {"orbalen://intent/search?q=%20%20", {"search"}},
      {"orbalen://intent/generator", {"generator"}},
      {"orbalen://intent/ai-center", {"ai-center"}},
      {"orbalen://intent/teleport", {}},
      {"https://example.com/item/abc", {}},
      {"orbalen://bogus/abc", {}},
      {"not a url at all", {}},
  };
  for (const auto& c : cases) {
    // The actions are cleared for each case but the log is not, so the checks after the loop cover
    // the lines of all cases.
    quick_actions_.clear();
    deliver(QString::fromUtf8(c.link));
    EXPECT_EQ(quick_actions_, c.expected) << c.link;
  }
  EXPECT_TRUE(logged("[Orbalen] deeplink unknown intent: teleport"));
  EXPECT_TRUE(logged("[Orbalen] deeplink unknown op: bogus"));
  // A link with a foreign scheme is not logged by its host name.
  EXPECT_FALSE(logged("example.com"));
}

// Three calls fail in different ways: a bare string where a map is expected, an unknown method,
// and an empty url. The last deliver also runs the event loop for the two calls before it. The
// empty log shows that they are dropped silently.
TEST_F(DeeplinkServiceTest, CallsThatAreNotLinksAreIgnored) {
  install_ready_host();
  start();
  hub_.call(desktop::ChannelEnd::ui, services::deeplink_channel, QStringLiteral("urlOpened"),
            QVariant(QStringLiteral("orbalen://item/x")));
  hub_.call(desktop::ChannelEnd::ui, services::deeplink_channel, QStringLiteral("other"),
            QVariantMap{{QStringLiteral("url"), QStringLiteral("orbalen://item/x")}});
  deliver(QString());
  EXPECT_TRUE(quick_actions_.empty());
  EXPECT_TRUE(log_lines.empty());
}

// The same link is sent twice with the lock state changed between, so the difference comes from
// the check made when the link arrives.
TEST_F(DeeplinkServiceTest, LockIntentLocksOnlyWhileUnlocked) {
  install_ready_host();
  start();
  deliver(QStringLiteral("orbalen://intent/lock"));
  EXPECT_EQ(locks_, 0);
  unlocked_ = true;
  deliver(QStringLiteral("orbalen://intent/lock"));
  EXPECT_EQ(locks_, 1);
}

// A parameter missing from the link stays unset: the error link has no code. Each valid link
// replaces the callback published before it.
TEST_F(DeeplinkServiceTest, OauthLinksPublishTheirParametersUnchanged) {
  install_ready_host();
  start();
  deliver(QStringLiteral("orbalen://oauth/dropbox?error=access_denied"));
  auto callback = scope_.read(services::deeplink_oauth_callback_provider);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->provider, "dropbox");
  EXPECT_EQ(callback->code, std::nullopt);
  EXPECT_EQ(callback->error, "access_denied");
  // The time comes from the test clock, so it can be compared exactly.
  EXPECT_EQ(callback->received_at, clock_.unix_ms());

  deliver(QStringLiteral("orbalen://oauth/onedrive?code=SIGNIN-CODE-42&state=st-9"));
  callback = scope_.read(services::deeplink_oauth_callback_provider);
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->provider, "onedrive");
  EXPECT_EQ(callback->code, "SIGNIN-CODE-42");
  EXPECT_EQ(callback->state, "st-9");

  // A link without a provider publishes nothing, so the callback of the link before it is still
  // there.
  deliver(QStringLiteral("orbalen://oauth?code=SIGNIN-CODE-43"));
  EXPECT_EQ(scope_.read(services::deeplink_oauth_callback_provider)->provider, "onedrive");
  EXPECT_TRUE(logged("[Orbalen] oauth deeplink without provider: "));
}

// The second link has no provider and takes another log path, so the loop checks both paths for
// values. The keys may appear, as in query=code,state.
TEST_F(DeeplinkServiceTest, LogLinesNameTheQueryKeysButNeverTheirValues) {
  install_ready_host();
  start();
  deliver(QStringLiteral("orbalen://oauth/dropbox?code=SIGNIN-CODE-42&state=st-9"));
  deliver(QStringLiteral("orbalen://oauth?code=SIGNIN-CODE-43"));
  EXPECT_TRUE(logged("[Orbalen] deeplink received: orbalen op=oauth arg=dropbox query=code,state"));
  for (const auto& line : log_lines) {
    EXPECT_EQ(line.find("SIGNIN-CODE"), std::string::npos) << line;
    EXPECT_EQ(line.find("st-9"), std::string::npos) << line;
  }
}

// A plain unlock link publishes its time and wakes nothing; one with a remote id does both, and
// the id is trimmed first.
TEST_F(DeeplinkServiceTest, UnlockAndCreateLinksPublishTheirRequests) {
  install_ready_host();
  start();
  deliver(QStringLiteral("orbalen://unlock"));
  EXPECT_EQ(scope_.read(services::deeplink_unlock_requested_provider), clock_.unix_ms());
  EXPECT_TRUE(wakes_.empty());
  // Moves the clock so that the second request carries a time 3 s later. With equal times the old
  // value could pass for the new one.
  clock_.advance(std::chrono::seconds(3));
  deliver(QStringLiteral("orbalen://unlock?remote=%20wake-7%20"));
  EXPECT_EQ(scope_.read(services::deeplink_unlock_requested_provider), clock_.unix_ms());
  EXPECT_EQ(wakes_, std::vector<std::string>{"wake-7"});

  deliver(QStringLiteral("orbalen://create?host=example.com&title=Mail"));
  const auto request = scope_.read(services::deeplink_create_requested_provider);
  // Stops here if nothing was published, as the checks below dereference the request.
  ASSERT_TRUE(request);
  EXPECT_EQ(request->host, "example.com");
  EXPECT_EQ(request->title, "Mail");
  EXPECT_EQ(request->requested_at, clock_.unix_ms());
}

}  // namespace deeplink_service_test
