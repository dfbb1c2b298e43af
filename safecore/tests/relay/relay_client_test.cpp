// The relay service client against a loopback HTTPS stand-in trusted
// through its own test certificate authority, and the lenient readers of
// the service's responses.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "safecore/relay/client.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/relay/support/relay_stand_in.hpp"

namespace relay_client_test {

namespace relay = safecore::relay;
using base::json::Value;
using relay_stand_in::CannedReply;
using namespace std::chrono_literals;

// Only for literals known to be valid JSON, since the parse result is dereferenced unchecked.
Value parsed(std::string_view text) { return *base::json::parse_value(text); }

class RelayClient : public ::testing::Test {
 protected:
  // The base URL must be one that make() accepts, because the client is moved out of the result.
  relay::RelayClient client(std::string base_url) {
    auto made = relay::RelayClient::make({.base_url = std::move(base_url),
                                          .bearer_token = base::SecretString("token-123"),
                                          .ca_file = stand_in.ca_file()});
    EXPECT_TRUE(made.has_value()) << made.error().text;
    return std::move(*made);
  }
  // The /api prefix lets tests see that a path in the base URL is kept in front of the client's
  // own /relay paths.
  relay::RelayClient client() { return client(stand_in.origin() + "/api"); }
  // Requests in the order they arrived, with the query added back so a test can compare the whole
  // target.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& seen : stand_in.requests())
      out.push_back(seen.path + (seen.query.empty() ? "" : "?" + seen.query));
    return out;
  }

  // One certificate authority for the suite: making one costs more than a case.
  static void SetUpTestSuite() {
    // GoogleTest runs this before it constructs the first fixture, which matters because stand_in
    // is built from *certificates. The directory comes first since the certificates are made
    // inside it.
    certificates_dir = new safecore::test::TempDir("orbalen-relay-client");
    certificates = new test_support::TestCertificates(test_support::make_test_certificates(certificates_dir->path()));
  }
  static void TearDownTestSuite() {
    // Reverse order of creation: the certificates go before the directory they were made in.
    delete certificates;
    delete certificates_dir;
  }
  static inline safecore::test::TempDir* certificates_dir = nullptr;
  static inline test_support::TestCertificates* certificates = nullptr;

  relay_stand_in::RelayStandIn stand_in{*certificates};
};

TEST_F(RelayClient, TrailingSlashesGoAndEveryCallCarriesTheBearerToken) {
  // All three slashes are removed, so the path seen below is /relay/peers and not one with extra
  // slashes in front.
  auto c = client(stand_in.origin() + "///");
  EXPECT_EQ(c.base_url(), stand_in.origin());
  ASSERT_TRUE(c.list_peers().has_value());
  const auto seen = stand_in.requests();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].path, "/relay/peers");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer token-123");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "Orbalen relay");
  // Nothing but slashes trims down to an empty string, which make() then refuses as a base URL.
  EXPECT_EQ(relay::trim_base_url("///"), "");
}

// The text is the status, a space and the best description the body offers, cut to 200 characters.
TEST_F(RelayClient, ErrorTextsFromStatusAndBody) {
  const std::string long_body(600, 'x');
  std::string multi_byte;
  // Each character here takes two bytes: 300 of them make 600 bytes, and the expected 200 make
  // 400. A cut at 200 bytes would keep only 100 characters, so the limit counts characters.
  for (int i = 0; i < 300; ++i) multi_byte += "\xc3\xa9";
  std::string cut;
  for (int i = 0; i < 200; ++i) cut += "\xc3\xa9";
  struct Case {
    CannedReply reply;
    std::string text;
  };
  // A string in detail wins, even when message comes first in the body. The message is used only
  // if detail is absent: a detail of 5 or null leads to the whole body being quoted. A body that
  // isn't UTF-8 adds nothing after the status, and an array is quoted as it stands.
  const std::vector<Case> cases{
      {{503, R"({"detail":"maintenance"})", {}}, "503 maintenance"},
      {{404, R"({"message":"gone"})", {}}, "404 gone"},
      {{500, R"({"detail":5})", {}}, R"(500 {"detail":5})"},
      {{401, R"({"detail":null,"message":"m"})", {}}, R"(401 {"detail":null,"message":"m"})"},
      {{422, R"({"message":"second","detail":"first"})", {}}, "422 first"},
      {{500, multi_byte, {}}, "500 " + cut},
      {{500, long_body, {}}, "500 " + long_body.substr(0, 200)},
      {{502, "", {}}, "502 "},
      {{500, "\xff\xfe not text", {}}, "500 "},
      {{429, R"(["detail"])", {}}, R"(429 ["detail"])"},
  };
  auto c = client();
  for (const auto& k : cases) {
    // Replaces the canned reply for this path, so one client can go through the whole table.
    stand_in.set_fault("/api/relay/peers", k.reply);
    auto peers = c.list_peers();
    ASSERT_FALSE(peers.has_value());
    EXPECT_EQ(peers.error().text, k.text);
    EXPECT_EQ(peers.error().status, k.reply.status) << "the status travels beside the text";
  }
}

