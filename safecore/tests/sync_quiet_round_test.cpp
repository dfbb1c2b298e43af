// A round with nothing changed on either computer, through real servers on
// loopback (Apache mod_dav, nginx dav, `rclone serve webdav`, s3rver) with a
// counting proxy in front: once a round has settled, the next one asks
// whether the manifest changed (If-None-Match, or HEAD on S3) and downloads
// neither the manifest nor any listing; an edit made on the other computer
// is still fetched and shown by the next round.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/proxied_sync_server.hpp"
#include "safecore/tests/sync_device_support.hpp"

namespace sync_quiet_round_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using sync_device_support::Device;

using Server = dav_servers::SyncServer;

void sync_now(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
}

bool is_manifest_body(const fault_proxy::FaultProxy::Exchange& exchange) {
  return exchange.request.starts_with("GET ") && exchange.request.find("sync.manifest.enc") != std::string::npos &&
         exchange.status.find(" 200") != std::string::npos;
}

// A request that lists a folder or a bucket.
bool is_listing(const fault_proxy::FaultProxy::Exchange& exchange) {
  const std::string& line = exchange.request;
  return line.find("/items") != std::string::npos || line.find("/attachments") != std::string::npos ||
         line.find("list-type") != std::string::npos || line.find("prefix=") != std::string::npos;
}

class QuietRoundServers : public proxied_sync_server::ProxiedSyncServer {
 protected:
  // Rounds until one has settled with the store; a WebDAV server's token is
  // trusted only once it is older than the server's clock tick.
  void settle(Device& device) {
    const fs::path seen = device.vault() / "sync.seen.json";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      sync_now(device);
      if (fs::exists(seen)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    FAIL() << "no round settled";
  }

  // The exchanges of one round of `device`, once the proxy has seen them end.
  std::vector<fault_proxy::FaultProxy::Exchange> round_exchanges(Device& device) {
    proxy->count_from_zero();
    sync_now(device);
    proxy->wait_until_served();
    return proxy->exchanges();
  }
};

TEST_P(QuietRoundServers, NoChangeRoundSkipsTheManifestAndStillSeesTheOtherComputer) {
  auto account = safecore::test::make_account();
  Device a{account};
  std::vector<std::string> ids;
  for (int n = 0; n < 40; ++n) ids.push_back(a.create("Item " + std::to_string(n)));
  Device b{a, account};
  configure(a);
  sync_now(a);
  configure(b);
  sync_now(b);
  settle(a);
  settle(b);

  const auto quiet = round_exchanges(a);
  std::uint64_t bytes = 0;
  std::string seen;
  for (const auto& exchange : quiet) {
    bytes += exchange.bytes;
    seen += exchange.request + " -> " + exchange.status + "\n";
    EXPECT_FALSE(is_manifest_body(exchange)) << exchange.request;
    EXPECT_FALSE(is_listing(exchange)) << exchange.request;
  }
  EXPECT_FALSE(quiet.empty());
  std::uint64_t manifest_size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(server_root()))
    if (entry.path().filename().string().starts_with("sync.manifest.enc") && entry.is_regular_file())
      manifest_size = std::max<std::uint64_t>(manifest_size, entry.file_size());
  ASSERT_GT(manifest_size, 0u);
  EXPECT_LT(bytes, 2 * manifest_size) << seen;
  RecordProperty("quiet_requests", static_cast<int>(quiet.size()));
  RecordProperty("quiet_bytes", static_cast<int>(bytes));

  b.edit(ids[7], [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Edited on B"); });
  sync_now(b);
  const auto changed = round_exchanges(a);
  EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), is_manifest_body));
  EXPECT_EQ(a.item(ids[7]).title, vault_core::Text("Edited on B"));
}

INSTANTIATE_TEST_SUITE_P(Real, QuietRoundServers,
                         ::testing::Values(Server::apache, Server::nginx, Server::rclone, Server::s3rver),
                         [](const auto& param_info) { return std::string(name_of(param_info.param)); });

}  // namespace sync_quiet_round_test
