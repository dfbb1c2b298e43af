// The phone route over the relay registry: nothing goes to the phone
// without a remote AI grant and a relay connection; with both, a request is
// handed over once, marked as decided on the phone, and withdrawn again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "safecore/ai_open_request/relay_route.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/access.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/session_test_support.hpp"

namespace ai_relay_route_test {

using namespace safecore::ai_open_request;

OpenPayload two_needs() {
  const base::Uuid id = *base::parse_uuid("0190a6b2-0000-7000-8000-000000000001");
  OpenPayload open;
  open.needs.push_back({"Orders DB", {{"Orders", "database", "app@10.0.0.9", id}}, "restore"});
  open.needs.push_back({"ci.example", {}, std::nullopt});
  open.link_to = AiLinkTarget{"shop", "dev", "shop / dev", std::nullopt};
  return open;
}

TEST(AiRelayRoute, RelayTextNamesTheNeedsAndTheirCandidates) {
  AiRequestRecord record;
  record.payload = two_needs();
  const RelayText text = relay_text(record);
  EXPECT_EQ(text.kind, "ai_open");
  EXPECT_EQ(text.selector, "Orders DB、ci.example");
  EXPECT_EQ(text.detail,
            R"({"needs":[{"query":"Orders DB","reason":"restore","candidates":[{"item_id":)"
            R"("0190a6b2-0000-7000-8000-000000000001","title":"Orders","kind":"database","subtitle":"app@10.0.0.9"}]},)"
            R"({"query":"ci.example","reason":null,"candidates":[]}],"link_to":"shop / dev"})");

  DuplicatePayload duplicate;
  duplicate.new_title = "Orders copy";
  duplicate.same = {"title"};
  record.payload = duplicate;
  record.expires = false;
  const auto detail = nlohmann::json::parse(relay_text(record).detail);
  EXPECT_EQ(relay_text(record).kind, "ai_dup");
  EXPECT_EQ(detail["op"], "vault_create");
  EXPECT_EQ(detail["stashed"], true);
  EXPECT_TRUE(detail["project"].is_null());
}

class AiRelayRouteFlow : public ::testing::Test {
 protected:
  safecore::test::FakeClock clock;
  safecore::session::CoreState state{clock};
  safecore::relay::RelayRegistry relay{clock};
  AiRequestRegistry registry{clock};
  RelayPhoneRoute route{state.gate(), relay};

  std::uint64_t admitted() {
    const std::uint64_t id = registry.admit_open_request(1, "agent", true, std::nullopt, two_needs()).id;
    registry.release(id);
    return id;
  }

  void start_grant() {
    safecore::session::AiAccessGrant grant;
    grant.grant_client = "agent";
    grant.grant_id = "g1";
    grant.expire_after(clock, std::chrono::seconds(600));
    ASSERT_TRUE(state.gate().exchange_ai_grant(grant));
    ASSERT_TRUE(relay.set_grant_run(safecore::relay::RelayConnection{"https://relay.test", {}, {}, {}, "g1"}));
  }
};

TEST_F(AiRelayRouteFlow, WithoutAGrantTheRequestStaysOnTheDesktop) {
  const std::uint64_t id = admitted();
  EXPECT_FALSE(route_to_phone(registry, &route, id, "host"));
  EXPECT_FALSE(route_to_phone(registry, nullptr, id, "host"));
  EXPECT_EQ(registry.find_by_id(id)->channel, "desktop");
}

TEST_F(AiRelayRouteFlow, WithAGrantTheRequestIsHandedOverOnce) {
  start_grant();
  const std::uint64_t id = admitted();
  ASSERT_TRUE(route_to_phone(registry, &route, id, "host"));
  const AiRequestRecord record = *registry.find_by_id(id);
  EXPECT_EQ(record.channel, "phone");
  EXPECT_TRUE(record.claimed);
  ASSERT_TRUE(record.relay_id);
  EXPECT_TRUE(relay.is_pending(*record.relay_id).value());
  EXPECT_FALSE(registry.claim_next_for_ui());  // the desktop is not asked as well
  EXPECT_TRUE(route_to_phone(registry, &route, id, "host"));
  EXPECT_EQ(registry.find_by_id(id)->relay_id, record.relay_id);

  registry.return_to_desktop(*record.relay_id);
  EXPECT_EQ(registry.claim_next_for_ui()->id, id);
  route.withdraw(*record.relay_id);
  EXPECT_FALSE(relay.is_pending(*record.relay_id).value());
}

}  // namespace ai_relay_route_test
