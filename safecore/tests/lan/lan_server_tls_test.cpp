// A running LAN server on 127.0.0.1 checked from outside: curl pinning its
// certificate, openssl s_client for the protocol versions and ALPN, and raw
// sockets for the connection limits.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"

namespace lan_server_tls_test {

namespace server = safecore::lan_sync::server;
using lan_test_support::read_text;
using lan_test_support::run;
using lan_test_support::trim;
using lan_test_support::write_text;

struct Running {
  base::testing::TempDir root{"lan-tls"};
  std::filesystem::path share = root.path() / "share";
  std::filesystem::path state_dir = root.path() / "lan-server";
  std::unique_ptr<server::LanSyncServer> lan;
  std::string token;

  explicit Running(server::ConnectionLimits limits = {}) {
    auto started = server::LanSyncServer::start(share, state_dir, base::system_clock(), limits);
    if (!started) throw std::runtime_error(started.error().display());
    lan = std::move(*started);
    token = std::string(server::register_device(lan->state(), "curl", std::nullopt).view());
  }

  std::string base_url() const { return "https://orbalen-lan:" + std::to_string(lan->port()); }
  std::string curl(const std::string& arguments, bool with_token = true) const {
    std::string command = "curl -sS --cacert " + (state_dir / "lan-server.cert.pem").string() +
                          " --resolve orbalen-lan:" + std::to_string(lan->port()) + ":127.0.0.1 ";
    if (with_token) command += "-H 'Authorization: Bearer " + token + "' ";
    return run(command + arguments + " 2>&1").output;
  }
  // "<status> <body>"
  std::string status_and_body(const std::string& arguments, bool with_token = true) const {
    return curl("-w ' %{http_code}' " + arguments, with_token);
  }
};

TEST(LanServerCurl, FileProtocolOverTls) {
  Running r;
  write_text(r.share / "v" / "a b~.bin", "hello");
  const std::string u = r.base_url();
  const std::string listed = r.status_and_body(u + "/v1/list");
  EXPECT_TRUE(listed.starts_with(R"([{"path":"v/a b~.bin","size":5,"modified_at":)")) << listed;
  EXPECT_TRUE(listed.ends_with("}] 200")) << listed;
  EXPECT_EQ(r.status_and_body("'" + u + "/v1/file?path=v/a%20b%7E.bin'"), "hello 200");
  EXPECT_EQ(r.status_and_body("'" + u + "/v1/file?path=v/x+y' -X PUT --data-binary put"), " 204");
  EXPECT_EQ(read_text(r.share / "v" / "x+y"), "put");
  EXPECT_EQ(r.status_and_body("'" + u + "/v1/file?path=v/x+y' -X DELETE"), " 204");
  EXPECT_FALSE(std::filesystem::exists(r.share / "v" / "x+y"));
  EXPECT_NE(r.status_and_body("'" + u + "/v1/meta?path=v/a%20b%7E.bin'").find(R"("etag":null} 200)"),
            std::string::npos);
  EXPECT_EQ(r.status_and_body(u + "/v1/vault"), "not registered 404");
  r.lan->set_vault_id("0b8f");
  EXPECT_EQ(r.status_and_body(u + "/v1/vault"), R"({"vault_id":"0b8f"} 200)");
  EXPECT_EQ(r.status_and_body(u + "/v1/list", false), "unauthorized 401");
  EXPECT_EQ(r.status_and_body("'" + u + "/v1/file?path=../x'"), "bad path 400");
  EXPECT_EQ(r.status_and_body(u + "/v1/nothing"), "no such route 404");
  EXPECT_EQ(r.status_and_body("-I " + u + "/v1/list").find("HTTP/1.1 404"), 0u);
  // Two requests on one connection.
  EXPECT_EQ(r.curl("-o /dev/null -o /dev/null -w '%{num_connects} ' " + u + "/v1/list " + u + "/v1/list"), "1 0 ");
  // The single-step pairing with the code the server opened.
  auto code = r.lan->new_pairing_code();
  ASSERT_TRUE(code);
  const std::string paired =
      r.status_and_body(u + "/pair -X POST --data '{\"code\":\"" + std::string(code->view()) + "\"}'", false);
  EXPECT_TRUE(paired.starts_with(R"({"cert_der_b64":")" + r.lan->cert_der_b64() + R"(","token":")")) << paired;
  EXPECT_TRUE(paired.ends_with(" 200"));
}

TEST(LanServerCurl, BodyLimitAt256MiB) {
  Running r;
  const std::filesystem::path exact = r.root.path() / "exact";
  const std::filesystem::path over = r.root.path() / "over";
  { std::ofstream touch(exact); }
  { std::ofstream touch(over); }
  std::filesystem::resize_file(exact, 268'435'456);
  std::filesystem::resize_file(over, 268'435'457);
  const std::string u = r.base_url();
  EXPECT_EQ(r.status_and_body("'" + u + "/v1/file?path=big' -X PUT --data-binary @" + exact.string()), " 204");
  EXPECT_EQ(std::filesystem::file_size(r.share / "big"), 268'435'456u);
  const std::string refused = r.status_and_body("'" + u + "/v1/file?path=big2' -X PUT --data-binary @" + over.string());
  EXPECT_NE(refused.find("body too large or broken"), std::string::npos) << refused;
  EXPECT_FALSE(std::filesystem::exists(r.share / "big2"));
}

std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  return 0;
}

TEST(LanServerCurl, UnauthorisedBodyIsNeverBuffered) {
  Running r;
  const std::filesystem::path big = r.root.path() / "big";
  { std::ofstream touch(big); }
  std::filesystem::resize_file(big, 300u * 1024 * 1024);
  const std::size_t before = resident_kib();
  const std::string u = r.base_url();
  const std::string reply =
      r.status_and_body("'" + u + "/v1/file?path=x' -X PUT --data-binary @" + big.string(), false);
  EXPECT_NE(reply.find("401"), std::string::npos) << reply;
  const std::string pairing = r.status_and_body(u + "/pair2/start -X POST --data-binary @" + big.string(), false);
  EXPECT_NE(pairing.find("413"), std::string::npos) << pairing;
  EXPECT_LT(resident_kib(), before + 64 * 1024);
  EXPECT_FALSE(std::filesystem::exists(r.share / "x"));
}

TEST(LanServerOpenssl, OnlyTls12And13AndNoAlpn) {
  Running r;
  const std::string connect = "echo | openssl s_client -connect 127.0.0.1:" + std::to_string(r.lan->port());
  EXPECT_EQ(run(connect + " -tls1_2 >/dev/null 2>&1").status, 0);
  EXPECT_EQ(run(connect + " -tls1_3 >/dev/null 2>&1").status, 0);
  EXPECT_NE(run(connect + " -tls1_1 >/dev/null 2>&1").status, 0);
  EXPECT_NE(run(connect + " -tls1 >/dev/null 2>&1").status, 0);
  const auto alpn = run(connect + " -alpn h2,http/1.1 2>&1");
  EXPECT_NE(alpn.output.find("No ALPN negotiated"), std::string::npos) << alpn.output;
}

// A TCP connection to the server; whether the server closes it within 10 s.
int connect_local(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool closed_by_server(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  char byte = 0;
  for (int i = 0; i < 100; ++i) {
    if (::poll(&waiting, 1, 100) > 0) return ::recv(fd, &byte, 1, 0) <= 0 || closed_by_server(fd);
  }
  return false;
}

struct TlsClient {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = nullptr;
  int fd = -1;
  explicit TlsClient(std::uint16_t port) {
    fd = connect_local(port);
    ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
  }
  ~TlsClient() {
    SSL_free(ssl);
    SSL_CTX_free(context);
    if (fd >= 0) ::close(fd);
  }
  // Whether the server ended the connection within 10 s.
  bool dropped() {
    char buffer[512];
    for (int i = 0; i < 100; ++i) {
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) return true;
    }
    return false;
  }
};

TEST(LanServerLimits, SlowAndIdleClientsAreDropped) {
  server::ConnectionLimits limits;
  limits.handshake = std::chrono::milliseconds(300);
  limits.head = std::chrono::milliseconds(300);
  limits.idle = std::chrono::milliseconds(300);
  Running r(limits);
  // No handshake at all.
  const int silent = connect_local(r.lan->port());
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(closed_by_server(silent));
  ::close(silent);
  // A handshake, then nothing.
  TlsClient idle(r.lan->port());
  ASSERT_EQ(SSL_connect(idle.ssl), 1);
  EXPECT_TRUE(idle.dropped());
  // Half a request head, then nothing.
  TlsClient slow(r.lan->port());
  ASSERT_EQ(SSL_connect(slow.ssl), 1);
  const std::string part = "GET /v1/list HTTP/1.1\r\nHost: x\r\n";
  ASSERT_GT(SSL_write(slow.ssl, part.data(), static_cast<int>(part.size())), 0);
  EXPECT_TRUE(slow.dropped());
  // The server still answers new clients.
  EXPECT_EQ(r.status_and_body(r.base_url() + "/v1/list"), "[] 200");
}

TEST(LanServerLimits, EndlessHeadIsCutAtItsLimit) {
  Running r;
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // our end writes into a closed socket
  const std::size_t before = resident_kib();
  TlsClient flood(r.lan->port());
  ASSERT_EQ(SSL_connect(flood.ssl), 1);
  const std::string junk(64 * 1024, 'A');
  int written = 0;
  for (int i = 0; i < 64; ++i) {
    const int n = SSL_write(flood.ssl, junk.data(), static_cast<int>(junk.size()));
    if (n <= 0) break;
    written += n;
  }
  EXPECT_TRUE(written < 4 * 1024 * 1024 || flood.dropped());
  EXPECT_LT(resident_kib(), before + 16 * 1024);
  std::signal(SIGPIPE, previous);
}

TEST(LanServerLimits, ConnectionsOverTheCapAreRefused) {
  server::ConnectionLimits limits;
  limits.max_connections = 2;
  Running r(limits);
  TlsClient first(r.lan->port());
  TlsClient second(r.lan->port());
  ASSERT_EQ(SSL_connect(first.ssl), 1);
  ASSERT_EQ(SSL_connect(second.ssl), 1);
  TlsClient third(r.lan->port());
  EXPECT_NE(SSL_connect(third.ssl), 1);
}

TEST(LanServerLifecycle, RestartKeepsIdentityPortAndDevices) {
  base::testing::TempDir root("lan-life");
  std::uint16_t port = 0;
  std::string cert;
  {
    auto first = server::LanSyncServer::start(root.path() / "share", root.path() / "lan-server");
    ASSERT_TRUE(first) << first.error().display();
    port = (*first)->port();
    cert = (*first)->cert_der_b64();
    server::register_device((*first)->state(), "kept", std::nullopt);
    EXPECT_EQ(read_text(root.path() / "lan-server" / "listen.port"), std::to_string(port));
  }
  auto second = server::LanSyncServer::start(root.path() / "share", root.path() / "lan-server");
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ((*second)->port(), port);
  EXPECT_EQ((*second)->cert_der_b64(), cert);
  EXPECT_EQ(server::paired_devices((*second)->state()).size(), 1u);
  EXPECT_EQ((*second)->pairing_code().size(), 6u);
}

TEST(LanServerLifecycle, PortFileAndBadIdentityFiles) {
  EXPECT_EQ(server::parse_port_text("+8443\n"), 8443);
  EXPECT_EQ(server::parse_port_text(" 80 "), 80);
  for (const std::string bad : {"-1", "70000", "abc", "", "+", "1 2"})
    EXPECT_EQ(server::parse_port_text(bad), std::nullopt) << bad;

  base::testing::TempDir root("lan-life");
  write_text(root.path() / "lan-server" / "lan-server.cert.pem",
             "-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n");
  write_text(root.path() / "lan-server" / "lan-server.key.pem",
             "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  auto failed = server::LanSyncServer::start(root.path() / "share", root.path() / "lan-server");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display().find("lan-sync cert pem parse") != std::string::npos, true)
      << failed.error().display();
  EXPECT_NE(read_text(root.path() / "lan-server" / "lan-server.cert.pem").find("!!"), std::string::npos);
}

}  // namespace lan_server_tls_test
