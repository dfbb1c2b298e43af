// The publish lock's release fails behind a proxy in front of a real WebDAV
// server (Apache mod_dav and `rclone serve webdav` keep WebDAV locks; nginx
// has none, so the lock is a collection there): the other computer is never
// kept waiting for the lock to expire. A release whose answer is lost once
// is tried again in the round; one that keeps failing is released by the
// same computer's next round, before anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"
#include "sync_core/engine/publish_lock.hpp"

namespace sync_lock_release_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using dav_servers::DavKind;
using sync_device_support::Device;

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

void configure(Device& device, const std::string& url) {
  auto configured = sync::configure_webdav(
      device.state(),
      {url, std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), std::nullopt}, {});
  ASSERT_TRUE(configured) << configured.error().describe();
}

safecore::api::sync::SyncLogDto synced(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  EXPECT_TRUE(synced) << synced.error().describe();
  return synced ? *synced : safecore::api::sync::SyncLogDto{};
}

std::set<std::string> titles(Device& device) {
  std::set<std::string> seen;
  for (const auto& [title, files] : sync_join_support::active_vault_items(device.state())) seen.insert(title);
  return seen;
}

bool warned(const safecore::api::sync::SyncLogDto& log, std::string_view part) {
  return std::ranges::any_of(log.warnings, [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

class LockReleaseServers : public ::testing::TestWithParam<DavKind> {
 protected:
  void SetUp() override {
    dav.emplace(GetParam(), remote.path());
    if (const auto missing = dav->missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav->running()) << dav->log();
    proxy.emplace(port_of(dav->origin()));
    const std::string url = proxy->origin() + "/vaults";
    configure(a, url);
    bank = a.create("Bank");
    synced(a);
    configure(b, url);
    synced(b);
  }

  // nginx answers LOCK with 405, so the store locks by making a collection.
  bool keeps_dav_locks() const { return GetParam() != DavKind::nginx; }
  std::string release_method() const { return keeps_dav_locks() ? "UNLOCK" : "DELETE"; }

  // How often B's round asked for the publish lock; 1 when it got it at once.
  std::size_t lock_requests_of_round_of_b() {
    proxy->count_from_zero();
    b.create("New on B");
    synced(b);
    const std::string method = keeps_dav_locks() ? "LOCK " : "MKCOL ";
    std::size_t asked = 0;
    for (const auto& line : proxy->request_lines())
      if (line.starts_with(method) && line.find(".lock") != std::string::npos) ++asked;
    return asked;
  }

  bool lock_owed_by_a() const { return fs::exists(a.vault() / sync_core::engine::stranded_lock_file_name); }

  base::testing::TempDir remote{"orbalen-lock-release"};
  std::optional<dav_servers::DavServer> dav;
  std::optional<fault_proxy::FaultProxy> proxy;
  safecore::test::TestAccount account = safecore::test::shared_account();
  Device a{account};
  Device b{a, account};
  std::string bank;
};

const std::set<std::string> converged = {"Bank, edited on A", "New on B"};

TEST_P(LockReleaseServers, AReleaseFailingOnceIsTriedAgainInTheRound) {
  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  proxy->fail_matching(release_method(), ".lock", 1);
  const auto log = synced(a);
  ASSERT_TRUE(proxy->fault_hit());
  EXPECT_FALSE(warned(log, "publish lock")) << ::testing::PrintToString(log.warnings);
  EXPECT_FALSE(lock_owed_by_a());
  EXPECT_EQ(lock_requests_of_round_of_b(), 1u);
  synced(a);
  EXPECT_EQ(titles(a), converged);
  EXPECT_EQ(titles(b), converged);
}

TEST_P(LockReleaseServers, AReleaseThatKeepsFailingIsReleasedByTheNextRoundOfTheSameComputer) {
  a.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited on A"); });
  proxy->fail_matching(release_method(), ".lock", 1000);
  const auto log = synced(a);
  ASSERT_TRUE(proxy->fault_hit());
  EXPECT_TRUE(warned(log, "release publish lock failed")) << ::testing::PrintToString(log.warnings);
  EXPECT_TRUE(lock_owed_by_a());
  proxy->clear_fault();

  // A round with nothing to publish still lets the lock go.
  proxy->count_from_zero();
  const auto next = synced(a);
  EXPECT_TRUE(next.no_changes);
  EXPECT_FALSE(lock_owed_by_a());
  const auto lines = proxy->request_lines();
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
    return line.starts_with(release_method() + " ") && line.find(".lock") != std::string::npos;
  })) << ::testing::PrintToString(lines);

  EXPECT_EQ(lock_requests_of_round_of_b(), 1u);
  synced(a);
  EXPECT_EQ(titles(a), converged);
  EXPECT_EQ(titles(b), converged);
}

INSTANTIATE_TEST_SUITE_P(Real, LockReleaseServers,
                         ::testing::Values(DavKind::apache_finite, DavKind::nginx, DavKind::rclone),
                         [](const auto& param_info) { return std::string(dav_servers::name_of(param_info.param)); });

}  // namespace sync_lock_release_test
