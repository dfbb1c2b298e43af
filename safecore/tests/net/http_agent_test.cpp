#include "safecore/net/http_agent.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "safecore/net/cert_fingerprint.hpp"
#include "safecore/net/percent_encode.hpp"
#include "safecore/tests/net/support/net_stand_in.hpp"

namespace http_agent_test {

using safecore::net::AgentSettings;
using safecore::net::HttpAgent;
using safecore::net::HttpRequest;

struct HttpAgentSuite : ::testing::Test {
  base::testing::TempDir folder{"orbalen-http-agent"};

  AgentSettings trusting(const net_stand_in::Server& server) const {
    AgentSettings settings;
    settings.user_agent = "Orbalen/0.1 Test";
    settings.ca_file = server.certificates().ca_file.string();
    return settings;
  }
};

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

TEST_F(HttpAgentSuite, SendsMethodHeadersAndBodyAndReadsTheReply) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request& in) {
    return net_stand_in::Reply{201, "made:" + in.body, {{"ETag", "\"e1\""}}, {}};
  });
  const HttpAgent agent(trusting(server));
  HttpRequest request = get(server.origin() + "/a/b?x=1");
  request.method = "PUT";
  request.headers.push_back({"Authorization", "Bearer token"});
  const std::string body = "hello";
  request.body = {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
  const auto reply = agent.send(request);
  ASSERT_TRUE(reply.has_value()) << reply.error().text;
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, "made:hello");
  EXPECT_EQ(reply->header("etag"), "\"e1\"");
  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "PUT");
  EXPECT_EQ(seen.target, "/a/b?x=1");
  EXPECT_EQ(seen.headers.at("user-agent"), "Orbalen/0.1 Test");
  EXPECT_EQ(seen.headers.at("authorization"), "Bearer token");
  EXPECT_FALSE(seen.headers.contains("expect"));
}

TEST_F(HttpAgentSuite, StatusOfFourHundredOrMoreIsAnErrorWithStatusAndBody) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request&) {
    return net_stand_in::Reply{409, "conflict body", {}, {}};
  });
  const HttpAgent agent(trusting(server));
  const auto reply = agent.send(get(server.origin() + "/x"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().status, 409);
  EXPECT_EQ(reply.error().body, "conflict body");
  EXPECT_FALSE(reply.error().is_transport());
}

TEST_F(HttpAgentSuite, TextRepliesAreCappedAndDownloadsAreNot) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request&) {
    return net_stand_in::Reply{200, std::string(64, 'z'), {}, {}};
  });
  const HttpAgent agent(trusting(server));
  HttpRequest capped = get(server.origin() + "/big");
  capped.reply_limit = 63;
  const auto refused = agent.send(capped);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_transport());
  EXPECT_EQ(refused.error().text, "reply too large");
  HttpRequest whole = get(server.origin() + "/big");
  whole.reply_limit.reset();
  const auto read = agent.send(whole);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->body.size(), 64U);
}

TEST_F(HttpAgentSuite, PlainHttpIsRefusedExceptToThisMachine) {
  const HttpAgent agent(AgentSettings{});
  for (const char* url : {"http://example.com/x", "ftp://127.0.0.1/x", "file:///etc/passwd", "not a url"}) {
    const auto reply = agent.send(get(url));
    ASSERT_FALSE(reply.has_value()) << url;
    EXPECT_TRUE(reply.error().is_transport()) << url;
  }
  EXPECT_TRUE(safecore::net::is_secure_or_loopback_url("http://127.0.0.1:9/x"));
  EXPECT_TRUE(safecore::net::is_secure_or_loopback_url("http://[::1]:9/x"));
  EXPECT_TRUE(safecore::net::is_secure_or_loopback_url("https://example.com/"));
  EXPECT_FALSE(safecore::net::is_secure_or_loopback_url("http://127.0.0.1.example.com/"));
}

TEST_F(HttpAgentSuite, AnUntrustedCertificateFailsTheHandshake) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request&) { return net_stand_in::Reply{}; });
  const HttpAgent agent(AgentSettings{});  // system trust anchors only
  const auto reply = agent.send(get(server.origin() + "/"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().is_transport());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpAgentSuite, RedirectsKeepAuthorizationOnlyOnTheSameOrigin) {
  std::string other_origin;
  net_stand_in::Server server(folder.path(), [&](const net_stand_in::Request& in) {
    if (in.path == "/start") return net_stand_in::Reply{307, {}, {{"Location", "/same"}}, {}};
    if (in.path == "/same") return net_stand_in::Reply{302, {}, {{"Location", other_origin + "/other"}}, {}};
    return net_stand_in::Reply{200, "arrived", {}, {}};
  });
  // The certificate also names "localhost": another host, same server.
  other_origin = "https://localhost:" + std::to_string(server.port());
  const HttpAgent agent(trusting(server));
  HttpRequest request = get(server.origin() + "/start");
  request.headers.push_back({"Authorization", "Basic c2VjcmV0"});
  const auto reply = agent.send(request);
  ASSERT_TRUE(reply.has_value()) << reply.error().text;
  EXPECT_EQ(reply->body, "arrived");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_TRUE(seen[1].headers.contains("authorization"));
  EXPECT_FALSE(seen[2].headers.contains("authorization"));
}

