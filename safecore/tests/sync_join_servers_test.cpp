// Joining, adopting and rejoining through real servers: a vault another
// computer keeps on `rclone serve webdav` or serves from its LAN server
// (joined by pairing code and by token), and a vault kept on s3rver adopted
// and rejoined after a rotation.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/lan_server_control.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/sync_adopt/adopt.hpp"
#include "safecore/api/sync_adopt/rejoin.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/lan/lan_client_support.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"

namespace sync_join_servers_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using sync_device_support::Device;
using sync_join_support::FreshComputer;

const sync_join_support::ItemsSeen two_items = {{"Bank", {}}, {"Mail", {}}};

void expect_quiet_next_round(safecore::session::CoreState& state) {
  auto next = sync::sync_now_with_decisions(state, std::nullopt, {});
  ASSERT_TRUE(next) << next.error().describe();
  EXPECT_EQ(next->uploaded, 0u);
  EXPECT_EQ(next->downloaded, 0u);
}

void sync_now(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
}

// ---- WebDAV

class JoinRclone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = dav.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav.running()) << dav.log();
  }
  std::string url() const { return dav.origin() + "/vaults"; }

  base::testing::TempDir remote{"orbalen-join-dav"};
  dav_servers::DavServer dav{dav_servers::DavKind::rclone, remote.path()};
  safecore::test::TestAccount account = safecore::test::shared_account();
  Device other{account};
  FreshComputer fresh;
};

TEST_F(JoinRclone, AFreshComputerJoinsAndItsNextRoundChangesNothing) {
  auto configured = sync::configure_webdav(
      other.state(),
      {url(), std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), std::nullopt},
      {});
  ASSERT_TRUE(configured) << configured.error().describe();
  other.create("Mail");
  other.create("Bank");
  sync_now(other);

  sync::WireJoinArguments wire;
  wire.provider = "webdav";
  wire.webdav_url = url();
  wire.webdav_username = std::string(dav_servers::user);
  sync::SyncSecrets secrets;
  secrets.webdav_password = base::SecretString(std::string(dav_servers::password));
  auto request = sync::join_request_from_wire(std::move(wire), std::move(secrets),
                                              base::SecretString(safecore::test::test_password), {}, {});
  ASSERT_TRUE(request);
  auto joined = fresh.join(std::move(*request));
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_EQ(sync_join_support::active_vault_items(fresh.state()), two_items);
  expect_quiet_next_round(fresh.state());
}

// ---- A paired computer's LAN server

class JoinLanServer : public ::testing::Test {
 protected:
  ~JoinLanServer() override { (void)safecore::lan_sync::server::stop_running_server(); }
  void SetUp() override {
    auto started = sync::start_lan_sync_server(other.state(), std::nullopt, std::string("default"), {});
    ASSERT_TRUE(started) << started.error().describe();
    info = *started;
    other.create("Mail");
    other.create("Bank");
    sync_now(other);  // into the share folder the server serves
  }
  sync::WireJoinArguments lan_wire() const {
    sync::WireJoinArguments wire;
    wire.provider = "lan";
    wire.lan_host = "127.0.0.1";
    wire.lan_port = info.port;
    wire.lan_cert_der_b64 = info.cert_der_b64;
    return wire;
  }
  void join_and_check(sync::WireJoinArguments wire) {
    auto request =
        sync::join_request_from_wire(std::move(wire), {}, base::SecretString(safecore::test::test_password), {}, {});
    ASSERT_TRUE(request) << request.error().display();
    auto joined = fresh.join(std::move(*request));
    ASSERT_TRUE(joined) << joined.error().describe();
    EXPECT_EQ(sync_join_support::active_vault_items(fresh.state()), two_items);
    expect_quiet_next_round(fresh.state());
  }

  safecore::test::TestAccount account = safecore::test::shared_account();
  Device other{account};
  FreshComputer fresh;
  sync::LanServerInfoDto info;
};

TEST_F(JoinLanServer, ByPairingCode) {
  auto wire = lan_wire();
  wire.lan_pairing_code = base::SecretString(std::string(info.pairing_code.view()));
  join_and_check(std::move(wire));
}

