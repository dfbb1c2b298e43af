// The relay registry on a clock the test moves: reuse of pending requests
// and of undelivered answers, the lifetimes of both, and timed grants that
// answer the same client's waiting item requests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/time.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"

namespace relay_registry_test {

namespace relay = safecore::relay;
using namespace std::chrono_literals;

relay::RelayRequestSpec get_spec(std::string client = "agent", std::string selector = "GitHub") {
  relay::RelayRequestSpec spec;
  spec.kind = "get";
  spec.selector = std::move(selector);
  spec.client = std::move(client);
  spec.field = "password";
  return spec;
}

relay::RelayOutcome answered(std::string_view content) {
  return relay::RelayOutcome{relay::RelayOutcome::Answered{base::SecretString(content)}};
}
const relay::RelayOutcome denied{relay::RelayOutcome::Denied{}};
const relay::RelayOutcome granted{relay::RelayOutcome::Granted{}};

class RelayRegistry : public ::testing::Test {
 protected:
  std::string open(const relay::RelayRequestSpec& spec, bool expect_new) {
    auto opened = registry.open_or_reuse(spec);
    EXPECT_TRUE(opened.has_value());
    if (!opened) return {};
    EXPECT_EQ(opened->is_new, expect_new) << spec.selector;
    return opened->id;
  }
  bool pending(const std::string& id) { return registry.is_pending(id).value(); }
  std::optional<relay::RelayOutcome> answer(const std::string& id) { return registry.answer_for_request(id).value(); }

  base::testing::TestClock clock;
  relay::RelayRegistry registry{clock};
};

TEST_F(RelayRegistry, IdsAreVersion7UuidsInHex) {
  const std::string id = open(get_spec(), true);
  ASSERT_EQ(id.size(), 32U);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id[12], '7');
  auto copy = registry.get_pending(id).value();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->client, "agent");
  EXPECT_EQ(copy->created, clock.boot_now());
}

TEST_F(RelayRegistry, SameRequestIsReusedWhilePending) {
  auto spec = get_spec();
  spec.project = "one";
  spec.host = "laptop";
  const std::string first = open(spec, true);
  auto other_place = get_spec();
  other_place.project = "two";
  EXPECT_EQ(open(other_place, false), first) << "project and host do not count";

  struct Change {
    std::string name;
    void (*apply)(relay::RelayRequestSpec&);
  };
  for (const Change& change : std::vector<Change>{
           {"kind", [](relay::RelayRequestSpec& s) { s.kind = "ai_open"; }},
           {"selector", [](relay::RelayRequestSpec& s) { s.selector = "AWS"; }},
           {"client", [](relay::RelayRequestSpec& s) { s.client = "other"; }},
           {"verified", [](relay::RelayRequestSpec& s) { s.verified = true; }},
           {"field", [](relay::RelayRequestSpec& s) { s.field.reset(); }},
           {"detail", [](relay::RelayRequestSpec& s) { s.detail = "why"; }},
       }) {
    auto changed = get_spec();
    change.apply(changed);
    EXPECT_NE(open(changed, true), first) << change.name;
  }
}

TEST_F(RelayRegistry, PendingRequestsLapseAt600Seconds) {
  const std::string id = open(get_spec(), true);
  clock.advance_boot(599s);
  EXPECT_TRUE(pending(id));
  clock.advance_boot(1s);
  EXPECT_FALSE(pending(id));
  EXPECT_FALSE(registry.get_pending(id).value().has_value());
  EXPECT_NE(open(get_spec(), true), id);
}

TEST_F(RelayRegistry, DenialIsReusedUntilDelivered) {
  const std::string id = open(get_spec(), true);
  ASSERT_TRUE(registry.record_answer(id, denied));
  EXPECT_FALSE(pending(id));
  EXPECT_EQ(open(get_spec(), false), id) << "the caller collects the denial";
  EXPECT_EQ(answer(id), denied);
  EXPECT_NE(open(get_spec(), true), id) << "a delivered denial is not reused";
}

TEST_F(RelayRegistry, GrantedAndFailedAreNeverReused) {
  for (const relay::RelayOutcome& outcome : {granted, relay::RelayOutcome{relay::RelayOutcome::Failed{"expired"}}}) {
    auto spec = get_spec();
    spec.selector = std::to_string(outcome.value.index());
    const std::string id = open(spec, true);
    ASSERT_TRUE(registry.record_answer(id, outcome));
    EXPECT_NE(open(spec, true), id);
  }
}

TEST_F(RelayRegistry, AnswerWithoutPendingRequestIsStoredButNeverReused) {
  ASSERT_TRUE(registry.record_answer("gone", answered("{}")));
  EXPECT_EQ(answer("gone"), answered("{}"));
  const std::string id = open(get_spec(), true);
  ASSERT_TRUE(registry.record_answer(id, answered("late")));
  ASSERT_TRUE(registry.record_answer(id, answered("replaced")));
  EXPECT_EQ(answer(id), answered("replaced"));
}

