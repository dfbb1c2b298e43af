// Remote approvals through this process's own dispatcher and relay registry,
// over the real socket: a locked AI read is parked for the phone, polled to
// each outcome the phone can give, and a one-time grant ends after the one
// request it covers.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "safecore/account_store/files.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/socket_test_client.hpp"

namespace pipe_remote_approval_test {

namespace fs = std::filesystem;
namespace native = safecore::native_socket;
namespace relay = safecore::relay;
using nlohmann::json;

// Core state, pipe state and relay registry belong to the whole process and outlive a single test,
// so SetUp and TearDown both put them into a known state. Only the directory, account, server and
// client are new for each test.
class PipeRemoteApproval : public ::testing::Test {
 protected:
  void SetUp() override {
    // An earlier test in the same process may have left another reply language behind.
    core().reply_language().set_chinese(false);
    (void)safecore::session::lock_all(core());
    // The phone path as a build with the relay service has it.
    native::pipe_state().registry_relay().set_available(true);
    // The real dispatcher is passed in, so requests take the full path from socket to relay
    // registry. A failed ASSERT in SetUp keeps the test body from running, but TearDown still
    // runs.
    auto started = native::start_server(socket_, native::dispatch_request, {});
    ASSERT_TRUE(started) << started.error().message;
    server_.emplace(std::move(*started));
    // The client needs the endpoint of a started server, so it comes last.
    client_.emplace(server_->endpoint().socket);
  }
  void TearDown() override {
    // Taken down in the reverse of the order they were built: the client goes before the server it
    // talks to. Resetting an empty optional does nothing, so this also works when SetUp stopped
    // early.
    client_.reset();
    server_.reset();
    // Puts back the value this build starts with, so later tests in the process don't inherit a
    // relay that was switched on here.
    native::pipe_state().registry_relay().set_available(native::relay_service_built_in);
    (void)safecore::session::lock_all(core());
  }

  static safecore::session::CoreState& core() { return safecore::session::core_state(); }
  fs::path data_root() const { return dir_.path() / "orbalen"; }

  // Builds an account on disk and unlocks it the regular way, since a grant needs an open vault to
  // work on. An ASSERT in here leaves only this helper; the calling test continues.
  void unlock_with_item(const std::string& title) {
    safecore::test::add_vault(data_root(), "default", account_);
    // Saving has to come before unlock_account, which reads the account back from the same data
    // root.
    ASSERT_TRUE(safecore::account_store::save_account(data_root(), account_.key_set).has_value());
    auto unlocked = safecore::account_store::unlock_account(data_root(), safecore::test::test_password);
    ASSERT_TRUE(unlocked.has_value());
    // The unlocked account is moved into the core and must not be used afterwards.
    ASSERT_TRUE(safecore::session::open_vaults_after_unlock(core(), std::move(*unlocked), "default").has_value());
    auto made = safecore::items::create_item(
        core(), safecore::test::input_of(title, safecore::test::login_body({{"https://example.com", {}}}, "me", "pw")),
        std::nullopt);
    // Guards the use of made->id in the next step.
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(safecore::items::set_ai_access(core(), made->id, true, false, 1, std::nullopt));
  }

  // One request over the socket as the AI client "agent"; the parsed reply.
  json ask_as_ai(const std::string& members) {
    // The token is read from the server's token file for each request, so it always belongs to the
    // server now running.
    const std::string token = safecore::test::read_text(server_->endpoint().token);
    // The argument is raw JSON text placed after the comma that follows "lang", so it must hold at
    // least one member and no outer braces, for example "type":"cli_list".
    const auto reply = client_->request(
        safecore::test::with_token(token, R"({"id":"mcp","client":"agent","lang":"en",)" + members + "}"));
    EXPECT_TRUE(reply);
    return reply ? json::parse(*reply) : json();
  }
  // A reply without an error gives "(ok)", which lets successes and failures be compared as
  // strings.
  static std::string error_of(const json& reply) { return reply.value("error", std::string("(ok)")); }
  std::string poll(const std::string& wake_id) {
    return error_of(ask_as_ai(R"("type":"cli_remote_poll","wake_id":")" + wake_id + "\""));
  }
  // The wake id of a locked read of `selector`.
  std::string park_read(const std::string& selector) {
    const std::string error = error_of(ask_as_ai(R"("type":"cli_get","selector":")" + selector + "\""));
    const std::string prefix = "remote_pending:";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    // Cuts off the prefix: "remote_pending:abc" gives "abc". Use it only for the first read of a
    // selector, because a repeat would give "abc:again", which is no wake id.
    return error.substr(prefix.size());
  }

  // Members are built in this order and destroyed in reverse. The two environment settings take
  // their paths from dir_, so it must stay first; it is then also removed last, after server and
  // client are gone.
  safecore::test::TempDir dir_{"orbalen-remote-approval"};
  safecore::test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_.path() / "run").c_str()};
  safecore::test::ScopedEnv data_{"ORBALEN_DATA_DIR", dir_.path().c_str()};
  safecore::test::TestAccount account_ = safecore::test::make_account();
  std::shared_ptr<native::NativeSocketState> socket_ = std::make_shared<native::NativeSocketState>();
  std::optional<native::ServerHandle> server_;
  std::optional<safecore::test::SocketClient> client_;
};