TEST_F(JoinLanServer, ByTokenWithoutPairingAgain) {
  auto token = sync::lan_pair_now("127.0.0.1", info.port, info.cert_der_b64, info.pairing_code);
  ASSERT_TRUE(token) << token.error().describe();
  ASSERT_TRUE(sync::close_lan_pairing_now());  // a pairing now would be refused
  auto wire = lan_wire();
  wire.lan_token = *token;
  wire.lan_pairing_code = base::SecretString("000000");
  join_and_check(std::move(wire));
}

TEST_F(JoinLanServer, AnUnreachablePeerNamesItsAddressAndWritesNothing) {
  auto wire = lan_wire();
  const std::uint16_t closed = lan_client_support::closed_port();
  wire.lan_port = closed;
  wire.lan_pairing_code = base::SecretString(std::string(info.pairing_code.view()));
  auto request =
      sync::join_request_from_wire(std::move(wire), {}, base::SecretString(safecore::test::test_password), {}, {});
  ASSERT_TRUE(request);
  auto joined = fresh.join(std::move(*request));
  ASSERT_FALSE(joined);
  const auto* unavailable = joined.error().ffi_error()->get_if<safecore::FfiError::Unavailable>();
  ASSERT_NE(unavailable, nullptr) << joined.error().describe();
  EXPECT_TRUE(unavailable->text.starts_with("lan unreachable 127.0.0.1:" + std::to_string(closed) + ": "));
  // Only the installation's LAN client id, which pairing makes first.
  EXPECT_EQ(sync_join_support::tree_of(fresh.data()), std::vector<std::string>{"lan-client-id"});
}

// ---- s3rver

const fs::path s3rver_script = ORBALEN_SOURCE_DIR "/safecore/tests/net/s3rver/node_modules/s3rver/bin/s3rver.js";

class S3rverAdoptRejoin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(s3rver_script)) GTEST_SKIP() << "s3rver is not installed (scripts/setup runs npm ci)";
    server = dav_servers::start_s3rver(s3rver_script, folder.path(), port);
    ASSERT_TRUE(dav_servers::accepts_connections(port)) << "s3rver did not start";
  }
  void configure(Device& device) {
    auto configured = sync::configure_s3(
        device.state(),
        {"vault", "us-east-1", "S3RVER", base::SecretString("S3RVER"), "http://127.0.0.1:" + std::to_string(port)}, {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }

  base::testing::TempDir folder{"orbalen-join-s3rver"};
  int port = dav_servers::free_loopback_port();
  std::unique_ptr<dav_servers::Child> server;
  safecore::test::TestAccount account = safecore::test::shared_account();
};

TEST_F(S3rverAdoptRejoin, AnotherAccountsVaultIsAdoptedAndRejoinedAfterARotation) {
  constexpr std::string_view other_password = "the other computer's password";
  safecore::test::TestAccount other_account = safecore::test::make_account(other_password);
  Device other(other_account);
  configure(other);
  other.create("Mail");
  sync_now(other);

  Device mine(account);
  configure(mine);
  mine.create("Mine");
  auto adopted = safecore::api::sync_adopt::adopt_remote_vault_and_merge(
      mine.state(), base::SecretString(other_password), std::nullopt);
  ASSERT_TRUE(adopted) << adopted.error().describe();
  EXPECT_EQ(adopted->merged_items, 1u);
  EXPECT_EQ(adopted->push_error, std::nullopt);
  EXPECT_EQ(sync_join_support::active_vault_items(mine.state()),
            (sync_join_support::ItemsSeen{{"Mail", {}}, {"Mine", {}}}));

  sync_now(other);
  auto rotated = safecore::api::rekey::change_master_password_and_rotate_keys(
      other.state(), base::SecretString(other_password), base::SecretString("rotated"), safecore::test::fast_kdf);
  ASSERT_TRUE(rotated) << rotated.error().describe();
  auto stopped = sync::sync_now_with_decisions(mine.state(), std::nullopt, {});
  ASSERT_FALSE(stopped);
  auto rejoined = safecore::api::rekey::rejoin_rekeyed_vault(mine.state(), base::SecretString("rotated"), std::nullopt);
  ASSERT_TRUE(rejoined) << rejoined.error().describe();
  EXPECT_EQ(sync_join_support::active_vault_items(mine.state()),
            (sync_join_support::ItemsSeen{{"Mail", {}}, {"Mine", {}}}));
}

}  // namespace sync_join_servers_test
