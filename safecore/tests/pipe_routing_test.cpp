// AI requests that cannot run now, over the real socket: the AI inbox while
// locked, the relay for reads, and remote grants that cover one request.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "safecore/native_socket/routing.hpp"
#include "safecore/socket_requests/request_type.hpp"
#include "safecore/tests/pipe_dispatch_support.hpp"

namespace pipe_routing_test {

using nlohmann::json;
namespace native = safecore::native_socket;
namespace socket_requests = safecore::socket_requests;

// Takes the raw reply text and parses it; text that isn't JSON throws and ends the test. "(ok)"
// stands for a reply without an error.
std::string error_of(const std::string& reply) { return json::parse(reply).value("error", std::string("(ok)")); }

// The tests set the lock state and the grant, send a request, then look at both the reply and what
// inbox_, relay_ and operations_ recorded. The reply tells what the caller hears, the records tell
// where the request really went.
class PipeRouting : public safecore::test::DispatchFixture {
 protected:
  // The default client is the name ask_as_ai sends unless told otherwise, so the grant applies to
  // those requests. The id "grant-1" turns up again in the relay's list of ended grants.
  void grant(std::vector<safecore::session::ApprovedRequest> scope, std::string client = "agent") {
    safecore::session::AiAccessGrant g;
    g.grant_client = std::move(client);
    g.grant_id = "grant-1";
    g.approved_requests = std::move(scope);
    // The expiry is measured on the fixture's clock, so a grant doesn't run out during these
    // tests.
    g.expire_after(clock_, std::chrono::minutes(10));
    ASSERT_TRUE(gate_.exchange_ai_grant(g));
  }
};

TEST_F(PipeRouting, LockedAiWritesAreQueuedAndOthersMeetTheLock) {
  set_unlocked(false);
  // The same write is sent by two callers: the AI's is kept for later, the terminal's is turned
  // away at once.
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_create","title":"t"})")), "queued:entry1");
  EXPECT_EQ(error_of(ask(R"({"type":"cli_create","title":"t"})")), "vault_locked");
  // Neither request may reach the operations while the vault is locked.
  EXPECT_TRUE(operations_.calls().empty());
  ASSERT_EQ(inbox_.stored().size(), 1u);
  EXPECT_EQ(json::parse(inbox_.stored()[0])["type"], "cli_create");
}

TEST_F(PipeRouting, TheInboxStoresNoPeerTheClientSent) {
  set_unlocked(false);
  ask_as_ai(R"({"type":"project_set_var","name":"p","key":"K","_peer":"claude"})");
  ASSERT_EQ(inbox_.stored().size(), 1u);
  // "_peer" came from the client's own text. If it were stored, the queued write would carry an
  // identity that the client merely claimed.
  EXPECT_FALSE(json::parse(inbox_.stored()[0]).contains("_peer"));
}

TEST_F(PipeRouting, TheInboxHoldsTwoHundredWrites) {
  set_unlocked(false);
  // The preloaded entries count towards the limit but don't appear in stored(). With 199 waiting,
  // the first write is number 200 and fits; the second would be number 201 and is refused.
  inbox_.preloaded = 199;
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_create","title":"t"})")), "queued:entry1");
  EXPECT_EQ(error_of(ask_as_ai(R"({"lang":"en","type":"cli_create","title":"t"})")),
            "inbox_full: too many writes are queued while Orbalen is locked; ask the user to unlock Orbalen");
  // Only the accepted write was added; the refused one left nothing behind.
  EXPECT_EQ(inbox_.stored().size(), 1u);
}

TEST_F(PipeRouting, LockedAiReadsGoToTheRelayOnce) {
  set_unlocked(false);
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_list"})")), "remote_pending:relay1");
  // An identical read returns the first wake id with ":again", and the relay still holds a single
  // request, so the user isn't asked twice.
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_list"})")), "remote_pending:relay1:again");
  const auto requests = relay_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, "list");
  EXPECT_EQ(requests[0].client, "agent");
  // A poll must get through while the vault is locked, since that is exactly when a caller is
  // waiting for the phone. Had it been treated like the reads, it would be parked itself.
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_remote_poll","wake_id":"relay1"})")), "remote_expired")
      << "polling is never refused";
}

