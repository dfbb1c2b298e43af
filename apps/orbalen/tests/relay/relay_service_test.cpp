// The relay client against a loopback HTTPS stand-in (its own test CA from
// `openssl req`, trusted by the client alone) and the scripted bridge fake:
// the headers and the registration body, the reply rules (detail, raw
// body, empty body, a body above 1 MiB, a stall past the limit), answers
// settled on 409/410 alone, the "repeat" reconciliation, grants, the wake's
// polls on virtual time, and the history mapping.
#include "apps/orbalen/services/relay_service.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/records/relay.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace apps::orbalen::services {
namespace relay_service_test {

using namespace std::chrono_literals;
namespace core = app_core::services;
using base::SecretString;
using test_support::StandInReply;
using test_support::StandInRequest;

// Runs the event loop until the future completes or the limit passes, then hands back its outcome
// as a plain value. Tests that use virtual time advance it first and call this afterwards, as the
// loop here does not move that clock.
template <class T, class E>
std::expected<T, E> settled(app_core::async::Future<T, E> task, std::chrono::milliseconds limit = 20s) {
  // Shared with the callback, so a future that completes after the limit still has a place to
  // write once this function has returned.
  auto slot = std::make_shared<std::optional<std::expected<T, E>>>();
  task.then(nullptr, [slot](std::expected<T, E> r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, limit);
  // A future that does not finish in time comes back as a failure with a default-made error, so an
  // assertion of success fails on it and the run does not hang.
  if (!slot->has_value()) return std::unexpected(E{});
  return std::move(**slot);
}

// The tests vary the id and the expiry alone. The client name set here is what the grant test
// later reads back from the active grant.
core::RemoteApprovalRequest request_named(std::string id, std::int64_t expires_at_ms) {
  core::RemoteApprovalRequest request;
  request.id = std::move(id);
  request.client = "Claude";
  request.kind = "get";
  request.version = 2;
  request.selector = "github";
  request.requester_key = "rk";
  request.expires_at_ms = expires_at_ms;
  return request;
}

// Joins a real HTTPS client and server with a fake core, an in-memory credential store and a state
// scope. The services made by `service_over` hold on to these members, so a test keeps its service
// as a local, which is gone before the fixture is.
class Relay : public ::testing::Test {
 protected:
  // Stores the account token and the device key but leaves out the relay authentication key. Its
  // absence is a case of its own, for the registration body and for a wake, so a test that needs
  // the key stores it itself.
  void SetUp() override {
    bridge::testing::ensure_application();
    ::unsetenv("ORBALEN_DATA_DIR");
    (void)settled(store_.write(core::account_token_entry(), SecretString("bearer-token")));
    (void)settled(store_.write(std::string(core::relay_device_key_entry), SecretString("device-secret")));
    // These two answers are the values that the registration body is expected to carry as `pubkey`
    // and `vault_group`.
    api_.script.relay_device_pubkey.returns(std::string("device-public"));
    api_.script.relay_group_id.returns(std::string("group-7"));
  }

  // Client, timers and origin are parameters so that a test can bring a short time limit, virtual
  // time or an address where nothing listens. "/api" is added here: a path given to `call` leaves
  // it out, while the keys of `replies_` include it.
  std::unique_ptr<RelayService> service_over(app_core::net::HttpsClient& http, app_core::time::TimerScheduler& timers,
                                             const std::string& origin) {
    // The language is passed as a callback, so changing `chinese_` after the service was built
    // changes the header of its next request.
    return std::make_unique<RelayService>(
        RelayDependencies{api_, http, store_, scope_, timers, origin + "/api", "1.4.0", [this] { return chinese_; }});
  }

  base::testing::TempDir folder_{"orbalen-relay"};
  // Looked up when a request comes in, so a test can change the reply for a path between two calls
  // on the same service. It stands above `server_` because the server's handler reads it.
  std::map<std::string, StandInReply> replies_;  // by path; default 200 "{}"
  test_support::HttpsStandIn server_{folder_.path(), [this](const StandInRequest& request) {
                                       auto found = replies_.find(request.path);
                                       return found != replies_.end() ? found->second : StandInReply{200, "{}"};
                                     }};
  // Takes its CA file from `server_` and so must be declared below it. With the system roots
  // switched off, the test CA is all this client trusts.
  app_core::net::CurlHttpsClient http_{{.extra_ca_files = {server_.ca_file().string()}, .system_roots = false}};
  bridge::FakeZelviBridgeApi api_;
  core::MemoryCredentialStore store_;
  app_core::state::Scope scope_;
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers virtual_timers_{clock_};
  // Real timers for the tests that wait on actual network traffic; the wake tests use the virtual
  // ones, where 610 seconds pass at once.
  std::unique_ptr<app_core::time::TimerScheduler> system_timers_ = app_core::time::make_system_timers();
  bool chinese_ = false;
};

TEST_F(Relay, RegistrationSendsTheHeadersAndTheVaultGroupOnlyWithAStoredKey) {
  // The first registration runs without the relay authentication key and the second with it, so
  // the two recorded bodies show the difference that key makes.
  auto relay = service_over(http_, *system_timers_, server_.origin());
  ASSERT_TRUE(settled(relay->register_device()).has_value());
  (void)settled(store_.write(core::relay_auth_key_entry(), SecretString("auth-key")));
  chinese_ = true;
  ASSERT_TRUE(settled(relay->register_device()).has_value());

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/devices/register");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer bearer-token");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
  }
  EXPECT_EQ(requests[0].headers.at("accept-language"), "en");
  EXPECT_EQ(requests[1].headers.at("accept-language"), "zh");
  // Parsing first makes the order of the keys irrelevant. Comparing the whole object also shows
  // that `vault_group` is absent from the first body, not merely null.
  EXPECT_EQ(nlohmann::json::parse(requests[0].body),
            (nlohmann::json{{"pubkey", "device-public"}, {"os", "linux"}, {"app_version", "1.4.0"}}));
  EXPECT_EQ(nlohmann::json::parse(requests[1].body),
            (nlohmann::json{
                {"pubkey", "device-public"}, {"os", "linux"}, {"app_version", "1.4.0"}, {"vault_group", "group-7"}}));
  // The first recorded group query already carries the key, so the registration without a key did
  // not ask the core for a group at all.
  EXPECT_EQ(std::get<0>(api_.script.relay_group_id.calls().at(0)).view(), "auth-key");
  EXPECT_EQ(std::get<0>(api_.script.relay_device_pubkey.calls().at(0)).view(), "device-secret");

