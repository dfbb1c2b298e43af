#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/dropbox_oauth/dropbox_oauth.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/oauth/app_keys.hpp"
#include "safecore/oauth/sign_in.hpp"
#include "safecore/onedrive_oauth/onedrive_oauth.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/net/support/net_stand_in.hpp"

namespace oauth_sign_in_test {

using sync_core::SyncError;

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool port_free(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

struct BrowserVisit {
  int status = 0;
  std::size_t bytes = 0;
  std::string page;
};

// curl stands in for the browser that the provider sends back to us.
BrowserVisit visit(const std::filesystem::path& folder, const std::string& url) {
  const auto page_file = folder / "page.html";
  const std::string command =
      fmt::format("curl -s -o '{}' -w '%{{http_code}} %{{size_download}}' '{}'", page_file.string(), url);
  BrowserVisit out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%d %zu", &out.status, &out.bytes) != 2) out.status = -1;
    ::pclose(pipe);
  }
  std::ifstream in(page_file);
  out.page.assign(std::istreambuf_iterator<char>(in), {});
  return out;
}

std::string query_value(const std::string& url, const std::string& name) {
  const auto value = safecore::oauth::query_param("GET " + url + " HTTP/1.1", name);
  return value ? std::string(value->view()) : "<absent>";
}

// The two providers' token endpoints.
class FakeTokenEndpoint {
 public:
  std::string reply = R"({"access_token":"at-1","refresh_token":"rt-1","token_type":"bearer"})";
  int status = 200;
  net_stand_in::Reply handle(const net_stand_in::Request& in) {
    const std::lock_guard lock(mutex_);
    bodies_.push_back(in.path + " " + in.body);
    return {status, reply, {}, {}};
  }
  std::vector<std::string> bodies() const {
    const std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
};

struct SignIn : ::testing::Test {
  base::testing::TempDir folder{"orbalen-oauth"};
  FakeTokenEndpoint tokens;
  net_stand_in::Server server{folder.path(), [this](const net_stand_in::Request& in) { return tokens.handle(in); }};
  safecore::net::CloudEndpoints saved = safecore::net::cloud_endpoints();
  std::uint16_t port = free_port();
  bool chinese_before = safecore::session::core_state().reply_language().chinese();

  void SetUp() override {
    safecore::net::CloudEndpoints endpoints;
    endpoints.dropbox_api = server.origin();
    endpoints.dropbox_authorize = "https://www.dropbox.test/oauth2/authorize";
    endpoints.microsoft_login = server.origin();
    endpoints.ca_file = server.certificates().ca_file.string();
    endpoints.oauth_port = port;
    safecore::net::set_cloud_endpoints(endpoints);
    ::setenv("DROPBOX_APP_KEY", "abcdefgh1234567", 1);
    ::setenv("ONEDRIVE_APP_KEY", "11111111-2222-3333-4444-555555555555", 1);
    safecore::session::core_state().reply_language().set_chinese(false);
  }
  void TearDown() override {
    safecore::dropbox_oauth::cancel();
    safecore::onedrive_oauth::cancel();
    safecore::net::set_cloud_endpoints(saved);
    ::unsetenv("DROPBOX_APP_KEY");
    ::unsetenv("ONEDRIVE_APP_KEY");
    safecore::session::core_state().reply_language().set_chinese(chinese_before);
  }
  std::string callback(std::string_view query) const {
    return fmt::format("http://127.0.0.1:{}/callback?{}", port, query);
  }
};

TEST_F(SignIn, DropboxLoopbackCodeWithItsStateIsExchangedForTokens) {
  const auto url = safecore::api::sync::dropbox_oauth_start();
  ASSERT_TRUE(url.has_value());
  EXPECT_TRUE(
      url->starts_with("https://www.dropbox.test/oauth2/authorize?response_type=code&client_id=abcdefgh1234567"
                       "&redirect_uri=http%3A%2F%2Flocalhost%3A" +
                       std::to_string(port) + "%2Fcallback&code_challenge="))
      << *url;
  EXPECT_EQ(query_value(*url, "code_challenge_method"), "S256");
  EXPECT_EQ(query_value(*url, "token_access_type"), "offline");
  const std::string state = query_value(*url, "state");
  EXPECT_EQ(state.size(), 43U);

  const BrowserVisit page = visit(folder.path(), callback("code=abc&state=" + state));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.page.find("<h2>Authorized</h2><p>You can close this page and go back to Orbalen.</p>"),
            std::string::npos);
  const auto result = safecore::api::sync::dropbox_oauth_wait();
  ASSERT_TRUE(result.has_value()) << std::get<safecore::FfiError::Internal>(result.error().value()).text;
  EXPECT_EQ(result->access_token.view(), "at-1");
  EXPECT_EQ(result->refresh_token->view(), "rt-1");