TEST_F(HttpAgentSuite, RedirectsStopAfterFiveAndNeverLeadToPlainHttp) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request& in) {
    if (in.path == "/insecure") return net_stand_in::Reply{301, {}, {{"Location", "http://example.com/"}}, {}};
    const int hop = std::stoi(in.path.substr(1));
    return net_stand_in::Reply{302, {}, {{"Location", "/" + std::to_string(hop + 1)}}, {}};
  });
  const HttpAgent agent(trusting(server));
  const auto looping = agent.send(get(server.origin() + "/0"));
  ASSERT_FALSE(looping.has_value());
  EXPECT_EQ(looping.error().text, "too many redirects");
  EXPECT_EQ(server.requests().size(), 6U);  // the request and five redirects
  const auto insecure = agent.send(get(server.origin() + "/insecure"));
  ASSERT_FALSE(insecure.has_value());
  EXPECT_TRUE(insecure.error().is_transport());
}

TEST_F(HttpAgentSuite, WholeRequestTimeOutIsATransportError) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request&) {
    return net_stand_in::Reply{200, "late", {}, std::chrono::milliseconds(1500)};
  });
  AgentSettings settings = trusting(server);
  settings.timeout = std::chrono::milliseconds(300);
  const HttpAgent agent(settings);
  const auto reply = agent.send(get(server.origin() + "/slow"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().is_transport());
}

TEST_F(HttpAgentSuite, APinAcceptsItsCertificateWithoutTrustAnchorOrNameAndRefusesAnother) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request&) {
    return net_stand_in::Reply{200, "pinned", {}, {}};
  });
  AgentSettings pinned;
  pinned.cert_pin = net_stand_in::certificate_sha256(server.certificates().server_cert);
  const HttpAgent agent(pinned);
  // No CA file: only the pin can make this certificate acceptable.
  const auto reply = agent.send(get(server.origin() + "/"));
  ASSERT_TRUE(reply.has_value()) << reply.error().text;
  EXPECT_EQ(reply->body, "pinned");

  AgentSettings wrong = pinned;
  (*wrong.cert_pin)[0] ^= 0x01;
  const HttpAgent refusing(wrong);
  const auto refused = refusing.send(get(server.origin() + "/"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_transport());
  EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(HttpAgentSuite, ConcurrentRequestsShareOneAgent) {
  net_stand_in::Server server(folder.path(), [](const net_stand_in::Request& in) {
    return net_stand_in::Reply{200, in.path, {}, {}};
  });
  const HttpAgent agent(trusting(server));
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        const auto reply = agent.send(get(server.origin() + "/" + std::to_string(i)));
        if (reply && reply->body == "/" + std::to_string(i)) ++good;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 30);
}

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByteInUpperCase) {
  EXPECT_EQ(safecore::net::percent_encode("a b/ü"), "a%20b%2F%C3%BC");
  EXPECT_EQ(safecore::net::percent_encode("A-Z.a_z~09"), "A-Z.a_z~09");
  EXPECT_EQ(safecore::net::percent_encode("a%2Bb+c="), "a%252Bb%2Bc%3D");
}

TEST(CertFingerprint, ReadsHexPairsInAnyFormAndRefusesTheRest) {
  const std::string bare = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  std::string colons;
  for (std::size_t i = 0; i < bare.size(); i += 2) colons += (i ? ":" : "") + bare.substr(i, 2);
  std::string upper = colons;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto expected = safecore::net::parse_cert_fingerprint(bare);
  ASSERT_TRUE(expected.has_value() && expected->has_value());
  EXPECT_EQ((**expected)[0], 0x00);
  EXPECT_EQ((**expected)[10], 0xaa);
  for (const std::string& form : {colons, upper, " " + bare + " "}) {
    const auto pin = safecore::net::parse_cert_fingerprint(form);
    ASSERT_TRUE(pin.has_value()) << form;
    EXPECT_EQ(*pin, *expected) << form;
  }
  for (const std::string& blank : {std::string(), std::string(" \t ")}) {
    const auto none = safecore::net::parse_cert_fingerprint(blank);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
  }
  for (const std::string& bad : {"sha256:" + bare, bare.substr(2), bare + "0", std::string("xyz")})
    EXPECT_FALSE(safecore::net::parse_cert_fingerprint(bad).has_value()) << bad;
}

}  // namespace http_agent_test
