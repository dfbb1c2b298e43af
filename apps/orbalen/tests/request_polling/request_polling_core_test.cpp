// The poll tick end to end: the vault test core with its socket server, a
// terminal client on the socket asking to create an item, the tick showing
// the wait to a fake presenter, and the client getting the approval and
// then the refusal.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/main/request_polling.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/api/vault.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/ipc_endpoint.hpp"
#include "safecore/tests/socket_test_client.hpp"

namespace apps::orbalen {
namespace request_polling_core_test {

namespace core = app_core::services;
namespace ds = design_system;
using base::SecretString;
using test_core_client::await;
using test_core_client::test_core;

constexpr const char* password = "correct horse battery staple";

// Answers each confirmation with the next scripted answer.
struct AnsweringPresenter final : RequestPresenter {
  QWidget* root = nullptr;
  // Used by position: the first card takes answers[0], the second answers[1]. One card more than
  // there are answers makes at() throw, so an unexpected card can't pass unnoticed.
  std::vector<ds::ConfirmAnswer> answers;
  std::vector<ds::ConfirmOptions> shown;
  QWidget* root_context() override { return root; }
  ShownConfirm confirm(QWidget&, ds::ConfirmOptions options) override {
    // Recorded before the answer is picked, because the index is the new length less one.
    shown.push_back(options);
    const ds::ConfirmAnswer answer = answers.at(shown.size() - 1);
    return ShownConfirm::ready(answer);
  }
  void toast(QWidget&, const QString&) override {}
  void notice(QWidget&, const QString&) override {}
  // No AI request is made in this test; an empty decision stands for a dialog closed without a
  // choice.
  ShownAiDialog<AiOpenDecision> handle_ai_open_request(QWidget&, const AiOpenRequestView&, AiOpenResolver) override {
    return ShownAiDialog<AiOpenDecision>::ready(std::nullopt);
  }
  ShownAiDialog<AiDuplicateDecision> handle_ai_duplicate_request(QWidget&, const AiDuplicateRequestView&,
                                                                 AiDuplicateResolver) override {
    return ShownAiDialog<AiDuplicateDecision>::ready(std::nullopt);
  }
};

// Runs the real core, bridge and socket server under a real RequestPoller; only the presenter and
// the clock are replaced. The poller is ticked by hand, from the test's own thread.
class PollingCore : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_widget_application();
    ASSERT_NE(test_core(), nullptr) << dlerror();
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    (void)await(api_.lock_vault());
    auto seed = test_core_client::hook<decltype(&orbalen_test_seed_account)>(bridge::testing::hook_names::seed_account);
    ASSERT_EQ(seed(password), 0);
    ASSERT_TRUE(await(api_.create_vault(SecretString(password))).has_value());
    ASSERT_TRUE(await(api_.unlock(SecretString(password))).has_value());
    ASSERT_TRUE(await(api_.start_native_socket()).has_value());
    auto endpoint = platform::ipc_endpoint::current_endpoint();
    ASSERT_TRUE(endpoint.has_value()) << endpoint.error().display();
    endpoint_ = *endpoint;
    std::ifstream token_file(endpoint_.token);
    token_.assign(std::istreambuf_iterator<char>(token_file), std::istreambuf_iterator<char>());
    ASSERT_FALSE(token_.empty());
    // The poller does nothing while the vault counts as locked. The scope is a separate state from
    // the core's, so unlocking through the bridge above does not set this flag.
    scope_.set(core::is_unlocked_provider, true);
    // The test compares the card's title with the English text.
    scope_.set(core::locale_provider, core::AppLocale::En);
    presenter_->root = &root_;
    poller_.set_view(&view_);
  }
  // The core is the process's own: its socket server, left running, would
  // keep serving from this test's runtime folder to the suites after it.
  void TearDown() override {
    (void)await(api_.lock_vault());
    (void)await(api_.stop_native_socket());
  }