  // Without a token nothing is sent, and registering still succeeds.
  (void)settled(store_.remove(core::account_token_entry()));
  ASSERT_TRUE(settled(relay->register_device()).has_value());
  EXPECT_EQ(server_.requests().size(), 2u);
  // Registering without a token passes quietly, but a direct call without one is an error that the
  // caller gets to see.
  auto refused = settled(relay->call("/relay/requests/r1/revoke", std::nullopt));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "relay: no account token");
}

TEST_F(Relay, RepliesAreReadByTheirStatusAndBody) {
  // Both fields are filled to show which one wins: `detail` is quoted and `message` is left out.
  replies_["/api/a"] = {409, R"({"detail":"already answered","message":"m"})"};
  replies_["/api/b"] = {500, "upstream broke"};
  replies_["/api/c"] = {200, ""};
  // Blanks before "{}" are valid JSON, so size is the one reason to refuse this body: 2 * 1024 *
  // 1024 + 2 = 2097154 bytes against a limit of 1048576.
  replies_["/api/d"] = {200, std::string(2 * 1024 * 1024, ' ') + "{}"};
  // A null `detail` counts as absent, so the text comes from `message`.
  replies_["/api/e"] = {503, R"({"detail":null,"message":"maintenance"})"};
  // Valid JSON, but an array: the call fails although the status is 200, and the error keeps that
  // status.
  replies_["/api/f"] = {200, "[1]"};
  auto relay = service_over(http_, *system_timers_, server_.origin());
  struct Case {
    const char* path;
    std::optional<long> status;
    std::string message_start;  // empty: success
  };
  // The status is empty for "/d" although the server sent 200, because a body that was cut off at
  // the limit does not count as a reply. For "/c" the column is not looked at, as that call
  // succeeds.
  const std::vector<Case> cases = {
      {"/a", 409, "409 already answered"},
      {"/b", 500, "500 upstream broke"},
      {"/c", std::nullopt, ""},
      {"/d", std::nullopt, "response body above 1048576 bytes"},
      {"/e", 503, "503 maintenance"},
      {"/f", 200, "200 reply is no JSON object"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.path);
    auto reply = settled(relay->call(row.path, std::nullopt));
    // An empty expected text marks the row that must succeed: an empty body is read as an object
    // without members.
    if (row.message_start.empty()) {
      ASSERT_TRUE(reply.has_value()) << reply.error().message;
      EXPECT_TRUE(reply->empty());
      continue;
    }
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().status, row.status);
    // Only the start is compared, because the message goes on after the reason; the check below
    // the loop finds the full URL in it.
    EXPECT_TRUE(reply.error().message.starts_with(row.message_start)) << reply.error().message;
  }
  EXPECT_NE(settled(relay->call("/a", std::nullopt)).error().message.find(server_.origin() + "/api/a"),
            std::string::npos);
}