TEST_F(RelayClient, PublishBodiesAndTheirAnswers) {
  auto c = client();
  // phone-a appears twice on purpose. The later envelope CCCC replaces AAAA, which leaves two
  // devices and two pushes.
  const std::vector<relay::PeerEnvelope> envelopes{{"phone-a", "AAAA"}, {"phone-b", "BBBB"}, {"phone-a", "CCCC"}};
  auto published = c.publish("r1", envelopes);
  ASSERT_TRUE(published.has_value()) << published.error().text;
  EXPECT_EQ(published->find("pushed")->if_array()->size(), 2U);
  EXPECT_FALSE(relay::push_failure(*published).has_value());
  EXPECT_EQ(stand_in.published().at("r1"),
            (std::map<std::string, std::string>{{"phone-a", "CCCC"}, {"phone-b", "BBBB"}}));
  EXPECT_EQ(stand_in.requests().back().headers.at("content-type"), "application/json");

  // A publish that got status 200 counts as delivered even if the body is empty or not JSON; the
  // answer is then a null value. Waiting for an answer is stricter and fails on such a body.
  for (const std::string& body : {std::string(), std::string("accepted")}) {
    stand_in.set_fault("/api/relay/requests", {200, body, {}});
    auto answer = c.publish("r2", envelopes);
    ASSERT_TRUE(answer.has_value()) << answer.error().text;
    EXPECT_TRUE(answer->is_null());
    EXPECT_FALSE(relay::push_failure(*answer).has_value()) << "counted as delivered";
  }
  stand_in.set_fault("/api/relay/requests", {400, R"({"detail":"bad envelope"})", {}});
  EXPECT_EQ(c.publish("r3", envelopes).error().text, "400 bad envelope");
}

TEST_F(RelayClient, LongPollIsHeldUntilAnAnswerIsPosted) {
  auto c = client();
  ASSERT_TRUE(c.publish("r1", std::vector<relay::PeerEnvelope>{{"phone", "AAAA"}}));
  // The call blocks until the service replies, so it runs on its own thread while this one posts
  // the answer.
  auto waiting = std::async(std::launch::async, [&] { return c.wait_for_answer("r1"); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "the call is held";
  stand_in.post_answer("r1", "ANSWER==");
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  auto answer = waiting.get();
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(*answer, parsed(R"({"status":"answered","answer_envelope":"ANSWER=="})"));
  // The held call differs from a plain check by its wait parameter.
  EXPECT_EQ(paths().back(), "/api/relay/requests/r1?wait=25");

  ASSERT_TRUE(c.publish("r2", std::vector<relay::PeerEnvelope>{{"phone", "AAAA"}}));
  stand_in.set_hold_limit(100ms);
  EXPECT_EQ(c.wait_for_answer("r2").value(), parsed(R"({"status":"pending"})"));
  EXPECT_EQ(c.check("r2").value(), parsed(R"({"status":"pending"})"));
  EXPECT_EQ(c.check("unknown").error().text, "404 unknown request");
  EXPECT_EQ(c.check("unknown").error().status, 404);

  c.revoke("r2");
  EXPECT_EQ(stand_in.revoked(), std::vector<std::string>{"r2"});
  EXPECT_EQ(stand_in.requests().back().body, "{}");
}

TEST_F(RelayClient, WaitBodyThatIsNotJsonFailsWithTheReadersMessage) {
  auto c = client();
  stand_in.set_fault("/api/relay/requests/r1", {200, "<html>busy</html>", {}});
  auto answer = c.wait_for_answer("r1");
  ASSERT_FALSE(answer.has_value());
  EXPECT_FALSE(answer.error().text.empty());
  // Errors that come from an HTTP status start with its number, such as "404 gone". A leading
  // non-digit shows that this one comes from the JSON reader, although the status was 200.
  EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(answer.error().text.front()))) << answer.error().text;
  EXPECT_NE(answer.error().text.find("line 1 column 1"), std::string::npos) << answer.error().text;
}

