// The client against a loopback HTTPS stand-in that only it trusts: the
// address, the bodies and headers it sends, and how each reply becomes a
// result or an error.
#include <gtest/gtest.h>

#include "app_core/tests/gui_test_support.hpp"
#include "base/encoding.hpp"
#include "base/tests/temp_dir.hpp"
#include "captcha/client.hpp"
#include "captcha/seal.hpp"
#include "captcha/tests/captcha_test_support.hpp"

namespace client_test {

namespace support = captcha_test_support;
using test_support::StandInReply;
using test_support::StandInRequest;

// Gives each test a loopback server and clients that trust it. serve() must run before client(),
// which reads the server's address and CA file.
class CaptchaClient : public ::testing::Test {
 protected:
  void SetUp() override { app_core::testing::ensure_application(); }

  // Calling this again replaces the server. The new one is built in the same directory before the
  // old one is destroyed.
  void serve(std::function<StandInReply(const StandInRequest&)> handler) {
    stand_in_ = std::make_unique<test_support::HttpsStandIn>(dir_.path(), std::move(handler));
  }
  // The suffix is added to the server's address, so a test can pass a base URL with extra trailing
  // slashes.
  captcha::TandacheckClient client(std::string base_suffix = "") {
    auto settings = support::settings_for(*stand_in_);
    settings.base_url += base_suffix;
    return captcha::TandacheckClient(settings);
  }
  // Serves one fixed reply to whatever is asked and returns the error that the fetch makes of it.
  // The checks are EXPECT because a fatal assertion can stand only in a function returning void.
  // The reply must lead to an error, as error() is read either way.
  captcha::CaptchaError fetch_error(StandInReply reply) {
    serve([reply](const StandInRequest&) { return reply; });
    auto c = client();
    auto result = app_core::testing::wait_for(c.fetch_challenge(1.0));
    EXPECT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    return result->error();
  }

  // Declared before the server, so the server is destroyed first and its directory is removed
  // afterwards.
  base::testing::TempDir dir_{"captcha-client"};
  std::unique_ptr<test_support::HttpsStandIn> stand_in_;
};

TEST_F(CaptchaClient, FetchSendsOneSlashOrderedMembersAndOnlyTheContentType) {
  serve([](const StandInRequest&) { return StandInReply{200, support::challenge_json("tok-1")}; });
  auto c = client("//");
  auto result = app_core::testing::wait_for(c.fetch_challenge(1.25));
  // The message separates a wait that ran out, which has no result at all, from an answer that
  // carries an error.
  ASSERT_TRUE(result && result->has_value()) << (result ? result->error().message : "no answer");
  EXPECT_EQ((*result)->token, "tok-1");
  EXPECT_EQ((*result)->width, 320);
  EXPECT_FALSE((*result)->background.empty());
  const auto requests = stand_in_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/v1/captcha/get");
  EXPECT_EQ(requests[0].body, R"({"captcha_id":"5f07c9e2a84b6d31f0a9c7e4","dpr":1,"fmt":"webp"})");
  std::vector<std::string> names;
  for (const auto& [name, value] : requests[0].headers)
    if (!name.starts_with("remote_") && !name.starts_with("local_")) names.push_back(name);  // the server's own
  // Host and the length belong to HTTP itself; the content type is ours alone.
  EXPECT_EQ(names, (std::vector<std::string>{"content-length", "content-type", "host"}));
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
}

// The sealed data is opened with the key derived from the token and the label, then its text is
// compared. The token is also the associated data, so a payload sealed for another token would not
// open.
TEST_F(CaptchaClient, CheckSendsTheTokenAndASealedPayloadThatOpens) {
  serve([](const StandInRequest&) { return StandInReply{200, R"({"success": true, "validate": "pass-1"})"}; });
  auto c = client();
  captcha::CheckRequest request;
  request.token = "tok-9";
  // Three decimals go in and two come out: 123.456 is sent as 123.46. Trail offsets keep a decimal
  // even when whole, so -1 becomes -1.0, while times stay integers.
  request.distance = 123.456;
  request.trail = {{0, 0, 0}, {10, 5.5, -1}};
  request.duration_ms = 640;
  auto result = app_core::testing::wait_for(c.check(request));
  ASSERT_TRUE(result && result->has_value());
  EXPECT_TRUE((*result)->passed());
  EXPECT_EQ((*result)->validate, "pass-1");
  const auto requests = stand_in_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v1/captcha/check");
  auto body = base::json::parse_value(requests[0].body);
  ASSERT_TRUE(body);
  EXPECT_EQ(std::string(body->find("token")->if_string()->view()), "tok-9");
  auto sealed = base::base64_decode(body->find("data")->if_string()->view(), base::Base64Form::standard_padded);
  ASSERT_TRUE(sealed);
  const std::span<const std::uint8_t> whole(sealed->data(), sealed->size());
  const auto key = captcha::payload_key("tok-9", captcha::default_sdk_label);
  const std::string token = "tok-9";
  auto opened = captcha::aes_256_gcm_open(key, whole.first(12),
                                          std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()),
                                          whole.subspan(12));
  ASSERT_TRUE(opened);
  const std::string json(opened->begin(), opened->end());
  // Only the beginning is compared, because later members of the environment, such as screen and
  // language, depend on the machine. The end member is searched for separately.
  EXPECT_TRUE(json.starts_with(R"({"distance":123.46,"trail":[[0,0.0,0.0],[10,5.5,-1.0]],"duration":640,)"
                               R"("pointer":"touch","env":{"webdriver":false)"))
      << json;
  EXPECT_NE(json.find(R"("end":"desktop")"), std::string::npos) << json;
}