// In a build without the relay service nobody could approve a parked
// read: the caller hears that the vault is locked, and nothing is parked.
TEST_F(PipeRouting, WithoutARelayALockedAiReadIsAnsweredLocked) {
  set_unlocked(false);
  // Stands for a build without the relay, while everything else stays as in the tests above.
  relay_.reachable = false;
  // A list, a single item and a batch of references: none of them may answer with remote_pending,
  // because the caller would then poll for a decision that can't come.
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
  // The vault is unlocked, but under a grant the AI client reaches only what the grant names. The
  // selector "other" doesn't match "S", so the read goes to the relay and the grant remains.
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_get","selector":"other"})")), "remote_pending:relay1");
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_get","selector":"S"})")), "(ok)");
  // One entry, made of grant id and reason: the covered read ended the grant, the uncovered one
  // before it didn't.
  EXPECT_EQ(relay_.ended(), (std::vector<std::string>{"grant-1:once"}));
}

TEST_F(PipeRouting, UnderAGrantStatusReportsLockedAndUncoveredCliRequestsAreRefused) {
  set_unlocked(true);
  grant({{"get", "S", std::nullopt, std::nullopt}});
  // To the client holding the grant the vault looks locked, which agrees with how its other
  // requests are treated.
  EXPECT_EQ(json::parse(ask_as_ai(R"({"type":"get_status"})"))["data"]["unlocked"], false);
  EXPECT_EQ(json::parse(ask(R"({"type":"get_status"})"))["data"]["unlocked"], true)
      << "a grant for an AI client changes nothing for a terminal";
  // An update is neither queued nor sent to the phone, so a caller whose grant doesn't cover it
  // hears that the vault is locked.
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"cli_update","selector":"S","field":"f","value":"v"})")), "vault_locked");
  // Status also answers an AI client that the grant doesn't name.
  EXPECT_EQ(error_of(ask_as_ai(R"({"type":"get_status"})", "someone-else")), "(ok)");
}