TEST_F(RelayClient, RequestIdsNeverChangeThePath) {
  auto c = client();
  // Each id would alter the request target if pasted in: stepping up a folder, adding a query,
  // adding a space, leaving the segment empty, or reaching the revoke route.
  for (const std::string_view id : {"../peers", "r1?wait=0", "r 1", "", "r1/revoke"})
    EXPECT_EQ(c.wait_for_answer(id).error().text, "relay: bad request id") << id;
  // With no result to return, a bad id here simply sends nothing, as the empty request list
  // confirms.
  c.revoke("../peers");
  EXPECT_TRUE(stand_in.requests().empty());
}

TEST_F(RelayClient, RedirectsAreNotFollowed) {
  auto c = client();
  // The target is on the same server, so a followed redirect would appear as a second entry in
  // paths().
  stand_in.set_fault("/api/relay/peers", {302, "", stand_in.origin() + "/elsewhere/relay/peers"});
  auto peers = c.list_peers();
  ASSERT_FALSE(peers.has_value());
  EXPECT_EQ(peers.error().text, "302 ");
  EXPECT_EQ(paths(), std::vector<std::string>{"/api/relay/peers"}) << "the bearer token went nowhere else";
}

TEST_F(RelayClient, BodiesAbove1MiBAreRefused) {
  auto c = client();
  // The JSON takes 12 bytes, so the body is 1,048,576 - 20 + 12 = 1,048,568 bytes, 8 under the
  // limit.
  const std::string padding(1024 * 1024 - 20, ' ');
  stand_in.set_fault("/api/relay/peers", {200, R"({"peers":[]})" + padding, {}});
  EXPECT_TRUE(c.list_peers().has_value());
  // Blanks followed by {} are valid JSON, so the refusal can come only from the size.
  stand_in.set_fault("/api/relay/peers", {200, std::string(2 * 1024 * 1024, ' ') + "{}", {}});
  EXPECT_EQ(c.list_peers().error().text, "relay: response body above 1 MiB");
  // The size error also replaces the usual status text, so an oversized error page isn't quoted.
  stand_in.set_fault("/api/relay/peers", {500, std::string(2 * 1024 * 1024, 'x'), {}});
  EXPECT_EQ(c.list_peers().error().text, "relay: response body above 1 MiB");
}

TEST_F(RelayClient, CertificatesAreVerified) {
  // No ca_file this time. Making the client still succeeds, since trust is first checked on
  // connecting.
  auto made = relay::RelayClient::make({.base_url = stand_in.origin(), .bearer_token = base::SecretString("t")});
  ASSERT_TRUE(made.has_value());
  auto peers = made->list_peers();
  ASSERT_FALSE(peers.has_value()) << "the test authority is not among the system's roots";
  EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(peers.error().text.front()))) << peers.error().text;
  EXPECT_TRUE(stand_in.requests().empty());
}

TEST(RelayClientBaseUrl, HttpsOrLoopbackHttpOnly) {
  struct Case {
    std::string url;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{{"https://relay.example.com/api", true},
                                         {"https://relay.example.com/api///", true},
                                         {"http://127.0.0.1:8080/api", true},
                                         {"http://localhost/api", true},
                                         {"http://[::1]:9/", true},
                                         {"http://relay.example.com/api", false},
                                         {"http://127.0.0.2/api", false},
                                         {"ftp://relay.example.com", false},
                                         {"relay.example.com", false},
                                         {"///", false},
                                         {"", false}}) {
    auto made = relay::RelayClient::make({.base_url = c.url, .bearer_token = base::SecretString("t")});
    EXPECT_EQ(made.has_value(), c.accepted) << c.url;
    if (!made) {
      EXPECT_EQ(made.error().text, "relay: base URL must be https (http only for a loopback host)");
    }
  }
}