TEST_F(Relay, AStallPastTheLimitFailsWithTheTimeoutMarker) {
  // The reply is held back for 1500 ms, five times the 300 ms that the client below allows for a
  // response to start.
  replies_["/api/slow"] = {200, "{}", 1500ms};
  app_core::net::CurlHttpsClient impatient(
      {.extra_ca_files = {server_.ca_file().string()}, .response_start_limit = 300ms});
  auto relay = service_over(impatient, *system_timers_, server_.origin());
  auto reply = settled(relay->call("/slow", std::nullopt));
  ASSERT_FALSE(reply.has_value());
  // `rfind` with position 0 can match at the very start only, so this tests for a prefix.
  EXPECT_EQ(reply.error().message.rfind("TimeoutException: ", 0), 0u) << reply.error().message;
  // A client that does not trust the test CA refuses the server.
  app_core::net::CurlHttpsClient stranger;
  auto untrusted = service_over(stranger, *system_timers_, server_.origin());
  // "/c" has no scripted reply in this test and needs none: the certificate is refused during the
  // handshake, before a request is sent.
  auto refused = settled(untrusted->call("/c", std::nullopt));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().message.find("CERTIFICATE_VERIFY_FAILED"), std::string::npos) << refused.error().message;
}

// What stopped a call reaches the caller as its kind and cause, not only as
// a text: the screens choose their message from these.
TEST_F(Relay, AFailedTransferReachesTheCallerByItsKind) {
  app_core::net::CurlHttpsClient stranger;  // the system's roots only: nobody signed the stand-in
  replies_["/api/relay/requests/r3/revoke"] = {200, "{}", 1500ms};
  app_core::net::CurlHttpsClient impatient(
      {.extra_ca_files = {server_.ca_file().string()}, .system_roots = false, .response_start_limit = 300ms});
  // Holds its client by reference, so the clients have to be declared before the table and outlive
  // it.
  struct Case {
    std::string name;
    app_core::net::HttpsClient& http;
    std::string origin;
    std::string path;
    core::ErrorKind kind;
    core::ErrorCause cause;
  };
  // The rows fail at three different stages: in the TLS handshake, while connecting, and while
  // waiting for the reply. Only "r3" has a delayed reply, and a timeout is told by its kind alone,
  // with no cause.
  const std::vector<Case> cases = {
      {"untrusted", stranger, server_.origin(), "r1", core::ErrorKind::Network, core::ErrorCause::CertificateRejected},
      {"nothing listening", http_, "https://127.0.0.1:1", "r2", core::ErrorKind::Network,
       core::ErrorCause::HostUnreachable},
      {"stalled", impatient, server_.origin(), "r3", core::ErrorKind::Timeout, core::ErrorCause::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto relay = service_over(c.http, *system_timers_, c.origin);
    // Goes through `revoke` rather than `call`: the errors of `call` are checked by status and
    // text, while those of `revoke` carry the kind and the cause.
    auto revoked = settled(relay->revoke(c.path));
    ASSERT_FALSE(revoked.has_value());
    EXPECT_EQ(revoked.error().kind, c.kind) << revoked.error().message;
    EXPECT_EQ(revoked.error().cause, c.cause) << revoked.error().message;
  }
}

// The steps share one service and one scope, so their order matters: an answer remembered or a
// grant left by one step is what a later step works on.
TEST_F(Relay, AnswersSettleOnTheStatusAloneAndRepeatKeepsTheFirstAnswer) {
  api_.script.relay_answer_deny.returns(std::string("sealed-deny"));
  api_.script.relay_answer_allow.returns(std::string("sealed-allow"));
  api_.script.relay_answer_grant.returns(std::string("sealed-grant"));
  auto relay = service_over(http_, *system_timers_, server_.origin());
  // The service reads the system clock here (system timers): requests expire by it.
  const auto later = base::system_clock().unix_ms() + 3'600'000;

  // A 500 for an id containing "409" keeps the answer in flight...
  replies_["/api/relay/requests/r409x/answer"] = {500, "busy"};
  // The error text includes the URL, and with it the "409" of the id. A rule that searched the
  // text for the code would settle this request wrongly; the status is 500, so it stays open.
  auto busy = settled(relay->deny(request_named("r409x", later)));
  ASSERT_FALSE(busy.has_value());
  EXPECT_TRUE(busy.error().message.starts_with("500 busy")) << busy.error().message;
  EXPECT_EQ(busy.error().cause, core::ErrorCause::None);
  // ...so the service's "repeat" makes the first answer win.
  replies_["/api/relay/requests/r409x/answer"] = {200, R"({"repeat":true})"};
  // The status is 200, yet this allow fails: the reply says "repeat", and the service remembers
  // that its own first answer to this id was a deny.
  auto earlier = settled(relay->answer_item(request_named("r409x", later)));
  ASSERT_FALSE(earlier.has_value());
  EXPECT_EQ(earlier.error().message, "RemoteAnsweredEarlier");
  EXPECT_EQ(earlier.error().cause, core::ErrorCause::RemoteAnsweredEarlier);
  // The second answer was really posted. It lost by what the reply said, not by a check made
  // before sending.
  EXPECT_EQ(nlohmann::json::parse(server_.requests().back().body), (nlohmann::json{{"envelope", "sealed-allow"}}));

  // A 409 removes the request from the pending list before passing the error on.
  scope_.set(core::pending_remote_requests_provider,
             std::vector<core::RemoteApprovalRequest>{request_named("gone", later), request_named("next", later)});
  // "gone" is both first in the pending list and the request on show, so the conflict has to clear
  // it from two places.
  scope_.set(core::incoming_remote_request_provider, std::optional(request_named("gone", later)));
  replies_["/api/relay/requests/gone/answer"] = {409, R"({"detail":"already answered"})"};
  auto conflict = settled(relay->answer_item(request_named("gone", later)));
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().message.rfind("409 already answered", 0), 0u);
  const auto pending = scope_.read(core::pending_remote_requests_provider);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, "next");
  // The slot is empty right after the error; the next request does not take it over in the same
  // step.
  EXPECT_EQ(scope_.read(core::incoming_remote_request_provider), std::nullopt);
  // The 3 s leave ample room above the 450 ms pause. The result is not used here, since the
  // assertion on `shown` reports a wait that ran out.
  bridge::testing::process_events_until([&] { return scope_.read(core::incoming_remote_request_provider).has_value(); },
                                        3s);
  const auto shown = scope_.read(core::incoming_remote_request_provider);  // the next one, after 450 ms
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->id, "next");

  // Two answers at once: the grant posted first wins, and its grant is kept.
  replies_["/api/relay/requests/both/answer"] = {200, R"({"repeat":true})"};
  // Both answers are started before either is waited for, and the grant goes first. That order
  // decides which one wins.
  auto granting = relay->grant(request_named("both", later), 15);
  auto allowing = relay->answer_item(request_named("both", later));
  // The grant gets the same "repeat" reply as the allow and still succeeds, because it is the
  // answer the service noted first. "repeat" therefore means failure only for an answer that
  // differs from the first.
  EXPECT_TRUE(settled(std::move(granting)).has_value());
  auto lost = settled(std::move(allowing));
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().message, "RemoteAnsweredEarlier");
  EXPECT_EQ(lost.error().cause, core::ErrorCause::RemoteAnsweredEarlier);
  const auto grant = scope_.read(core::active_remote_grant_provider);
  ASSERT_TRUE(grant.has_value());
  EXPECT_EQ(grant->request_id, "both");
  EXPECT_EQ(grant->client, "Claude");
  // 15 minutes are 900000 ms. The 30 s of tolerance cover the time that passed between making the
  // grant and reading the clock here.
  EXPECT_NEAR(static_cast<double>(grant->expires_at_ms - base::system_clock().unix_ms()), 15 * 60'000.0, 30'000.0);
  // The core gets the duration in minutes, as it was passed to `grant`.
  EXPECT_EQ(std::get<1>(api_.script.relay_answer_grant.calls().at(0)), 15u);

  // "grant:0" is a one-time approval: no grant.
  scope_.set(core::active_remote_grant_provider, std::optional<core::RemoteGrant>{});
  // The grant from the step before was cleared first; otherwise the check below could not tell an
  // old grant from a new one. The answer itself still succeeds.
  ASSERT_TRUE(settled(relay->grant(request_named("once", later), 0)).has_value());
  EXPECT_EQ(scope_.read(core::active_remote_grant_provider), std::nullopt);

  // Revoking clears the grant given for that request only after the service took it.
  scope_.set(core::active_remote_grant_provider, std::optional(core::RemoteGrant{"both", "Claude", later}));
  ASSERT_TRUE(settled(relay->revoke("both")).has_value());
  EXPECT_EQ(scope_.read(core::active_remote_grant_provider), std::nullopt);
  // Shows that the revocation went to the relay and that the grant was not just dropped locally.
  EXPECT_EQ(server_.requests().back().path, "/api/relay/requests/both/revoke");
  // Put into the path, this id would give "/relay/requests/../devices/revoke", which resolves to
  // "/relay/devices/revoke", another endpoint. Such an id is refused instead of being sent.
  EXPECT_FALSE(settled(relay->revoke("../devices")).has_value());  // never a path of outside text
}

