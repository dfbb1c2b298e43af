// Starting, reading and stopping the LAN server through the sync API, the
// default share folder's configuration, pairing with python-spake2 over
// TLS, and the server's end when the vault locks.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/tests/log_capture.hpp"
#include "safecore/api/sync/lan_server_control.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/lan_sync/server/lan_address.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"
#include "safecore/tests/sync_api_support.hpp"

namespace lan_server_control_test {

namespace api = safecore::api::sync;
namespace server = safecore::lan_sync::server;
using lan_test_support::peer_script;
using lan_test_support::run;
using lan_test_support::trim;

class LanServerControl : public sync_api_support::SyncVaultTest {
 protected:
  ~LanServerControl() override { (void)api::stop_lan_sync_server(state, std::string("default")); }
};

TEST_F(LanServerControl, StartStatusStopWithTheDefaultShareFolder) {
  auto started = api::start_lan_sync_server(state, std::nullopt, std::nullopt);
  ASSERT_TRUE(started) << started.error().describe();
  EXPECT_TRUE(started->running);
  EXPECT_NE(started->port, 0);
  EXPECT_EQ(started->pairing_code.size(), 6u);
  EXPECT_FALSE(started->cert_der_b64.empty());
  EXPECT_TRUE(std::filesystem::is_directory(vault() / "lan-share"));
  auto config = api::read_sync_config(vault() / "sync.config.json");
  ASSERT_TRUE(config && *config);
  EXPECT_EQ((*config)->provider, "lan_share");
  EXPECT_EQ((*config)->conflict_policy, "lww");
  EXPECT_EQ((*config)->folder_path, (vault() / "lan-share").string());

  auto again = api::start_lan_sync_server(state, std::nullopt, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->port, started->port);
  EXPECT_EQ(again->cert_der_b64, started->cert_der_b64);
  auto status = api::lan_sync_server_status(state);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->running);
  EXPECT_EQ(status->pairing_code, again->pairing_code);

  ASSERT_TRUE(api::stop_lan_sync_server(state, std::nullopt));
  EXPECT_FALSE(sync_api_support::exists(vault() / "sync.config.json"));
  auto stopped = api::lan_sync_server_status(state);
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->running);
  EXPECT_EQ(stopped->port, 0);
  EXPECT_TRUE(stopped->pairing_code.empty());
  EXPECT_TRUE(stopped->cert_der_b64.empty());
  EXPECT_TRUE(sync_api_support::exists(vault() / "lan-server" / "lan-server.devices.json"));
}

TEST_F(LanServerControl, OtherProvidersAndFoldersKeepTheirConfiguration) {
  api::SyncConfig webdav;
  webdav.provider = "webdav";
  webdav.conflict_policy = "lww";
  webdav.webdav_url = "https://dav.example/";
  ASSERT_TRUE(api::write_sync_config(vault() / "sync.config.json", webdav));
  ASSERT_TRUE(api::start_lan_sync_server(state, std::nullopt, std::nullopt));
  ASSERT_TRUE(api::stop_lan_sync_server(state, std::nullopt));
  auto kept = api::read_sync_config(vault() / "sync.config.json");
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ(**kept, webdav);

  const auto chosen = dir.path() / "chosen";
  ASSERT_TRUE(std::filesystem::remove(vault() / "sync.config.json"));
  auto started = api::start_lan_sync_server(state, "  " + chosen.string() + " ", std::nullopt);
  ASSERT_TRUE(started) << started.error().describe();
  EXPECT_TRUE(std::filesystem::is_directory(chosen));
  EXPECT_FALSE(sync_api_support::exists(vault() / "sync.config.json"));
}

TEST_F(LanServerControl, LockedVaultStartsNothing) {
  add_locked_vault("other");
  auto refused = api::start_lan_sync_server(state, std::nullopt, std::string("other"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().describe(), safecore::FfiError(safecore::FfiError::NotUnlocked{}).display());
  EXPECT_FALSE(sync_api_support::exists(vault("other") / "lan-share"));
  EXPECT_FALSE(sync_api_support::exists(vault("other") / "lan-server"));
  auto status = api::lan_sync_server_status(state);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->running);
}