TEST_F(RelayRegistry, AnswersKept60SecondsAfterFirstReadAnd600AtMost) {
  const std::string read_early = open(get_spec("a"), true);
  const std::string never_read = open(get_spec("b"), true);
  ASSERT_TRUE(registry.record_answer(read_early, answered("item")));
  ASSERT_TRUE(registry.record_answer(never_read, answered("item")));
  clock.advance_boot(10s);
  EXPECT_EQ(answer(read_early), answered("item"));
  clock.advance_boot(59s);
  EXPECT_EQ(answer(read_early), answered("item")) << "the same outcome on every call";
  clock.advance_boot(1s);
  EXPECT_FALSE(answer(read_early).has_value());

  clock.advance_boot(529s);  // 599 s after recording
  EXPECT_EQ(answer(never_read), answered("item"));
  clock.advance_boot(1s);
  EXPECT_FALSE(answer(never_read).has_value());
}

TEST_F(RelayRegistry, GrantAnswersOnlyTheSameClientsItemRequests) {
  auto access = get_spec("X", "anything");
  access.kind = "request_access";
  const std::string grant_request = open(access, true);
  const std::string x_get = open(get_spec("X", "GitHub"), true);
  auto x_search = get_spec("X", "q");
  x_search.kind = "search";
  const std::string x_other = open(x_search, true);
  auto x_open = get_spec("X", "pick");
  x_open.kind = "ai_open";
  const std::string x_ai = open(x_open, true);
  auto x_verified = get_spec("X", "GitHub");
  x_verified.verified = true;
  const std::string x_checked = open(x_verified, true);
  const std::string y_get = open(get_spec("Y", "GitHub"), true);

  const auto granted_request = registry.get_pending(grant_request).value();
  ASSERT_TRUE(granted_request.has_value());
  ASSERT_TRUE(registry.grant_similar_pending(*granted_request));
  EXPECT_EQ(answer(x_get), granted);
  EXPECT_EQ(answer(x_other), granted);
  for (const std::string& still : {grant_request, x_ai, x_checked, y_get}) {
    EXPECT_TRUE(pending(still)) << still;
    EXPECT_FALSE(answer(still).has_value()) << still;
  }
}

TEST_F(RelayRegistry, DesktopStatesEndedGrantsAndTheGrantRun) {
  EXPECT_FALSE(registry.desktop_state("r").value().has_value());
  EXPECT_TRUE(registry.start_desktop_state("r").value());
  EXPECT_EQ(registry.desktop_state("r").value()->text(), "starting");
  const relay::DesktopRelayState sent{relay::DesktopRelayState::Kind::not_delivered, "token expired"};
  ASSERT_TRUE(registry.set_desktop_state("r", sent));
  EXPECT_FALSE(registry.start_desktop_state("r").value()) << "a running thread's state stays";
  EXPECT_EQ(registry.desktop_state("r").value(), sent);
  EXPECT_EQ(sent.text(), "not_delivered");
  ASSERT_TRUE(registry.clear_desktop_state("r"));
  EXPECT_FALSE(registry.desktop_state("r").value().has_value());

  safecore::session::AiAccessGrant grant;
  grant.grant_id = "g1";
  grant.grant_client = "agent";
  ASSERT_TRUE(registry.note_grant_ended(grant, "locked_here"));
  EXPECT_EQ(registry.take_ended_grant("g1").value(), (relay::EndedGrant{grant, "locked_here"}));
  EXPECT_FALSE(registry.take_ended_grant("g1").value().has_value());

  EXPECT_FALSE(registry.grant_run().value().has_value());
  relay::RelayConnection connection{"https://relay.example", "token", "secret", "auth", "g1"};
  ASSERT_TRUE(registry.set_grant_run(connection));
  EXPECT_EQ(registry.grant_run().value(), connection);
  ASSERT_TRUE(registry.set_grant_run(std::nullopt));
  EXPECT_FALSE(registry.grant_run().value().has_value());
}

TEST_F(RelayRegistry, EndingAGrantByIdLocksAndRecordsItOnlyForThatGrant) {
  safecore::session::CoreState state(clock);
  safecore::session::AiAccessGrant grant;
  grant.grant_id = "g1";
  grant.grant_client = "agent";
  grant.single_request = true;
  ASSERT_TRUE(state.gate().exchange_ai_grant(grant));

  ASSERT_TRUE(registry.end_grant_by_id(state, "other", "once"));
  EXPECT_TRUE(state.gate().grant_in_force().value());
  EXPECT_FALSE(registry.take_ended_grant("other").value().has_value());

  ASSERT_TRUE(registry.end_grant_by_id(state, "g1", "once"));
  EXPECT_FALSE(state.gate().grant_in_force().value());
  EXPECT_EQ(registry.take_ended_grant("g1").value(), (relay::EndedGrant{grant, "once"}));
}

}  // namespace relay_registry_test