// A refused answer is settled by the relay's status alone: the body's words,
// in any language or none, change nothing.
TEST_F(Relay, ASettledAnswerCarriesItsCauseWhateverTheBodySays) {
  api_.script.relay_answer_deny.returns(std::string("sealed-deny"));
  auto relay = service_over(http_, *system_timers_, server_.origin());
  const auto later = base::system_clock().unix_ms() + 3'600'000;
  struct Case {
    std::string id;
    int status;
    std::string body;
    core::ErrorCause cause;
  };
  // The first five rows vary the body under 409 and 410, down to an empty one, and the cause stays
  // the same. The last two turn it round: the body names the codes while the status is 400 or 500,
  // so no cause is set.
  const std::vector<Case> cases = {
      {"s1", 409, R"({"detail":"already answered"})", core::ErrorCause::RemoteAnsweredElsewhere},
      {"s2", 409, R"({"detail":"请求已被其他设备处理"})", core::ErrorCause::RemoteAnsweredElsewhere},
      {"s3", 409, "", core::ErrorCause::RemoteAnsweredElsewhere},
      {"s4", 410, R"({"message":"expired"})", core::ErrorCause::RemoteExpired},
      {"s5", 410, "gone away", core::ErrorCause::RemoteExpired},
      {"s6", 400, R"({"detail":"409 410 conflict expired"})", core::ErrorCause::None},
      {"s7", 500, "410", core::ErrorCause::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each row has its own id, so an answer that stays in flight for one row cannot affect the
    // next.
    replies_["/api/relay/requests/" + c.id + "/answer"] = {c.status, c.body};
    auto refused = settled(relay->deny(request_named(c.id, later)));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().cause, c.cause) << refused.error().message;
  }
}

