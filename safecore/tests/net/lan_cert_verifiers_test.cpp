// The LAN client's two certificate checks, in real TLS handshakes against a
// loopback server whose certificates `openssl req` made for the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "base/encoding.hpp"
#include "safecore/lan_sync/client/cert_verifiers.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/net/support/net_stand_in.hpp"

namespace lan_cert_verifiers_test {

using safecore::lan_sync::client::FingerprintVerifier;
using safecore::lan_sync::client::PinnedCertVerifier;
using safecore::lan_sync::client::ServerCertVerifier;

struct Handshake {
  bool completed = false;
  long verify_result = X509_V_OK;
};

// One TLS handshake with no trust anchors at all: only the verifier decides.
Handshake handshake(int port, const ServerCertVerifier& verifier, int max_version) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(context.get(), max_version);
  verifier.install(context.get());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Handshake result;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    SSL* ssl = SSL_new(context.get());
    SSL_set_fd(ssl, fd);
    result.completed = SSL_connect(ssl) == 1;
    result.verify_result = SSL_get_verify_result(ssl);
    if (result.completed) SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ::close(fd);
  return result;
}

std::filesystem::path made_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  return folder;
}

class LanCertVerifiers : public ::testing::Test {
 protected:
  safecore::test::TempDir dir;
  net_stand_in::Server server{made_folder(dir / "server"),
                              [](const net_stand_in::Request&) { return net_stand_in::Reply{}; }};
  std::vector<std::uint8_t> server_der = net_stand_in::certificate_der(server.certificates().server_cert);
  std::vector<std::uint8_t> other_der =
      net_stand_in::certificate_der(test_support::make_test_certificates(made_folder(dir / "other")).server_cert);
};

TEST_F(LanCertVerifiers, ThePinnedCertificateAloneIsAccepted) {
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    const auto accepted = handshake(server.port(), PinnedCertVerifier(server_der), version);
    EXPECT_TRUE(accepted.completed) << version;
    const auto refused = handshake(server.port(), PinnedCertVerifier(other_der), version);
    EXPECT_FALSE(refused.completed) << version;
    EXPECT_EQ(refused.verify_result, X509_V_ERR_APPLICATION_VERIFICATION) << version;
  }
  std::vector<std::uint8_t> longer = server_der;
  longer.push_back(0);
  EXPECT_FALSE(PinnedCertVerifier(longer).accepts(server_der));
  EXPECT_FALSE(PinnedCertVerifier({}).accepts(server_der));
  EXPECT_TRUE(PinnedCertVerifier(server_der).accepts(server_der));
}

TEST_F(LanCertVerifiers, TheFingerprintMustBeTheLowerCaseHexOfTheDerDigest) {
  const std::string fingerprint = base::hex_encode(net_stand_in::certificate_sha256(server.certificates().server_cert));
  ASSERT_EQ(safecore::lan_sync::client::sha256_hex(server_der), fingerprint);
  ASSERT_EQ(fingerprint.size(), 64u);
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION})
    EXPECT_TRUE(handshake(server.port(), FingerprintVerifier(fingerprint), version).completed) << version;

  std::string upper = fingerprint;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string refused[] = {upper, safecore::lan_sync::client::sha256_hex(other_der), fingerprint + "0",
                                 fingerprint.substr(0, 63), ""};
  for (const std::string& text : refused) {
    EXPECT_FALSE(FingerprintVerifier(text).accepts(server_der)) << text;
  }
  const auto other = handshake(server.port(), FingerprintVerifier(refused[1]), TLS1_3_VERSION);
  EXPECT_FALSE(other.completed);
  EXPECT_EQ(other.verify_result, X509_V_ERR_APPLICATION_VERIFICATION);
}

}  // namespace lan_cert_verifiers_test