TEST(RelayResponses, PeerListAndVersionFilter) {
  // Entries without a pubkey, with a number as device_id, or that aren't objects are skipped one
  // by one, so a bad entry doesn't lose the valid a and c around it.
  const Value listed = parsed(R"({"peers":[{"device_id":"a","pubkey":"k1"},{"device_id":"b"},
      {"device_id":7,"pubkey":"k"},"x",{"device_id":"c","pubkey":"k3","app_version":"1.2"}]})");
  EXPECT_EQ(relay::peer_list(listed), (std::vector<relay::Peer>{{"a", "k1"}, {"c", "k3"}}));
  // A peers member of the wrong type, or no object at all, gives an empty list instead of an
  // error.
  EXPECT_TRUE(relay::peer_list(parsed(R"({"peers":{"a":1}})")).empty());
  EXPECT_TRUE(relay::peer_list(Value()).empty());

  struct Version {
    std::string text;
    std::vector<std::uint64_t> pieces;
  };
  // The results fit a cut at the first space, "-" or "+", then a split at the dots, with 0 for a
  // piece that isn't a number. So " 1 . 4" is cut to nothing and gives {0}, while the tab in
  // "1.\t4" is tolerated. A number too large for 64 bits also becomes 0 instead of wrapping.
  for (const Version& v : std::vector<Version>{{"1.3", {1, 3}},
                                               {"a2.0", {0, 0}},
                                               {"", {0}},
                                               {"1.2.9-beta", {1, 2, 9}},
                                               {"1.3.0+7", {1, 3, 0}},
                                               {"2.0 build 5", {2, 0}},
                                               {" 1 . 4", {0}},
                                               {"1.\t4", {1, 4}},
                                               {"99999999999999999999.1", {0, 1}}})
    EXPECT_EQ(relay::parse_version(v.text), v.pieces) << v.text;

  // Cleared so that a value set on the machine running the tests can't replace the built-in
  // minimum.
  safecore::test::ScopedEnv unset(relay::min_version_variable, nullptr);
  const auto minimum = relay::min_phone_version();
  EXPECT_EQ(minimum, (std::vector<std::uint64_t>{1, 3, 0}));
  struct Peer {
    std::string peer;
    bool stays;
  };
  // Pieces are compared as numbers, with missing ones as 0: "1.3" equals 1.3.0, and "1.10" is
  // above it since 10 is greater than 3. "a9" reads as 0 and is dropped. A peer whose version is
  // absent, empty or not a string stays, so an unknown version is not treated as an old one.
  for (const Peer& p : std::vector<Peer>{{R"({"app_version":"1.3"})", true},
                                         {R"({"app_version":"1.2.9-beta"})", false},
                                         {R"({"app_version":"1.3.0+7"})", true},
                                         {R"({"app_version":"1.10"})", true},
                                         {R"({"app_version":"a9"})", false},
                                         {R"({"app_version":""})", true},
                                         {R"({"app_version":13})", true},
                                         {R"({})", true}})
    EXPECT_EQ(relay::peer_meets_min_version(parsed(p.peer), minimum), p.stays) << p.peer;

  // The filter edits the response in place, and peer_list then reads what is left.
  Value response = parsed(R"({"peers":[{"device_id":"old","pubkey":"k","app_version":"1.2"},
      {"device_id":"new","pubkey":"k","app_version":"1.4"}]})");
  relay::filter_peers_by_version(response, minimum);
  EXPECT_EQ(relay::peer_list(response), (std::vector<relay::Peer>{{"new", "k"}}));
  {
    // An empty variable is not the same as an unset one: it parses to {0}, which lets 0.0.1
    // through and so turns the filter off.
    safecore::test::ScopedEnv empty(relay::min_version_variable, "");
    EXPECT_EQ(relay::min_phone_version(), std::vector<std::uint64_t>{0});
    EXPECT_TRUE(relay::peer_meets_min_version(parsed(R"({"app_version":"0.0.1"})"), relay::min_phone_version()));
  }
  {
    safecore::test::ScopedEnv set(relay::min_version_variable, "2");
    EXPECT_FALSE(relay::peer_meets_min_version(parsed(R"({"app_version":"1.9.9"})"), relay::min_phone_version()));
  }
  {
    // A value that isn't UTF-8 is ignored and the built-in minimum applies, as if the variable
    // were unset.
    safecore::test::ScopedEnv not_utf8(relay::min_version_variable, "\xff");
    EXPECT_EQ(relay::min_phone_version(), minimum);
  }
}

TEST(RelayResponses, PushFailures) {
  struct Case {
    std::string response;
    std::optional<std::string> reason;
  };
  // A reason is given only if pushed is an empty array and failed is an object; other shapes count
  // as no failure. An empty failed object gives "no push channel". Otherwise the first string in
  // key order is used: a comes before b even when written second, and the number 7 is passed over.
  // An empty string is still a reason, distinct from having none.
  for (const Case& c : std::vector<Case>{{R"({"pushed":[],"failed":{}})", "no push channel"},
                                         {R"({"pushed":[],"failed":{"a":7,"b":"token expired"}})", "token expired"},
                                         {R"({"pushed":[],"failed":{"b":"second","a":"first"}})", "first"},
                                         {R"({"pushed":[],"failed":{"a":""}})", ""},
                                         {R"({"pushed":["phone"],"failed":{"a":"x"}})", std::nullopt},
                                         {R"({"pushed":[]})", std::nullopt},
                                         {R"({"pushed":[],"failed":["x"]})", std::nullopt},
                                         {R"({"pushed":{},"failed":{"a":"x"}})", std::nullopt},
                                         {R"({"failed":{"a":"x"}})", std::nullopt},
                                         {"null", std::nullopt}})
    EXPECT_EQ(relay::push_failure(parsed(c.response)), c.reason) << c.response;
}

}  // namespace relay_client_test