// Adds scripted phases to the relay fixture, so a wake can be driven poll by poll on virtual time.
class RelayWake : public Relay {
 protected:
  // Gives each request id a list of phases, and each status query for that id takes the next one.
  // {"sent", "granted"} answers sent, granted, granted and so on.
  void script_statuses(std::map<std::string, std::vector<std::string>> phases) {
    statuses_ = std::move(phases);
    api_.script.relay_desktop_status.answer([this](const std::string& id) {
      // An id that was not scripted gets an empty list here, and the query then answers with no
      // status.
      auto& queue = statuses_[id];
      std::optional<bridge::RelayDesktopStatusDto> status;
      if (!queue.empty()) {
        // "granted" alone comes with a second value, the "5" that the tests expect to find in the
        // published status.
        status = bridge::RelayDesktopStatusDto{
            queue.front(), queue.front() == "granted" ? std::optional<std::string>("5") : std::nullopt, std::nullopt};
        // The last phase stays in the list, so polling can go on for as long as a test wants
        // without running out of answers.
        if (queue.size() > 1) queue.erase(queue.begin());
      }
      return bridge::Future<std::optional<bridge::RelayDesktopStatusDto>>::ready(status);
    });
  }
  std::map<std::string, std::vector<std::string>> statuses_;
};