TEST_F(PipeRemoteApproval, ALockedAiReadIsParkedOnceForThePhone) {
  const std::string id = park_read("GitHub");
  ASSERT_FALSE(id.empty());
  // The added project member doesn't make this a new request: the wake id stays the same and
  // ":again" marks the repeat.
  EXPECT_EQ(error_of(ask_as_ai(R"("project":"shop","type":"cli_get","selector":"GitHub")")),
            "remote_pending:" + id + ":again")
      << "the same read again, the project aside";
  const auto pending = relay::registry().get_pending(id);
  // The lookup itself can fail, and it can succeed without finding a request; both are checked
  // before the entry is used.
  ASSERT_TRUE(pending && *pending);
  EXPECT_EQ((*pending)->kind, "get");
  EXPECT_EQ((*pending)->selector, "GitHub");
  EXPECT_EQ((*pending)->client, "agent");
  EXPECT_FALSE((*pending)->verified) << "nobody vouches for a caller over the socket";
  EXPECT_EQ(poll(id), "remote_pending");
  // An id the registry doesn't know gets the same answer as a request that has expired.
  EXPECT_EQ(poll("no-such-request"), "remote_expired");
}

TEST_F(PipeRemoteApproval, APollAnswersWithWhatThePhoneDecided) {
  struct Case {
    std::string selector;
    relay::RelayOutcome outcome;
    std::string reply;  // the error, or the data as JSON text
  };
  // Each row has its own selector, because a repeated one would join the earlier request instead
  // of parking a new one. Failed with "expired" becomes remote_expired, while other failure text
  // is passed on behind "remote_failed:".
  const Case cases[] = {
      {"answered",
       {relay::RelayOutcome::Answered{R"({"id":"item-7","password":"s3"})"}},
       R"({"id":"item-7","password":"s3"})"},
      {"not json", {relay::RelayOutcome::Answered{"{not json"}}, "remote_answer: bad json"},
      {"granted", {relay::RelayOutcome::Granted{}}, "remote_granted"},
      {"denied", {relay::RelayOutcome::Denied{}}, "remote_denied"},
      {"expired", {relay::RelayOutcome::Failed{"expired"}}, "remote_expired"},
      {"failed", {relay::RelayOutcome::Failed{"403 forbidden"}}, "remote_failed:403 forbidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    const std::string id = park_read(c.selector);
    // Takes the place of the phone by recording its decision directly in the registry.
    ASSERT_TRUE(relay::registry().record_answer(id, c.outcome));
    // Polling twice shows that the first poll doesn't use up the outcome; a client that lost a
    // reply can ask again.
    for (int read = 0; read < 2; ++read) {
      const json reply = ask_as_ai(R"("type":"cli_remote_poll","wake_id":")" + id + "\"");
      // Data is compared as parsed JSON, so spacing and member order don't matter. An answer that
      // isn't JSON must arrive as an error.
      if (reply.value("ok", false))
        EXPECT_EQ(reply["data"], json::parse(c.reply));
      else
        EXPECT_EQ(reply["error"], c.reply);
    }
  }
}

TEST_F(PipeRemoteApproval, AOneTimeGrantEndsAfterTheRequestItCovers) {
  unlock_with_item("GitHub");
  safecore::session::AiAccessGrant grant;
  grant.grant_client = "agent";
  grant.grant_id = "phone-request-1";
  grant.single_request = true;
  // Covers one kind of request on one selector: "get" on GitHub. The client name must match as
  // well, and ask_as_ai sends "agent".
  grant.approved_requests = {{"get", "GitHub", std::nullopt, std::nullopt}};
  // The 120 seconds are far longer than the test needs, so the grant ends through use, as the
  // reason "once" confirms below.
  grant.expire_after(core().clock(), std::chrono::seconds(120));
  ASSERT_TRUE(core().gate().exchange_ai_grant(grant));

  // This comes before the covered read on purpose: the uncovered request must leave the grant in
  // place, or the next line would fail.
  EXPECT_EQ(park_read("Bank").empty(), false) << "what the grant does not cover goes to the phone";
  EXPECT_EQ(error_of(ask_as_ai(R"("type":"cli_get","selector":"GitHub")")), "(ok)");
  // The ended grant is looked up by the id set in grant_id above.
  const auto ended = relay::registry().take_ended_grant("phone-request-1");
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ((*ended)->reason, "once");
  EXPECT_EQ((*ended)->grant.grant_id, "phone-request-1");
  // value_or(true) treats a failed state query as unlocked, so an error fails this check instead
  // of passing it.
  EXPECT_FALSE(core().is_unlocked().value_or(true)) << "the grant's end locks the vault again";
  // The read that succeeded a moment ago is parked now, which shows that the grant can't be used
  // twice.
  EXPECT_EQ(error_of(ask_as_ai(R"("type":"cli_get","selector":"GitHub")")).rfind("remote_pending:", 0), 0u);
}

}  // namespace pipe_remote_approval_test
