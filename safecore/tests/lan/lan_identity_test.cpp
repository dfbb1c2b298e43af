// The LAN server's identity, checked with openssl(1), and the device file's
// reading, writing and migration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "safecore/lan_sync/devices.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"

namespace lan_identity_test {

namespace lan = safecore::lan_sync;
using lan_test_support::read_text;
using lan_test_support::run;
using lan_test_support::trim;
using lan_test_support::write_text;

std::string cert_file(const base::testing::TempDir& dir) { return (dir.path() / "lan-server.cert.pem").string(); }

TEST(LanIdentityOpenssl, CertificateAsOpensslSeesIt) {
  base::testing::TempDir dir("lan-identity");
  auto pem = lan::load_or_create_identity(dir.path());
  ASSERT_TRUE(pem) << pem.error().display();
  auto text = run("openssl x509 -noout -text -in " + cert_file(dir));
  ASSERT_EQ(text.status, 0);
  EXPECT_NE(text.output.find("ASN1 OID: prime256v1"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("ecdsa-with-SHA256"), std::string::npos);
  EXPECT_NE(text.output.find("DNS:orbalen-lan"), std::string::npos);
  EXPECT_NE(text.output.find("Not Before: Jan  1 00:00:00 1975 GMT"), std::string::npos);
  EXPECT_NE(text.output.find("Not After : Jan  1 00:00:00 4096 GMT"), std::string::npos);
  EXPECT_NE(text.output.find("Subject: CN = orbalen-lan"), std::string::npos);
  auto key_check = run("openssl pkey -noout -in " + (dir.path() / "lan-server.key.pem").string() + " && echo ok");
  EXPECT_EQ(key_check.output, "ok\n");
  EXPECT_TRUE(pem->key_pem.view().starts_with("-----BEGIN PRIVATE KEY-----"));  // PKCS#8

  auto der = lan::parse_pem(pem->cert_pem);
  ASSERT_TRUE(der);
  auto digest = run("openssl x509 -outform DER -in " + cert_file(dir) + " | sha256sum");
  EXPECT_EQ(digest.output.substr(0, 64), lan::sha256_hex(*der));
  struct stat key_stat {};
  ASSERT_EQ(::stat((dir.path() / "lan-server.key.pem").c_str(), &key_stat), 0);
  EXPECT_EQ(key_stat.st_mode & 0777, 0600u);
}

TEST(LanIdentity, SurvivesRestartsAndReadsCrlf) {
  base::testing::TempDir dir("lan-identity");
  auto first = lan::load_or_create_identity(dir.path());
  auto second = lan::load_or_create_identity(dir.path());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->cert_pem, second->cert_pem);
  std::string crlf;
  for (char c : first->cert_pem) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  EXPECT_EQ(lan::parse_pem(crlf), lan::parse_pem(first->cert_pem));
  EXPECT_FALSE(lan::parse_pem("-----BEGIN X-----\nnot base64!\n-----END X-----\n"));
  // Only the key gone: a new pair.
  std::filesystem::remove(dir.path() / "lan-server.key.pem");
  auto third = lan::load_or_create_identity(dir.path());
  ASSERT_TRUE(third);
  EXPECT_NE(third->cert_pem, first->cert_pem);
}

TEST(LanIdentity, MismatchedFilesFailTheTlsContext) {
  base::testing::TempDir a("lan-identity");
  base::testing::TempDir b("lan-identity");
  auto one = lan::load_or_create_identity(a.path());
  auto two = lan::load_or_create_identity(b.path());
  ASSERT_TRUE(one && two);
  auto cert = lan::parse_pem(one->cert_pem);
  auto key = lan::parse_pem(two->key_pem.view());
  auto context = lan::tls_server_context(*cert, *key);
  ASSERT_FALSE(context);
  EXPECT_TRUE(context.error().display().find("lan-sync tls: ") != std::string::npos) << context.error().display();
  EXPECT_TRUE(lan::tls_server_context(*cert, *lan::parse_pem(one->key_pem.view())));
}

TEST(LanDevices, ReadingTable) {
  const std::string digest(64, 'a');
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"[]", true},
      {"[]  \n", true},
      {"[] x", false},
      {R"([{"id":"1","token_sha256":"t"}])", true},
      {R"([{"token_sha256":"t"}])", false},
      {R"([{"id":"1"}])", false},
      {R"([{"id":"1","id":"2","token_sha256":"t"}])", false},
      {R"([{"id":"1","token_sha256":"t","paired_at":-1}])", false},
      {R"([{"id":"1","token_sha256":"t","paired_at":1.5}])", false},
      {R"([{"id":"1","token_sha256":"t","last_seen":"1"}])", false},
      {R"([{"id":"1","token_sha256":"t","last_seen":18446744073709551615,"x":[1]}])", true},
      {R"([{"id":"1","token_sha256":"t","device_id":null}])", true},
  };
  for (const Case& c : cases) EXPECT_EQ(lan::parse_devices(c.text).has_value(), c.accepted) << c.text;
  auto read = lan::parse_devices(R"([{"token_sha256":"t","id":"1","device_id":null}])");
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0].name, "");
  EXPECT_EQ(lan::devices_text(*read), R"([{"id":"1","name":"","paired_at":0,"last_seen":0,"token_sha256":"t"}])");
  (*read)[0].device_id = "ab";
  EXPECT_EQ(lan::devices_text(*read),
            R"([{"id":"1","name":"","paired_at":0,"last_seen":0,"device_id":"ab","token_sha256":"t"}])");
}

TEST(LanDevices, MigrationOfTheOlderTokensFile) {
  base::testing::TempDir dir("lan-devices");
  write_text(dir.path() / "lan-server.tokens.json", R"(["t1","t2","t3"])");
  auto devices = lan::load_devices(dir.path());
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_NE(devices[0].id, devices[1].id);
  EXPECT_EQ(devices[0].id.size(), 16u);
  EXPECT_EQ(devices[2].token_sha256,
            lan::sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("t3"), 2)));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "lan-server.tokens.json"));
  const std::string saved = read_text(dir.path() / "lan-server.devices.json");
  EXPECT_EQ(saved.find("t1\""), std::string::npos);
  EXPECT_EQ(lan::load_devices(dir.path()), devices);

  base::testing::TempDir other("lan-devices");
  write_text(other.path() / "lan-server.devices.json", "[]");
  write_text(other.path() / "lan-server.tokens.json", R"(["t1"])");
  EXPECT_TRUE(lan::load_devices(other.path()).empty());
  EXPECT_TRUE(std::filesystem::exists(other.path() / "lan-server.tokens.json"));

  base::testing::TempDir empty("lan-devices");
  write_text(empty.path() / "lan-server.tokens.json", "[]");
  EXPECT_TRUE(lan::load_devices(empty.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(empty.path() / "lan-server.tokens.json"));
  EXPECT_FALSE(std::filesystem::exists(empty.path() / "lan-server.devices.json"));
}

}  // namespace lan_identity_test