TEST_F(RelayWake, AWakePollsEvery400MsAndStopsAt610Seconds) {
  (void)settled(store_.write(core::relay_auth_key_entry(), SecretString("auth-key")));
  api_.script.relay_pending.returns(std::optional(bridge::RelayPendingDto{"w1", "github", std::nullopt, "Claude"}));
  api_.script.relay_desktop_start.returns();
  // "sent" is not a final phase, so nothing but the time limit can end this wake.
  script_statuses({{"w1", {"sent"}}});
  auto relay = service_over(http_, virtual_timers_, server_.origin());
  // Not settled yet: the polls come from advancing the virtual timers below, and waiting here
  // would not move them.
  auto wake = relay->handle_wake("w1");
  // One millisecond short of the interval: the first poll comes after a full 400 ms, not at the
  // start.
  virtual_timers_.advance(399ms);
  EXPECT_TRUE(api_.script.relay_desktop_status.calls().empty());
  virtual_timers_.advance(1ms);
  EXPECT_EQ(api_.script.relay_desktop_status.calls().size(), 1u);
  virtual_timers_.advance(610s);
  // The poll at 400 ms is the first and the one at 610000 ms the last: 610000 / 400 = 1525. The
  // clock now stands at 610.4 s, and the extra 400 ms add no further poll.
  EXPECT_EQ(api_.script.relay_desktop_status.calls().size(), 1525u);  // 610 s / 400 ms
  // Running into the limit ends the wake as a success, and the last published phase stays at Sent.
  ASSERT_TRUE(settled(std::move(wake)).has_value());
  EXPECT_EQ(scope_.read(core::remote_approval_status_provider),
            (core::RemoteApprovalStatus{core::RemoteApprovalPhase::Sent, std::nullopt}));
  const auto& start = api_.script.relay_desktop_start.calls().at(0);
  EXPECT_EQ(std::get<0>(start), server_.origin() + "/api");
  EXPECT_EQ(std::get<1>(start).view(), "bearer-token");
  EXPECT_EQ(std::get<2>(start).view(), "device-secret");
  EXPECT_EQ(std::get<3>(start).view(), "auth-key");
  EXPECT_EQ(std::get<4>(start), "w1");
}