// Every request type, sent by an AI under a remote grant that covers none
// of them: the type's row decides where it goes, and a type added without
// a row here fails the name check.
TEST_F(PipeRouting, EachRequestTypeIsRoutedByItsRowUnderAnUncoveringGrant) {
  // The four places a request can end up, as read from the reply: carried out, queued, parked for
  // the phone, or refused because of the lock.
  enum class Route { runs, inbox, relay, locked };
  struct Case {
    std::string_view type;
    std::string_view request;
    Route route;
  };
  // Rows must follow the order of the request type enum, because the loop uses the row number as
  // the enum value. Note the neighbours that differ: cli_resolve_ref goes to the relay while
  // cli_resolve_refs meets the lock, and project_set_var is queued while project_remove_var is
  // not.
  const Case cases[] = {
      {"get_status", R"({"type":"get_status"})", Route::runs},
      {"get_candidates", R"({"type":"get_candidates","host":"example.com"})", Route::runs},
      {"popup_list", R"({"type":"popup_list","query":"mail"})", Route::runs},
      {"popup_item", R"({"type":"popup_item","item_id":"I"})", Route::runs},
      {"popup_reveal", R"({"type":"popup_reveal","field":"password","item_id":"I"})", Route::runs},
      {"popup_copy", R"({"type":"popup_copy","item_id":"I","field":"username"})", Route::runs},
      {"popup_lock", R"({"type":"popup_lock"})", Route::runs},
      {"popup_unlock", R"({"type":"popup_unlock"})", Route::runs},
      {"popup_open_item", R"({"type":"popup_open_item","item_id":"I"})", Route::runs},
      {"fetch_credentials", R"({"type":"fetch_credentials","item_id":"I","origin":"https://example.com"})",
       Route::runs},
      {"cli_list", R"({"type":"cli_list"})", Route::relay},
      {"cli_get", R"({"type":"cli_get","selector":"GitHub"})", Route::relay},
      {"cli_remote_poll", R"({"type":"cli_remote_poll","wake_id":"w-1"})", Route::runs},
      {"cli_search", R"({"type":"cli_search","query":"mail"})", Route::relay},
      {"ai_fill_login", R"({"type":"ai_fill_login","selector":"GitHub","url":"github.com"})", Route::relay},
      {"ai_fill_app", R"({"type":"ai_fill_app","selector":"GitHub","field":"totp","platform":"android"})",
       Route::relay},
      {"cli_resolve_ref", R"({"type":"cli_resolve_ref","reference":"op://GitHub/password"})", Route::relay},
      {"cli_generate", R"({"type":"cli_generate","length":20})", Route::runs},
      {"agent_list_ssh_keys", R"({"type":"agent_list_ssh_keys"})", Route::runs},
      {"webauthn_create",
       R"({"type":"webauthn_create","origin":"https://example.com","rp_id":"example.com","user_handle_b64":"dXNlcg"})",
       Route::runs},
      {"webauthn_get",
       R"({"type":"webauthn_get","rp_id":"example.com","client_data_json_b64":"e30","allow_credential_ids_b64":[]})",
       Route::runs},
      {"save_credential",
       R"({"type":"save_credential","host":"example.com","title":"E","password":"p","url":"https://example.com"})",
       Route::runs},
      {"update_credential",
       R"({"type":"update_credential","item_id":"I","origin":"https://example.com","password":"p"})", Route::runs},
      {"get_totp_code", R"({"type":"get_totp_code","item_id":"I","origin":"https://example.com"})", Route::runs},
      {"cli_create", R"({"type":"cli_create","title":"Mail"})", Route::inbox},
      {"cli_update", R"({"type":"cli_update","selector":"Mail","field":"f","value":"v"})", Route::locked},
      {"cli_delete", R"({"type":"cli_delete","selector":"Mail"})", Route::locked},
      {"project_list", R"({"type":"project_list"})", Route::relay},
      {"project_get", R"({"type":"project_get","name":"shop","stage":"dev"})", Route::relay},
      {"project_set_var", R"({"type":"project_set_var","name":"shop","key":"K","literal":"v"})", Route::inbox},
      {"project_remove_var", R"({"type":"project_remove_var","name":"shop","key":"K"})", Route::locked},
      {"project_set_env", R"({"type":"project_set_env","name":"shop","stage":"staging"})", Route::inbox},
      {"project_link", R"({"type":"project_link","name":"shop","stage":"dev","item":"Box","label":"box"})",
       Route::inbox},
      {"project_unlink", R"({"type":"project_unlink","name":"shop","stage":"dev","item":"Box"})", Route::locked},
      {"project_capture",
       R"({"type":"project_capture","name":"shop","stage":"dev","title":"DB","body_json":"{}","label":"db"})",
       Route::inbox},
      {"project_grant", R"({"type":"project_grant","name":"shop","stage":"dev"})", Route::locked},
      {"ai_request_access", R"({"type":"ai_request_access","needs":[{"name":"Stripe"}]})", Route::relay},
      {"report_active_tab", R"({"type":"report_active_tab","origin":"https://example.com"})", Route::runs},
      {"enqueue_pending_fill", R"({"type":"enqueue_pending_fill","item_id":"I","url":"example.com"})", Route::runs},
      {"get_pending_fill", R"({"type":"get_pending_fill","host":"example.com"})", Route::runs},
      {"open_quick_access", R"({"type":"open_quick_access","origin":"https://example.com"})", Route::runs},
      {"cli_resolve_refs", R"({"type":"cli_resolve_refs","references":["op://GitHub/password"]})", Route::locked},
  };
  // Checked before the loop, which indexes both lists with the same number: a new type without a
  // row stops the test here.
  ASSERT_EQ(std::size(cases), safecore::socket_requests::request_type_names.size());
  set_unlocked(true);
  // No row uses the selector "covered-only", so no request spends the grant and it stays in force
  // through the whole loop.
  grant({{"get", "covered-only", std::nullopt, std::nullopt}});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.type));
    // An ASSERT, because one misplaced row shifts the index and would make every result after it
    // meaningless.
    ASSERT_EQ(c.type, safecore::socket_requests::request_type_names[i]) << "one case per type, in the enum's order";
    const std::string error = error_of(ask_as_ai(c.request));
    // A malformed request would otherwise fall through to "runs" below and could pass without its
    // routing having been tested.
    EXPECT_FALSE(error.starts_with("invalid_request")) << "the case must be a well-formed request: " << error;
    // "runs" is what remains: a success, or an error that came from carrying the request out. Only
    // the three replies tested first show that the request was held back.
    const Route route = error.starts_with("queued:")           ? Route::inbox
                        : error.starts_with("remote_pending:") ? Route::relay
                        : error == "vault_locked"              ? Route::locked
                                                               : Route::runs;
    EXPECT_EQ(route, c.route) << error;
    // The cast is valid because the name check above has tied this index to the type.
    const safecore::socket_requests::RequestTypeTraits traits =
        safecore::socket_requests::traits_of(static_cast<safecore::socket_requests::RequestType>(i));
    EXPECT_EQ(traits.goes_to_inbox, c.route == Route::inbox);
    // The traits must agree with the observed route: all three held-back routes wait for the
    // unlock, and only the inbox route has the inbox flag. Relay and locked look the same in these
    // two flags; the reply alone tells them apart.
    EXPECT_EQ(traits.waits_for_unlock, c.route == Route::relay || c.route == Route::inbox || c.route == Route::locked);
  }
}

TEST(PipeAccessDescription, NamesWhatEachRequestReads) {
  struct Case {
    safecore::socket_requests::NativeRequest request;
    std::optional<native::AccessDescription> expected;
  };
  // A CliGet that names a field is described as "ref", with the field after the selector.
  // AiFillApp puts the platform last, and ProjectGet with its first flag set adds "values".
  // CliCreate reads nothing and so has no description.
  const Case cases[] = {
      {socket_requests::CliList{}, native::AccessDescription{"list", "", {}, {}}},
      {socket_requests::CliGet{"s", "password", true}, native::AccessDescription{"ref", "s", "password", {}}},
      {socket_requests::AiFillApp{"s", "f", std::nullopt, "android"},
       native::AccessDescription{"fill", "s", "f", "android"}},
      {socket_requests::ProjectGet{"p", "dev", true, std::nullopt, false},
       native::AccessDescription{"project", "p", "dev", "values"}},
      {socket_requests::CliCreate{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(native::describe_access(c.request), c.expected);
  socket_requests::AiRequestAccess access;
  // The first need has a name and a padded reason, the second has only its second member and no
  // reason, so both ways of naming a need are covered.
  access.needs = {socket_requests::AccessNeedIn{"db", std::nullopt, std::nullopt, std::nullopt, " why "},
                  socket_requests::AccessNeedIn{std::nullopt, "a.example", std::nullopt, std::nullopt, std::nullopt}};
  access.link_to = socket_requests::LinkToIn{"proj", "dev", std::nullopt};
  const auto described = native::describe_access(access);
  ASSERT_TRUE(described);
  // The selector joins the needs in their given order, taking whichever member each one has.
  EXPECT_EQ(described->selector, "db、a.example");
  // The detail is compared as exact text, so member order counts. " why " is trimmed to "why", a
  // missing reason is written as null instead of being dropped, and the link target is joined as
  // "proj / dev".
  EXPECT_EQ(described->detail,
            R"({"link_to":"proj / dev","needs":[{"query":"db","reason":"why"},{"query":"a.example","reason":null}]})");
}

}  // namespace pipe_routing_test
