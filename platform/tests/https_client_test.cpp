// The HTTPS client against a real loopback HTTPS server with its own test
// authority: statuses, the reply limit, the response start limit, trust and
// pinning refusals, the address check, redirects, form bodies and a proxy
// named by the environment. Each failure must arrive with its kind.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "platform/net/https_client.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace https_client_test {

using platform::net::HttpErrorKind;
using platform::net::HttpsClient;
using platform::net::HttpsOptions;
using test_support::HttpsStandIn;
using test_support::StandInReply;
using test_support::StandInRequest;

platform::net::CertPin pin_of(const std::filesystem::path& pem) {
  platform::net::CertPin pin{};
  std::FILE* file = std::fopen(pem.c_str(), "r");
  if (file == nullptr) return pin;
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  unsigned int size = 0;
  if (cert != nullptr) X509_digest(cert, EVP_sha256(), pin.data(), &size);
  X509_free(cert);
  return pin;
}

class HttpsClientTest : public ::testing::Test {
 protected:
  HttpsOptions trusting() const {
    HttpsOptions options;
    options.ca_file = server_.ca_file().string();
    options.status_is_error = false;
    return options;
  }
  platform::net::HttpRequest get(std::string path) const { return {.url = server_.origin() + path}; }

  base::testing::TempDir dir_{"orbalen-https-client"};
  HttpsStandIn server_{dir_.path(), [](const StandInRequest& request) -> StandInReply {
                         if (request.path == "/missing") return {404, "no such thing"};
                         if (request.path == "/big") return {200, std::string(4096, 'x')};
                         if (request.path == "/slow") return {200, "late", std::chrono::milliseconds(1500)};
                         if (request.path == "/moved") return {302, "", {}, {{"Location", "/form"}}};
                         if (request.path == "/elsewhere") return {302, "", {}, {{"Location", "/missing"}}};
                         if (request.path == "/form") {
                           std::string seen;
                           for (const auto& part : request.parts) seen += part.name + "=" + part.content + ";";
                           return {200, request.method + " " + seen};
                         }
                         return {200, "hello"};
                       }};
};