  // The verifier sent is the one whose digest was the challenge.
  const std::string body = tokens.bodies().at(0);
  EXPECT_TRUE(
      body.starts_with("/oauth2/token code=abc&grant_type=authorization_code&client_id=abcdefgh1234567"
                       "&redirect_uri=http%3A%2F%2Flocalhost%3A"))
      << body;
  const std::string verifier = body.substr(body.find("code_verifier=") + 14);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  EXPECT_EQ(base::base64_encode(digest, base::Base64Form::url_unpadded), query_value(*url, "code_challenge"));
  // The flow is finished: waiting again has nothing to wait for.
  EXPECT_EQ(std::get<safecore::FfiError::Internal>(safecore::api::sync::dropbox_oauth_wait().error().value()).text,
            "dropbox oauth wait: invalid input: oauth not started");
}

TEST_F(SignIn, TheCallbackPagesAndWhatTheWaitThenReports) {
  struct Case {
    std::string query;  // "{state}" stands for the flow's state
    int status;
    std::string heading;
    std::string wait_error;
  };
  const Case cases[] = {
      {"code=abc&state=wrong", 400, "<h2>Authorization declined</h2><p>Go back to Orbalen and try again.</p>",
       "dropbox oauth wait: backend unavailable: oauth: oauth error: state mismatch"},
      {"code=abc", 400, "<h2>Authorization declined</h2>",
       "dropbox oauth wait: backend unavailable: oauth: oauth error: state mismatch"},
      {"error=access_denied&state={state}", 400, "<h2>Authorization declined</h2>",
       "dropbox oauth wait: backend unavailable: oauth: oauth_declined: access_denied"},
      {"error=server_error&state={state}", 400, "<h2>Authorization declined</h2>",
       "dropbox oauth wait: backend unavailable: oauth: oauth error: server_error"},
      {"state={state}", 400, "<h2>Invalid callback</h2></body>",
       "dropbox oauth wait: backend unavailable: oauth: missing code"},
  };
  for (const Case& c : cases) {
    const auto url = safecore::api::sync::dropbox_oauth_start();
    ASSERT_TRUE(url.has_value());
    std::string query = c.query;
    if (const std::size_t at = query.find("{state}"); at != std::string::npos)
      query.replace(at, 7, query_value(*url, "state"));
    const BrowserVisit page = visit(folder.path(), callback(query));
    EXPECT_EQ(page.status, c.status) << c.query;
    EXPECT_NE(page.page.find(c.heading), std::string::npos) << page.page;
    const auto waited = safecore::api::sync::dropbox_oauth_wait();
    ASSERT_FALSE(waited.has_value());
    EXPECT_EQ(std::get<safecore::FfiError::Internal>(waited.error().value()).text, c.wait_error);
  }
  EXPECT_TRUE(tokens.bodies().empty());
}

TEST_F(SignIn, ACodeIsDecodedAndThePageLengthCountsBytes) {
  safecore::session::core_state().reply_language().set_chinese(true);
  const auto url = safecore::onedrive_oauth::start_flow(safecore::onedrive_oauth::loopback_redirect_uri(), true);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(query_value(*url, "scope"), "Files.ReadWrite.AppFolder offline_access");
  EXPECT_EQ(query_value(*url, "state"), "<absent>");
  const BrowserVisit page = visit(folder.path(), callback("code=a%2Bb+c"));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.page.find("授权完成"), std::string::npos);
  EXPECT_EQ(page.bytes, page.page.size());
  tokens.reply = R"({"access_token":"ms-at"})";
  const auto result = safecore::api::sync::onedrive_oauth_wait();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->access_token.view(), "ms-at");
  EXPECT_EQ(result->refresh_token.view(), "");  // OneDrive: absent becomes empty
  EXPECT_EQ(tokens.bodies().at(0),
            "/consumers/oauth2/v2.0/token client_id=11111111-2222-3333-4444-555555555555&grant_type=authorization_code"
            "&code=a%2Bb%20c&redirect_uri=http%3A%2F%2Flocalhost%3A" +
                std::to_string(port) + "%2Fcallback&code_verifier=" +
                tokens.bodies().at(0).substr(tokens.bodies().at(0).find("code_verifier=") + 14, 43) +
                "&scope=Files.ReadWrite.AppFolder%20offline_access");
}