TEST_F(RelayWake, OfTwoWakesOnlyTheLoneOneWritesFinalPhases) {
  (void)settled(store_.write(core::relay_auth_key_entry(), SecretString("auth-key")));
  // Answers with the id it was asked for, so the two wakes each get a request of their own.
  api_.script.relay_pending.answer([](const std::string& id) {
    return bridge::Future<std::optional<bridge::RelayPendingDto>>::ready(
        std::optional(bridge::RelayPendingDto{id, "github", std::nullopt, "Claude"}));
  });
  api_.script.relay_desktop_start.returns();
  script_statuses({{"old", {"denied"}}, {"new", {"sent", "granted"}}});
  auto relay = service_over(http_, virtual_timers_, server_.origin());
  auto old_wake = relay->handle_wake("old");
  auto new_wake = relay->handle_wake("new");
  virtual_timers_.advance(400ms);
  // Both wakes have polled once: "old" got "denied" and "new" got "sent". The final phase of "old"
  // is not published, because "new" was still running beside it.
  EXPECT_EQ(scope_.read(core::remote_approval_status_provider),
            (core::RemoteApprovalStatus{core::RemoteApprovalPhase::Sent, std::nullopt}));
  virtual_timers_.advance(400ms);
  // By now "old" has ended and "new" is alone, so its final phase is published, together with its
  // value.
  EXPECT_EQ(scope_.read(core::remote_approval_status_provider),
            (core::RemoteApprovalStatus{core::RemoteApprovalPhase::Granted, "5"}));
  EXPECT_TRUE(settled(std::move(old_wake)).has_value());
  EXPECT_TRUE(settled(std::move(new_wake)).has_value());

  // A wake without the stored authentication key fails alone, and says so.
  (void)settled(store_.remove(core::relay_auth_key_entry()));
  // The wake itself still succeeds; the failure is reported through the published status, which is
  // where it is checked.
  ASSERT_TRUE(settled(relay->handle_wake("new")).has_value());
  EXPECT_EQ(scope_.read(core::remote_approval_status_provider),
            (core::RemoteApprovalStatus{core::RemoteApprovalPhase::Failed, "relay_auth_key_missing",
                                        core::ErrorCause::RelayAuthKeyMissing}));
  // A wake for a request the core does not know does nothing.
  api_.script.relay_pending.returns(std::optional<bridge::RelayPendingDto>{});
  // Earlier wakes in this test have already started the core, so the count is compared with its
  // value before the call, not with zero.
  const auto starts = api_.script.relay_desktop_start.calls().size();
  ASSERT_TRUE(settled(relay->handle_wake("unknown")).has_value());
  EXPECT_EQ(api_.script.relay_desktop_start.calls().size(), starts);
}

TEST_F(Relay, TheHistoryRebuildsRequestsFromTheLog) {
  // The log records are filled by position. This one has the list of fields near its end; the one
  // below leaves it empty, which decides whether a summary is built.
  bridge::RelayLogDto mine{1700000000123,
                           "Claude",
                           false,
                           "unverified note",
                           "get",
                           "github",
                           "password",
                           std::nullopt,
                           "allowed",
                           true,
                           std::nullopt,
                           "phone",
                           std::vector<std::string>{"password", "username"},
                           std::nullopt};
  bridge::RelayLogDto sent{1700000000999, "cli",    true,  std::nullopt, "ref",        "op://x",     std::nullopt,
                           "detail",      "denied", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  api_.script.relay_desktop_history.returns(std::vector<bridge::RelayLogDto>{mine, sent});
  auto relay = service_over(http_, *system_timers_, server_.origin());
  const auto records = *settled(relay->history());
  ASSERT_EQ(records.size(), 2u);
  // The entry answered here gets "mine:" before its result, while the other one keeps the logged
  // word as it is.
  EXPECT_EQ(records[0].result, "mine:allowed");
  EXPECT_TRUE(records[0].answered_here);
  EXPECT_TRUE(records[0].delivered);
  // The entry's timestamp does two jobs in the rebuilt request: as text it is the id, and as a
  // number it fills the expiry. The requester key comes back empty.
  EXPECT_EQ(records[0].request,
            (core::RemoteApprovalRequest{"1700000000123", "Claude", false, "unverified note", "get", std::nullopt, 2,
                                         "github", "password", "", 1700000000123, std::nullopt}));
  EXPECT_EQ(records[0].summary, (core::RemoteApprovalSummary{"Claude", {"password", "username"}, ""}));
  EXPECT_EQ(records[1].result, "denied");
  EXPECT_FALSE(records[1].answered_here);
  EXPECT_EQ(records[1].request.id, "1700000000999");
  // Without a list of fields in the log there is no summary at all, rather than one with an empty
  // list.
  EXPECT_EQ(records[1].summary, std::nullopt);
}

}  // namespace relay_service_test
}  // namespace apps::orbalen::services