// Shows how status and body choose the kind. A 429 takes its kind from a detail of cooldown or
// quota_exceeded and is rate_limited when the body is no JSON; 500 and 503 are server; 404 and
// even 201 are http, since a fetch accepts 200.
TEST_F(CaptchaClient, RefusalsBecomeTheirKinds) {
  struct Case {
    int status;
    std::string body;
    std::map<std::string, std::string> headers;
    std::string kind;
    std::string detail;
    std::int64_t retry_after;
  };
  // A detail that is missing or not a string is replaced by the status, so the number 5 gives
  // "HTTP 500". Retry-After counts only as a positive whole number: "30" gives 30, while "0", "-5"
  // and "soon" give 0.
  const std::vector<Case> cases = {
      {429, R"({"detail": "cooldown"})", {{"Retry-After", "30"}}, "cooldown", "cooldown", 30},
      {429, R"({"detail": "quota_exceeded"})", {}, "quota_exceeded", "quota_exceeded", 0},
      {429, "slow down", {{"Retry-After", "7"}}, "rate_limited", "HTTP 429", 7},
      {404, R"({"detail": "no such site"})", {}, "http", "no such site", 0},
      {503, "", {{"Retry-After", "0"}}, "server", "HTTP 503", 0},
      {201, R"({"token": "x"})", {{"Retry-After", "-5"}}, "http", "HTTP 201", 0},
      {500, R"({"detail": 5})", {{"Retry-After", "soon"}}, "server", "HTTP 500", 0},
  };
  for (const auto& c : cases) {
    StandInReply reply{c.status, c.body};
    reply.headers = c.headers;
    const auto error = fetch_error(reply);
    ASSERT_TRUE(error.exception.has_value()) << c.status;
    EXPECT_EQ(error.exception->kind, c.kind) << c.status << " " << c.body;
    EXPECT_EQ(error.exception->status, c.status);
    EXPECT_EQ(error.exception->detail, c.detail) << c.status;
    EXPECT_EQ(error.exception->retry_after, c.retry_after) << c.status;
  }
  // The text puts status and kind in brackets and the detail after them; an error without an HTTP
  // status prints null in its place.
  EXPECT_EQ(captcha::TandacheckException({"cooldown", 429, "cooldown", 30}).text(),
            "TandacheckException(429/cooldown): cooldown");
  EXPECT_EQ(captcha::TandacheckException({"refused", std::nullopt, "network", 0}).text(),
            "TandacheckException(null/network): refused");
}

// The third body is an object but lacks the other members, and it fails in the same way. These
// errors carry no exception, which is how a caller tells an unreadable reply from a refusal or a
// network failure.
TEST_F(CaptchaClient, ABodyThatIsNotAnObjectFailsToDecode) {
  for (const std::string body : {"[1, 2]", "not json", R"({"token": "t"})"}) {
    const auto error = fetch_error({200, body});
    EXPECT_FALSE(error.exception.has_value()) << body;
    EXPECT_TRUE(error.message.starts_with("FormatException")) << error.message;
  }
}

TEST_F(CaptchaClient, AStalledServiceIsANetworkFailureAfterTheLimit) {
  serve([](const StandInRequest&) {
    return StandInReply{200, support::challenge_json("late"), std::chrono::milliseconds(3000)};
  });
  auto settings = support::settings_for(*stand_in_);
  // The limit is a tenth of the server's 3000 ms delay, so the client gives up well before the
  // reply. No status was received, so the error has none.
  settings.request_limit = std::chrono::milliseconds(300);
  captcha::TandacheckClient c(settings);
  auto result = app_core::testing::wait_for(c.fetch_challenge(2.0));
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->has_value());
  ASSERT_TRUE(result->error().exception.has_value());
  EXPECT_EQ(result->error().exception->kind, "network");
  EXPECT_EQ(result->error().exception->status, std::nullopt);
}

// Three clients that must fail before a request goes out: one without the CA, one with a plain
// http address outside this machine, and one already closed. The empty request list at the end
// speaks for the first and third; the second points elsewhere and is judged by its error.
TEST_F(CaptchaClient, UntrustedPlainAndClosedClientsSendNothing) {
  serve([](const StandInRequest&) { return StandInReply{200, support::challenge_json("t")}; });
  captcha::TandacheckSettings untrusted;
  untrusted.base_url = stand_in_->origin();  // the stand-in's CA not added
  captcha::TandacheckClient stranger(untrusted);
  auto refused = app_core::testing::wait_for(stranger.fetch_challenge(1.0));
  ASSERT_TRUE(refused && !refused->has_value());
  EXPECT_EQ(refused->error().exception->kind, "network");
  // The certificate is rejected during the TLS handshake, before any HTTP is sent, and the reason
  // is kept in the detail.
  EXPECT_NE(refused->error().exception->detail.find("CERTIFICATE_VERIFY_FAILED"), std::string::npos);

  captcha::TandacheckSettings plain;
  plain.base_url = "http://captcha.example.com";
  captcha::TandacheckClient outside(plain);
  auto blocked = app_core::testing::wait_for(outside.fetch_challenge(1.0));
  ASSERT_TRUE(blocked && !blocked->has_value());
  EXPECT_EQ(blocked->error().exception->kind, "network");

  // Uses the trusted address and CA, so being closed is the one thing that can stop this fetch.
  auto closed = client();
  closed.close();
  auto after = app_core::testing::wait_for(closed.fetch_challenge(1.0));
  ASSERT_TRUE(after && !after->has_value());
  EXPECT_TRUE(stand_in_->requests().empty());
}

}  // namespace client_test
