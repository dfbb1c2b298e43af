// test_webdav_connection: against `rclone serve webdav`, and the address and
// fingerprint refusals that come before any request.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/tests/temp_dir.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"

namespace sync_webdav_connection_test {

using safecore::FfiError;
namespace sync = safecore::api::sync;

// Starts a fresh server for each test. A missing program skips the test, while one that is
// installed but does not start fails it.
struct SyncWebDavConnection : ::testing::Test {
  void SetUp() override {
    if (const auto missing = server.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
    ASSERT_TRUE(server.running()) << "rclone did not start\n" << server.log();
  }
  // Declared before the server that works in it, so it is destroyed after the server.
  base::testing::TempDir folder{"orbalen-dav-connection"};
  dav_servers::DavServer server{dav_servers::DavKind::rclone, folder.path()};
};

TEST_F(SyncWebDavConnection, SucceedsCreatingTheFolderAndSaysTheServerRefusedAWrongPassword) {
  // Names two nested folders, which the successful call has to leave behind on the server's disk.
  const std::string url = server.origin() + "/orbalen/vaults/";
  auto tested = sync::test_webdav_connection(url, std::string(dav_servers::user),
                                             base::SecretString(std::string(dav_servers::password)), std::nullopt);
  ASSERT_TRUE(tested) << tested.error().debug();
  EXPECT_TRUE(std::filesystem::is_directory(server.root() / "orbalen" / "vaults"));

  // The blank fingerprint must count as none given: the expected error is the refused password,
  // not the InvalidInput that a malformed fingerprint gets below.
  auto refused =
      sync::test_webdav_connection(url, std::string(dav_servers::user), base::SecretString("wrong"), std::string("  "));
  ASSERT_FALSE(refused);
  // The server's password, not the master password, was wrong.
  EXPECT_EQ(refused.error(), FfiError(FfiError::Unavailable{std::string(safecore::sync_auth_failed_text)}));
}

TEST(TestWebDavConnection, RefusesBeforeAnyRequest) {
  struct Case {
    std::string url;
    std::optional<std::string> cert;
    std::string text;
  };
  // Each row breaks one rule: plain http to another host, a login inside the address, and a
  // fingerprint of two bytes where SHA-256 has 32.
  const Case cases[] = {
      {"http://dav.example/", std::nullopt, "server_url must use https:// (http:// only for this computer)"},
      {"https://anna:pw@dav.example/", std::nullopt, "server_url must not contain a user name or password"},
      {"https://dav.example/", std::string("ab:cd"), "cert_sha256 is not a SHA-256 fingerprint"},
  };
  for (const Case& c : cases) {
    auto refused = sync::test_webdav_connection(c.url, "anna", base::SecretString("pw"), c.cert);
    ASSERT_FALSE(refused) << c.url;
    // InvalidInput with this exact text shows that the check on the input refused it; the .example
    // hosts are reserved names with no server to answer.
    EXPECT_EQ(refused.error(), FfiError(FfiError::InvalidInput{c.text})) << c.url;
  }
}

}  // namespace sync_webdav_connection_test