TEST_F(LanServerControl, PythonSpake2PairsOverTls) {
  auto started = api::start_lan_sync_server(state, std::nullopt, std::nullopt);
  ASSERT_TRUE(started);
  const std::string cafile = (vault() / "lan-server" / "lan-server.cert.pem").string();
  auto paired = run(peer_script() + " pair " + std::to_string(started->port) + " " + cafile + " " +
                    std::string(started->pairing_code.view()) + " Phone ABCD");
  ASSERT_EQ(paired.status, 0) << paired.output;
  const std::string token = trim(paired.output);
  EXPECT_EQ(token.size(), 64u);
  auto devices = safecore::lan_sync::load_devices(vault() / "lan-server");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "Phone");
  EXPECT_EQ(devices[0].device_id, "abcd");
  // The window closed with the pairing; a wrong code after a new window fails.
  auto reopened = api::start_lan_sync_server(state, std::nullopt, std::nullopt);
  ASSERT_TRUE(reopened);
  const std::string wrong = reopened->pairing_code.view() == "000000" ? "111111" : "000000";
  auto refused = run(peer_script() + " pair " + std::to_string(started->port) + " " + cafile + " " + wrong + " X ''");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(trim(refused.output), "finish 403 pairing rejected");
}

TEST_F(LanServerControl, LockingTearsTheServerDown) {
  ASSERT_TRUE(api::start_lan_sync_server(state, std::nullopt, std::nullopt));
  base::testing::LogCapture log;
  lock_everything();
  EXPECT_TRUE(log.contains("[Orbalen] lan sync server stopped (vault locked)"));
  auto status = api::lan_sync_server_status(state);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->running);
  auto config = api::read_sync_config(vault() / "sync.config.json");
  ASSERT_TRUE(config && *config);  // locking leaves the configuration
}

TEST(LanLocalAddress, ChoiceAmongInterfaces) {
  using server::InterfaceAddress;
  const std::vector<InterfaceAddress> listed = {
      {"lo", "127.0.0.1", true, false, true},         {"docker0", "172.17.0.1", true, true, false},
      {"virbr0", "192.168.122.1", true, true, false}, {"veth12", "10.1.0.1", true, true, false},
      {"wlan0", "8.8.8.8", true, true, false},        {"eth1", "10.0.0.5", true, true, false},
      {"eth0", "192.168.1.20", true, true, false},
  };
  EXPECT_EQ(server::choose_lan_address(listed, std::string("eth0")), "192.168.1.20");
  EXPECT_EQ(server::choose_lan_address(listed, std::nullopt), "10.0.0.5");
  EXPECT_EQ(server::choose_lan_address(std::span(listed).first(5), std::string("docker0")), "");
  EXPECT_TRUE(server::is_private_ipv4("172.31.255.255"));
  EXPECT_FALSE(server::is_private_ipv4("172.32.0.1"));
  EXPECT_FALSE(server::is_private_ipv4("192.169.0.1"));
}

// In a network namespace of its own (a child process): a veth pair named
// like Docker's bridge listed first, a second private network, and the
// default route through a third.
TEST(LanLocalAddressNamespace, DefaultRouteFirstAndBridgesNever) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    std::string out = "unshare";
    if (::unshare(CLONE_NEWNET) == 0) {
      const char* setup =
          "ip link add docker0 type veth peer name dpeer && ip addr add 172.17.0.1/16 dev docker0 && "
          "ip link set docker0 up && ip link set dpeer up && "
          "ip link add lan1 type veth peer name lpeer && ip addr add 10.9.0.2/24 dev lan1 && "
          "ip link set lan1 up && ip link set lpeer up && "
          "ip link add eth0 type veth peer name epeer && ip addr add 192.168.50.2/24 dev eth0 && "
          "ip link set eth0 up && ip link set epeer up && ip route add default via 192.168.50.1 dev eth0";
      out = std::system(setup) == 0 ? server::local_lan_address() : "setup";
      out += " ";
      out += std::system("ip route del default") == 0 ? server::local_lan_address() : "route";
    }
    (void)!::write(report[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string got;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A container without the right to make network namespaces cannot run this.
  if (got == "unshare") GTEST_SKIP() << "network namespaces are not permitted here";
  EXPECT_EQ(got, "192.168.50.2 10.9.0.2");
}

}  // namespace lan_server_control_test