  // The terminal's create on its own thread; the reply once the user answered.
  std::string create_and_wait(const std::string& title) {
    // Written by the terminal thread through a reference, so it must not be read before the join.
    std::string reply;
    std::atomic<bool> answered{false};
    std::thread terminal([&] {
      safecore::test::SocketClient socket(endpoint_.socket);
      const std::string request = R"({"id":"cli","type":"cli_create","title":")" + title + R"("})";
      // A failed request leaves "no reply", which then shows in the message below; it is not JSON,
      // so the caller's parse throws on it.
      reply = socket.request(safecore::test::with_token(token_, request)).value_or("no reply");
      answered = true;
    });
    // Counts the cards of earlier calls. Only this thread ticks the poller, so the new card can't
    // slip in before the count although the terminal is already running.
    const auto shown_before = presenter_->shown.size();
    // The loop below has 600 rounds that wait up to 50 ms each, about 30 seconds of real time at
    // most, and stops early once the card is done or the client has its reply.
    bool shown = false;
    // One tick every 50 ms, as the coordinator's timer would (every 500 ms).
    for (int i = 0; i < 600 && !shown && !answered; ++i) {
      poller_.tick();
      // An approval keeps the poller confirming until its reload, 500 ms later on the virtual
      // clock. Ten rounds of 50 ms cover that; without the advance, confirming() would stay true.
      timers_.advance(std::chrono::milliseconds(50));
      shown = bridge::testing::process_events_until(
          [&] { return presenter_->shown.size() > shown_before && !poller_.confirming(); },
          std::chrono::milliseconds(50));
    }
    terminal.join();
    // Looked at again because the loop can end on the client's reply while the poller still waits
    // for its reload. The card was shown then, although the flag is still false.
    shown = presenter_->shown.size() > shown_before;
    EXPECT_TRUE(shown) << "the poll never showed the request; the client got " << reply;
    return reply;
  }

  // Creates the QApplication before root_, which is a widget; members are initialised in the order
  // they are declared.
  bool application_ = (bridge::testing::ensure_widget_application(), true);
  base::testing::TempDir data_{"orbalen-polling-core"};
  base::testing::ScopedEnv data_dir_{"ORBALEN_DATA_DIR", (data_ / "data").c_str()};
  base::testing::ScopedEnv runtime_dir_{"XDG_RUNTIME_DIR", data_.path().c_str()};
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  bridge::BridgeClient client_;
  bridge::ZelviBridgeApiImpl api_{client_};
  app_core::state::Scope scope_;
  QWidget root_;
  QObject view_;
  std::shared_ptr<AnsweringPresenter> presenter_ = std::make_shared<AnsweringPresenter>();
  // Holds on to the API, scope, presenter and timers, so it stays below them and is destroyed
  // before them. The three effects are empty: the test reads the result from the core with
  // list_items().
  RequestPoller poller_{api_, scope_, presenter_, timers_, PollEffects{[] {}, [] {}, [] {}}};
  platform::ipc_endpoint::Endpoint endpoint_;
  std::string token_;
};

TEST_F(PollingCore, ATerminalWriteWaitsIsShownAndGetsTheApprovalThenTheRefusal) {
  // The first request is approved. The second gets no answer, as when the dialog is closed, and
  // the poller must turn that into a refusal.
  presenter_->answers = {true, std::nullopt};
  const auto approved = nlohmann::json::parse(create_and_wait("Mail"));
  ASSERT_EQ(presenter_->shown.size(), 1u);
  EXPECT_EQ(presenter_->shown[0].title.toStdString(), "Confirm new item");
  ASSERT_TRUE(presenter_->shown[0].details.has_value());
  EXPECT_FALSE(presenter_->shown[0].details->headline.isEmpty());
  EXPECT_FALSE(approved.contains("error")) << approved.dump();
  EXPECT_TRUE(approved.contains("data")) << approved.dump();
  auto items = await(api_.list_items());
  ASSERT_TRUE(items.has_value());
  // The vault was created in SetUp and nothing else adds to it, so the approved item must be its
  // only one.
  ASSERT_EQ(items->size(), 1u) << "the approved item was written";
  EXPECT_EQ((*items)[0].title, "Mail");

  const auto refused = nlohmann::json::parse(create_and_wait("Bank"));
  ASSERT_EQ(presenter_->shown.size(), 2u);
  // The refusal reaches the terminal as a reply with an error text, not as a dropped connection.
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_FALSE(refused["error"].get<std::string>().empty());
  items = await(api_.list_items());
  ASSERT_TRUE(items.has_value());
  EXPECT_EQ(items->size(), 1u) << "nothing written after the refusal";
}

}  // namespace request_polling_core_test
}  // namespace apps::orbalen