TEST_F(HttpsClientTest, StatusesAreRepliesOrErrorsAsAsked) {
  const HttpsClient lenient(trusting());
  const auto found = lenient.send(get("/"));
  ASSERT_TRUE(found) << found.error().text;
  EXPECT_EQ(found->status, 200);
  EXPECT_EQ(found->body, "hello");
  const auto missing = lenient.send(get("/missing"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto strict_options = trusting();
  strict_options.status_is_error = true;
  const HttpsClient strict(strict_options);
  const auto refused = strict.send(get("/missing"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::status);
  EXPECT_EQ(refused.error().status, 404);
  EXPECT_EQ(refused.error().body, "no such thing");
  EXPECT_FALSE(refused.error().is_transport());
}

TEST_F(HttpsClientTest, LimitsAndRefusalsCarryTheirKind) {
  struct Case {
    const char* name;
    HttpsOptions options;
    platform::net::HttpRequest request;
    HttpErrorKind kind;
  };
  auto limited = get("/big");
  limited.reply_limit = 1024;
  auto impatient = trusting();
  impatient.response_start_limit = std::chrono::milliseconds(100);
  auto untrusting = trusting();
  untrusting.ca_file.reset();  // the system's roots: nobody signed this server
  auto wrong_pin = trusting();
  wrong_pin.cert_pin = platform::net::CertPin{};
  auto checked = trusting();
  checked.address_allowed = [](std::string_view ip) { return ip != "127.0.0.1"; };
  auto https_only = trusting();
  https_only.schemes = platform::net::Schemes::https_only;
  const std::vector<Case> cases = {
      {"too large", trusting(), limited, HttpErrorKind::too_large},
      {"response start", impatient, get("/slow"), HttpErrorKind::timeout},
      {"unknown authority", untrusting, get("/"), HttpErrorKind::certificate},
      {"wrong pin", wrong_pin, get("/"), HttpErrorKind::certificate},
      {"address check", checked, get("/"), HttpErrorKind::refused},
      {"plain http", trusting(), {.url = "http://192.0.2.1/"}, HttpErrorKind::refused},
      {"http to loopback, https only", https_only, {.url = "http://127.0.0.1:1/"}, HttpErrorKind::refused},
      {"nothing listening", trusting(), {.url = "https://127.0.0.1:1/"}, HttpErrorKind::connect},
  };
  for (const auto& c : cases) {
    const HttpsClient client(c.options);
    const auto sent = client.send(c.request);
    ASSERT_FALSE(sent) << c.name;
    EXPECT_EQ(sent.error().kind, c.kind) << c.name << ": " << sent.error().text;
    EXPECT_TRUE(sent.error().is_transport()) << c.name;
  }
  // The refused address was never asked anything.
  for (const auto& seen : server_.requests()) EXPECT_NE(seen.path, "/") << "a refused request reached the server";
}

TEST_F(HttpsClientTest, TheRightPinReplacesTheChainCheck) {
  auto pinned = trusting();
  pinned.ca_file.reset();
  pinned.cert_pin = pin_of(dir_.path() / "server.pem");
  const auto sent = HttpsClient(pinned).send(get("/"));
  ASSERT_TRUE(sent) << sent.error().text;
  EXPECT_EQ(sent->body, "hello");
}

TEST_F(HttpsClientTest, RedirectsAreFollowedHopByHopOrHandedBack) {
  platform::net::HttpRequest request = get("/moved");
  request.method = "POST";
  request.form = {{.name = "field", .data = "value"}};
  const auto followed = HttpsClient(trusting()).send(request);
  ASSERT_TRUE(followed) << followed.error().text;
  // A 302 after a POST is fetched with GET, without the form.
  EXPECT_EQ(followed->body, "GET ");
  EXPECT_EQ(followed->final_url, server_.origin() + "/form");

  auto no_redirects = trusting();
  no_redirects.max_redirects = 0;
  const auto handed_back = HttpsClient(no_redirects).send(get("/moved"));
  ASSERT_TRUE(handed_back);
  EXPECT_EQ(handed_back->status, 302);
  EXPECT_EQ(handed_back->redirect_url, server_.origin() + "/form");

  auto one_hop = trusting();
  one_hop.max_redirects = 1;
  one_hop.status_is_error = true;
  const auto chained = HttpsClient(one_hop).send(get("/elsewhere"));
  ASSERT_FALSE(chained);
  EXPECT_EQ(chained.error().kind, HttpErrorKind::status);
  EXPECT_EQ(chained.error().status, 404);
}

TEST_F(HttpsClientTest, AFormBodyArrivesInItsParts) {
  platform::net::HttpRequest request = get("/form");
  request.method = "POST";
  request.form = {
      {.name = "email", .data = "a@b.c"},
      {.name = "images", .data = "PNG", .filename = "shot.png", .content_type = "application/octet-stream"}};
  const auto sent = HttpsClient(trusting()).send(request);
  ASSERT_TRUE(sent) << sent.error().text;
  EXPECT_EQ(sent->body, "POST email=a@b.c;images=PNG;");
}

// libcurl reads the proxy from the environment: a proxy that is not there
// fails the request as a connection failure, unless no_proxy exempts the host.
TEST_F(HttpsClientTest, AProxyNamedByTheEnvironmentIsUsed) {
  ::setenv("https_proxy", "http://127.0.0.1:1", 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  const auto through_proxy = HttpsClient(trusting()).send(get("/"));
  ::setenv("no_proxy", "127.0.0.1", 1);
  const auto exempt = HttpsClient(trusting()).send(get("/"));
  ::unsetenv("https_proxy");
  ::unsetenv("no_proxy");
  ASSERT_FALSE(through_proxy);
  EXPECT_EQ(through_proxy.error().kind, HttpErrorKind::connect) << through_proxy.error().text;
  ASSERT_TRUE(exempt) << exempt.error().text;
  EXPECT_EQ(exempt->body, "hello");
}

}  // namespace https_client_test