TEST_F(SignIn, QueryParametersAndTokenReplies) {
  using safecore::oauth::query_param;
  EXPECT_EQ(query_param("GET /callback?code=a%2Bb+c HTTP/1.1", "code")->view(), "a+b c");
  EXPECT_EQ(query_param("GET /callback?code=%zz&x=1 HTTP/1.1", "code")->view(), "%zz");
  EXPECT_EQ(query_param("GET /callback?code=ab%4 HTTP/1.1", "code")->view(), "ab%4");
  EXPECT_EQ(query_param("GET /callback?xcode=1&code HTTP/1.1", "code")->view(), "");
  EXPECT_EQ(query_param("GET /callback?code=1&code=2 HTTP/1.1", "code")->view(), "1");
  EXPECT_FALSE(query_param("GET /callback HTTP/1.1", "code").has_value());
  EXPECT_FALSE(query_param("GET /callback?state=1 HTTP/1.1", "code").has_value());
  EXPECT_EQ(query_param("GET /?code=%FF HTTP/1.1", "code")->view(), "\xEF\xBF\xBD");

  using safecore::oauth::parse_token_resp;
  const auto no_refresh = parse_token_resp(R"({"access_token":"a","refresh_token":null,"expires_in":3600})");
  ASSERT_TRUE(no_refresh.has_value());
  EXPECT_FALSE(no_refresh->refresh_token.has_value());
  const auto missing = parse_token_resp(R"({"refresh_token":"r"})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().get_if<SyncError::DataCorrupted>()->text.starts_with("oauth parse: "));
  EXPECT_TRUE(
      parse_token_resp("not json").error().get_if<SyncError::DataCorrupted>()->text.starts_with("oauth parse: "));
}

TEST_F(SignIn, SubmittingTheCodeOfAnAppRedirect) {
  using safecore::FfiError;
  EXPECT_EQ(
      std::get<FfiError::InvalidInput>(safecore::api::sync::dropbox_oauth_submit_code({"c"}, "s").error().value()).text,
      "oauth not started");
  const auto url = safecore::api::sync::dropbox_oauth_start_app_redirect();
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(query_value(*url, "redirect_uri"), "orbalen://oauth/dropbox");
  EXPECT_TRUE(port_free(port));  // no listener for an app redirect
  const auto wrong = safecore::api::sync::dropbox_oauth_submit_code({"c"}, "not-the-state");
  EXPECT_EQ(std::get<FfiError::InvalidInput>(wrong.error().value()).text, "oauth state mismatch");
  EXPECT_TRUE(safecore::dropbox_oauth::pending().current().has_value());

  tokens.reply = R"({"access_token":"at-2"})";
  const auto done = safecore::api::sync::dropbox_oauth_submit_code({"c"}, query_value(*url, "state"));
  ASSERT_TRUE(done.has_value());
  EXPECT_FALSE(done->refresh_token.has_value());
  EXPECT_FALSE(safecore::dropbox_oauth::pending().current().has_value());

  ASSERT_TRUE(safecore::api::sync::onedrive_oauth_start_app_redirect().has_value());
  tokens.status = 400;
  tokens.reply = R"({"error":"invalid_grant"})";
  const auto refused = safecore::api::sync::onedrive_oauth_submit_code({"c"});
  EXPECT_EQ(std::get<FfiError::Unavailable>(refused.error().value()).text,
            R"(oauth token exchange: 400 {"error":"invalid_grant"})");
  EXPECT_TRUE(safecore::onedrive_oauth::pending().current().has_value());  // a failed exchange keeps the flow
}

TEST_F(SignIn, ListenersAreClosedByCancelANewStartAndTheirLifetime) {
  ASSERT_TRUE(safecore::api::sync::dropbox_oauth_start().has_value());
  EXPECT_FALSE(port_free(port));
  // A second start, of either provider, takes the port over from the first.
  ASSERT_TRUE(safecore::api::sync::dropbox_oauth_start().has_value());
  safecore::api::sync::dropbox_oauth_cancel();
  EXPECT_TRUE(port_free(port));
  ASSERT_TRUE(safecore::api::sync::onedrive_oauth_start().has_value());
  safecore::api::sync::onedrive_oauth_cancel();
  EXPECT_TRUE(port_free(port));

  ASSERT_TRUE(safecore::dropbox_oauth::start_flow(safecore::dropbox_oauth::loopback_redirect_uri(), true,
                                                  std::chrono::milliseconds(200))
                  .has_value());
  const auto timed_out = safecore::dropbox_oauth::wait(std::chrono::milliseconds(300));
  EXPECT_EQ(timed_out.error().display(), "backend unavailable: oauth timeout");
  // The listener's thread lets the port go on its own time after the time-out.
  bool freed = port_free(port);
  for (int i = 0; i < 2000 && !freed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    freed = port_free(port);
  }
  EXPECT_TRUE(freed);
  EXPECT_TRUE(safecore::dropbox_oauth::pending().current().has_value());  // the time-out leaves the flow

  // Another program on the port: the start says so.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::listen(fd, 1);
  const auto busy = safecore::api::sync::onedrive_oauth_start();
  ::close(fd);
  ASSERT_FALSE(busy.has_value());
  EXPECT_TRUE(std::get<safecore::FfiError::Internal>(busy.error().value())
                  .text.starts_with("onedrive oauth start: backend unavailable: listener bind: "));
}

TEST_F(SignIn, WithoutAnAppKeyAStartIsUnavailable) {
  if (!safecore::oauth::built_in_dropbox_app_key().empty() || !safecore::oauth::built_in_onedrive_client_id().empty())
    GTEST_SKIP() << "this build has its own client ids";
  ::unsetenv("DROPBOX_APP_KEY");
  ::unsetenv("ONEDRIVE_APP_KEY");
  using safecore::FfiError;
  EXPECT_EQ(
      std::get<FfiError::Unavailable>(safecore::api::sync::dropbox_oauth_start_app_redirect().error().value()).text,
      "dropbox app key not set in this build");
  EXPECT_EQ(std::get<FfiError::Internal>(safecore::api::sync::onedrive_oauth_start().error().value()).text,
            "onedrive oauth start: backend unavailable: onedrive app key not set in this build");
  EXPECT_TRUE(port_free(port));
}

}  // namespace oauth_sign_in_test
