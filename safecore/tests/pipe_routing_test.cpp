// AI requests that cannot run now, over the real socket: the AI inbox while
// locked, the relay for reads, and remote grants that cover one request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "safecore/native_socket/routing.hpp"
#include "safecore/tests/pipe_dispatch_support.hpp"

namespace pipe_routing_test {

using nlohmann::json;
namespace native = safecore::native_socket;

std::string error_of(const std::string& reply) { return json::parse(reply).value("error", std::string("(ok)")); }

class PipeRouting : public safecore::test::DispatchFixture {
 protected:
  void grant(std::vector<safecore::session::ApprovedRequest> scope, std::string client = "agent") {
    safecore::session::AiAccessGrant g;
    g.grant_client = std::move(client);
    g.grant_id = "grant-1";
    g.approved_requests = std::move(scope);
    g.expire_after(clock_, std::chrono::minutes(10));
    ASSERT_TRUE(gate_.exchange_ai_grant(g));
  }
};

TEST_F(PipeRouting, LockedAiWritesAreQueuedAndOthersMeetTheLock) {
  set_unlocked(false);
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_create","title":"t"})")), "queued:entry1");
  EXPECT_EQ(error_of(ask(R"({"type":"cli_create","title":"t"})")), "vault_locked");
  EXPECT_TRUE(operations_.calls().empty());
  ASSERT_EQ(inbox_.stored().size(), 1u);
  EXPECT_EQ(json::parse(inbox_.stored()[0])["type"], "cli_create");
}

TEST_F(PipeRouting, TheInboxStoresNoPeerTheClientSent) {
  set_unlocked(false);
  ask_as_ai(R"({"type":"project_set_var","name":"p","key":"K","_peer":"claude"})");
  ASSERT_EQ(inbox_.stored().size(), 1u);
  EXPECT_FALSE(json::parse(inbox_.stored()[0]).contains("_peer"));
}

TEST_F(PipeRouting, TheInboxHoldsTwoHundredWrites) {
  set_unlocked(false);
  inbox_.preloaded = 199;
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_create","title":"t"})")), "queued:entry1");
  EXPECT_EQ(error_of(ask_as_ai(R"({"lang":"en","type":"cli_create","title":"t"})")),
            "inbox_full: too many writes are queued while Orbalen is locked; ask the user to unlock Orbalen");
  EXPECT_EQ(inbox_.stored().size(), 1u);
}

TEST_F(PipeRouting, LockedAiReadsGoToTheRelayOnce) {
  set_unlocked(false);
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_list"})")), "remote_pending:relay1");
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_list"})")), "remote_pending:relay1:again");
  const auto requests = relay_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, "list");
  EXPECT_EQ(requests[0].client, "agent");
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_remote_poll","wake_id":"relay1"})")), "remote_expired")
      << "polling is never refused";
}

// In a build without the relay service nobody could approve a parked
// read: the caller hears that the vault is locked, and nothing is parked.
TEST_F(PipeRouting, WithoutARelayALockedAiReadIsAnsweredLocked) {
  set_unlocked(false);
  relay_.reachable = false;
  for (const char* request : {R"({"type":"cli_list"})", R"({"type":"cli_get","selector":"GitHub"})",
                              R"({"type":"cli_resolve_refs","references":["op://a/b"]})"})
    EXPECT_EQ(error_of(ask_as_ai(request)), "vault_locked") << request;
  EXPECT_TRUE(relay_.requests().empty());
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_create","title":"t"})")), "queued:entry1")
      << "writes still wait in the inbox";
}

TEST_F(PipeRouting, ACoveredRequestRunsOnceAndEndsTheGrant) {
  set_unlocked(true);
  grant({{"get", "S", std::nullopt, std::nullopt}});
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_get","selector":"other"})")), "remote_pending:relay1");
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_get","selector":"S"})")), "(ok)");
  EXPECT_EQ(relay_.ended(), (std::vector<std::string>{"grant-1:once"}));
}

TEST_F(PipeRouting, UnderAGrantStatusReportsLockedAndUncoveredCliRequestsAreRefused) {
  set_unlocked(true);
  grant({{"get", "S", std::nullopt, std::nullopt}});
  EXPECT_EQ(json::parse(ask_as_ai(R"({"type":"get_status"})"))["data"]["unlocked"], false);
  EXPECT_EQ(json::parse(ask(R"({"type":"get_status"})"))["data"]["unlocked"], true)
      << "a grant for an AI client changes nothing for a terminal";
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_update","selector":"S","field":"f","value":"v"})")), "vault_locked");
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"get_status"})", "someone-else")), "(ok)");
}

TEST(PipeAccessDescription, NamesWhatEachRequestReads) {
  struct Case {
    native::NativeRequest request;
    std::optional<native::AccessDescription> expected;
  };
  const Case cases[] = {
      {native::CliList{}, native::AccessDescription{"list", "", {}, {}}},
      {native::CliGet{"s", "password", true}, native::AccessDescription{"ref", "s", "password", {}}},
      {native::AiFillApp{"s", "f", std::nullopt, "android"}, native::AccessDescription{"fill", "s", "f", "android"}},
      {native::ProjectGet{"p", "dev", true, std::nullopt, false},
       native::AccessDescription{"project", "p", "dev", "values"}},
      {native::CliCreate{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(native::describe_access(c.request), c.expected);
  native::AiRequestAccess access;
  access.needs = {native::AccessNeedIn{"db", std::nullopt, std::nullopt, std::nullopt, " why "},
                  native::AccessNeedIn{std::nullopt, "a.example", std::nullopt, std::nullopt, std::nullopt}};
  access.link_to = native::LinkToIn{"proj", "dev", std::nullopt};
  const auto described = native::describe_access(access);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->selector, "db、a.example");
  EXPECT_EQ(described->detail,
            R"({"link_to":"proj / dev","needs":[{"query":"db","reason":"why"},{"query":"a.example","reason":null}]})");
}

}  // namespace pipe_routing_test
