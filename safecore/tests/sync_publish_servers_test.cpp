// Publishing through real WebDAV servers (Apache mod_dav, nginx dav,
// `rclone serve webdav`) behind a loopback proxy that counts what passes and
// plays the part of a server or a proxy that misbehaves: a one-edit round
// downloads the manifest once; a lock the server took while failing the
// request, a server whose clock is apart from its disk, ETags a proxy
// rewrites and a computer killed while it held the lock each leave the
// other computers (and itself) publishing at once, not after the lock
// expires or never.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/webdav/webdav_store.hpp"
#include "sync_core/engine/publish_lock.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace sync_publish_servers_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using dav_servers::DavKind;
using sync_device_support::Device;
using Exchange = fault_proxy::FaultProxy::Exchange;

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

bool warned(const sync::SyncLogDto& log, std::string_view part) {
  return std::ranges::any_of(log.warnings, [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

bool is_manifest_body(const Exchange& exchange) {
  return exchange.request.starts_with("GET ") && exchange.request.find("sync.manifest.enc") != std::string::npos &&
         exchange.status.find(" 200") != std::string::npos;
}

std::string listed(const std::vector<Exchange>& exchanges) {
  std::string out;
  for (const auto& exchange : exchanges)
    out += exchange.request + " -> " + exchange.status + " (" + std::to_string(exchange.bytes) + " down, " +
           std::to_string(exchange.bytes_up) + " up)\n";
  return out;
}

// Two computers of one account on one server, each reaching it through the proxy.
class TwoComputersBehindProxy : public ::testing::Test {
 protected:
  // Set-up of the proxy's own misbehaviour goes in `before_first_round`.
  void start(DavKind kind, const std::function<void(fault_proxy::FaultProxy&)>& before_first_round = {}) {
    start_server(kind);
    if (IsSkipped() || HasFatalFailure()) return;
    if (before_first_round) before_first_round(*proxy);
    configure(a);
    bank = a.create("Bank");
    ASSERT_TRUE(synced(a));
    configure(b);
    ASSERT_TRUE(synced(b));
  }

  void start_server(DavKind kind) {
    dav.emplace(kind, remote.path());
    if (const auto missing = dav->missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav->running()) << dav->log();
    proxy.emplace(port_of(dav->origin()));
    url = proxy->origin() + "/vaults";
  }

  void configure(Device& device) {
    auto configured = sync::configure_webdav(
        device.state(),
        {url, std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), std::nullopt},
        {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }

  static std::optional<sync::SyncLogDto> synced(Device& device) {
    auto log = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
    if (!log) {
      ADD_FAILURE() << log.error().describe();
      return std::nullopt;
    }
    return *log;
  }

  // The exchanges of one round of `device`, once the proxy has seen them end.
  std::vector<Exchange> round_exchanges(Device& device, std::optional<sync::SyncLogDto>* log = nullptr) {
    proxy->count_from_zero();
    auto done = synced(device);
    if (log != nullptr) *log = std::move(done);
    proxy->wait_until_served();
    return proxy->exchanges();
  }

  // Rounds until one has settled with the store: its token of the manifest
  // is then older than the server's clock tick and names those bytes alone.
  void settle(Device& device) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      ASSERT_TRUE(synced(device));
      if (fs::exists(device.vault() / "sync.seen.json")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    FAIL() << "no round settled";
  }

  bool keeps_dav_locks() const { return dav_kind != DavKind::nginx; }

  // How often a round of B that publishes asked for the publish lock; 1
  // when it got it at once.
  std::size_t lock_requests_of_round_of_b(const std::string& title) {
    b.create(title);
    std::optional<sync::SyncLogDto> log;
    const auto exchanges = round_exchanges(b, &log);
    EXPECT_TRUE(log) << listed(exchanges);
    const std::string method = keeps_dav_locks() ? "LOCK " : "MKCOL ";
    return static_cast<std::size_t>(std::ranges::count_if(exchanges, [&](const Exchange& e) {
      return e.request.starts_with(method) && e.request.find(".lock") != std::string::npos;
    }));
  }

  std::string title_on(Device& device, const std::string& id) { return std::string(device.item(id).title.view()); }

  base::testing::TempDir remote{"orbalen-publish-servers"};
  DavKind dav_kind = DavKind::apache_finite;
  std::optional<dav_servers::DavServer> dav;
  std::optional<fault_proxy::FaultProxy> proxy;
  std::string url;
  safecore::test::TestAccount account = safecore::test::shared_account();
  Device a{account};
  Device b{a, account};
  std::string bank;
};

class OneEditRoundServers : public TwoComputersBehindProxy, public ::testing::WithParamInterface<DavKind> {};

// The manifest is read once at the start of the round; the check before
// publishing asks only whether it changed, and the write under the lock is
// confirmed by its listed size.
TEST_P(OneEditRoundServers, DownloadsTheManifestOnceUnlessItChanged) {
  dav_kind = GetParam();
  start(GetParam());
  if (IsSkipped()) return;
  settle(a);
  settle(b);
  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  const auto exchanges = round_exchanges(a);
  EXPECT_EQ(std::ranges::count_if(exchanges, is_manifest_body), 1) << listed(exchanges);

  // Changed by B in between: A's next round reads the new one.
  b.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on B"); });
  settle(b);
  const auto after = round_exchanges(a);
  EXPECT_EQ(std::ranges::count_if(after, is_manifest_body), 1) << listed(after);
  EXPECT_EQ(title_on(a, bank), "Bank, edited on B");
}

// The first upload of a vault: nothing to read at the start, and the sweep
// of stale blobs that follows it takes the manifest just published.
TEST_P(OneEditRoundServers, AFirstUploadReadsNoManifestBack) {
  dav_kind = GetParam();
  start_server(GetParam());
  if (IsSkipped()) return;
  configure(a);
  for (int n = 0; n < 30; ++n) a.create("Item " + std::to_string(n));
  const auto exchanges = round_exchanges(a);
  EXPECT_EQ(std::ranges::count_if(exchanges, is_manifest_body), 0) << listed(exchanges);
  configure(b);
  ASSERT_TRUE(synced(b));
  EXPECT_EQ(b.item_count(), a.item_count());
}

INSTANTIATE_TEST_SUITE_P(Real, OneEditRoundServers,
                         ::testing::Values(DavKind::apache_finite, DavKind::nginx, DavKind::rclone),
                         [](const auto& param_info) { return std::string(dav_servers::name_of(param_info.param)); });

class PublishLockFaults : public TwoComputersBehindProxy {};

// Apache on a full disk records the lock and then fails the LOCK with 500:
// the lock this attempt named as its owner is found and released, so the
// other computer is not shut out until it expires, and the round asks for
// the lock again rather than failing.
TEST_F(PublishLockFaults, ALockTheServerKeptWhileFailingTheRequestIsReleased) {
  dav_kind = DavKind::apache_finite;
  start(dav_kind);
  if (IsSkipped()) return;
  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  proxy->fail_matching_after_server("LOCK", ".lock", 1);
  proxy->count_from_zero();
  auto round = sync::sync_now_with_decisions(a.state(), std::nullopt, {});
  ASSERT_TRUE(proxy->fault_hit());
  ASSERT_TRUE(round) << round.error().describe();
  EXPECT_EQ(std::ranges::count_if(proxy->request_lines(),
                                  [](const std::string& line) {
                                    return line.starts_with("LOCK ") && line.find(".lock") != std::string::npos;
                                  }),
            2);
  proxy->clear_fault();
  EXPECT_EQ(lock_requests_of_round_of_b("New on B"), 1u);
  ASSERT_TRUE(synced(a));
  EXPECT_EQ(title_on(a, bank), "Bank, edited on A");
  ASSERT_TRUE(synced(b));
  EXPECT_EQ(title_on(b, bank), "Bank, edited on A");
}

// nginx has no LOCK, so the lock is a collection; the server's Date runs ten
// minutes behind the times its disk gives files. The computer that made
// the collection still knows it by its marker and deletes it.
TEST_F(PublishLockFaults, ALockCollectionIsReleasedByItsMarkerWhateverTheServerClockSays) {
  dav_kind = DavKind::nginx;
  start(dav_kind, [](fault_proxy::FaultProxy& p) { p.shift_dates(-600); });
  if (IsSkipped()) return;
  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  const auto log = synced(a);
  ASSERT_TRUE(log);
  EXPECT_FALSE(fs::exists(dav->root() / "vaults" / a.vault_uuid().to_string() / "sync.manifest.enc.lock"));
  EXPECT_EQ(lock_requests_of_round_of_b("New on B"), 1u);
  EXPECT_EQ(title_on(b, bank), "Bank, edited on A");
}

// nginx: the marker PUT of a lock collection that this computer's MKCOL
// made fails, before the server or after it wrote the file. The collection
// is still this computer's hold: the round publishes under it and removes
// it, and the other computer gets the lock at its first request instead of
// waiting two minutes for it to be judged abandoned.
TEST_F(PublishLockFaults, ALockCollectionWhoseMarkerFailedIsStillHeldAndRemoved) {
  dav_kind = DavKind::nginx;
  start(dav_kind);
  if (IsSkipped()) return;
  for (const bool reached_server : {false, true}) {
    SCOPED_TRACE(reached_server ? "the marker written, its answer lost" : "the marker never written");
    a.edit(bank, [&](vault_core::ItemPayload& p) {
      p.title = vault_core::Text(reached_server ? "Bank, edited again" : "Bank, edited on A");
    });
    if (reached_server)
      proxy->fail_matching_after_server("PUT", ".lock/held-", 1);
    else
      proxy->fail_matching("PUT", ".lock/held-", 1);
    auto round = sync::sync_now_with_decisions(a.state(), std::nullopt, {});
    ASSERT_TRUE(proxy->fault_hit());
    ASSERT_TRUE(round) << round.error().describe();
    proxy->clear_fault();
    EXPECT_FALSE(fs::exists(dav->root() / "vaults" / a.vault_uuid().to_string() / "sync.manifest.enc.lock"));
    EXPECT_FALSE(fs::exists(a.vault() / sync_core::engine::stranded_lock_file_name));
    EXPECT_EQ(lock_requests_of_round_of_b(reached_server ? "Second on B" : "New on B"), 1u);
    EXPECT_EQ(title_on(b, bank), reached_server ? "Bank, edited again" : "Bank, edited on A");
  }
}

// A collection left by a computer that died ten minutes ago by the server's
// disk, while the server's Date says it is new: it is judged abandoned by
// the disk's own clock and broken.
TEST_F(PublishLockFaults, AnAbandonedLockCollectionIsBrokenByTheDiskClockNotTheServerDate) {
  dav_kind = DavKind::nginx;
  start(dav_kind);
  if (IsSkipped()) return;
  proxy->shift_dates(-600);
  const fs::path abandoned = dav->root() / "vaults" / a.vault_uuid().to_string() / "sync.manifest.enc.lock";
  fs::create_directories(abandoned);
  fs::last_write_time(abandoned, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  ASSERT_TRUE(synced(a));
  ASSERT_TRUE(synced(b));
  EXPECT_EQ(title_on(b, bank), "Bank, edited on A");
}

// Apache behind a proxy that rewrites its ETags ("-gzip"): every If-Match
// fails. A refusal over the manifest the round read is written plainly under
// the lock and read back, with a warning that names the server, not another
// computer.
TEST_F(PublishLockFaults, ConditionalWritesRefusedOverAnUnchangedManifestStillPublish) {
  dav_kind = DavKind::apache_finite;
  start(dav_kind, [](fault_proxy::FaultProxy& p) { p.rewrite_etags("-gzip"); });
  if (IsSkipped()) return;
  settle(a);
  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  const auto log = synced(a);
  ASSERT_TRUE(log);
  EXPECT_FALSE(warned(*log, "changed concurrently")) << ::testing::PrintToString(log->warnings);
  EXPECT_TRUE(warned(*log, "refused a conditional write")) << ::testing::PrintToString(log->warnings);
  ASSERT_TRUE(synced(b));
  EXPECT_EQ(title_on(b, bank), "Bank, edited on A");
}

class KilledHolderServers : public TwoComputersBehindProxy, public ::testing::WithParamInterface<DavKind> {};

// A computer killed while it held the publish lock: its next round releases
// the lock first, and then neither it nor the other computer waits.
TEST_P(KilledHolderServers, TheNextRoundReleasesTheLockOfAKilledProcess) {
  dav_kind = GetParam();
  start(GetParam());
  if (IsSkipped()) return;
  const std::string path = sync_core::manifest::remote_manifest_path(a.vault_uuid());
  const fs::path folder = a.vault();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto store = safecore::webdav::WebDavStore::create({url, std::string(dav_servers::user),
                                                        base::SecretString(std::string(dav_servers::password)), "",
                                                        std::nullopt});
    if (!store) ::_exit(1);
    auto token = (*store)->acquire_lock(path);
    if (!token || !*token) ::_exit(2);
    sync_core::engine::HeldLock held(**store, folder, path, std::move(*token));
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the holder did not take the lock: " << status;

  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  ASSERT_TRUE(synced(a));
  EXPECT_FALSE(fs::exists(folder / sync_core::engine::stranded_lock_file_name));
  EXPECT_EQ(lock_requests_of_round_of_b("New on B"), 1u);
  EXPECT_EQ(title_on(b, bank), "Bank, edited on A");
}

INSTANTIATE_TEST_SUITE_P(Real, KilledHolderServers, ::testing::Values(DavKind::apache_finite, DavKind::nginx),
                         [](const auto& param_info) { return std::string(dav_servers::name_of(param_info.param)); });

}  // namespace sync_publish_servers_test
