// Sync rounds against `rclone serve webdav` behind a proxy that fails one
// request of a round (and its retries): whatever request fails, every item
// of the vault still opens afterwards and one clean round converges both
// computers. A wrong server password is told apart from a wrong master
// password.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "base/tests/sweep.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_round_faults_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using sync_device_support::Device;

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

void configure(Device& device, const std::string& url, std::string_view password = dav_servers::password) {
  auto configured = sync::configure_webdav(
      device.state(), {url, std::string(dav_servers::user), base::SecretString(std::string(password)), std::nullopt},
      {});
  ASSERT_TRUE(configured) << configured.error().describe();
}

void sync_now(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
}

// Each item file of the vault folder that does not open, by id, with why.
std::vector<std::string> unopened_items(Device& device) {
  std::vector<std::string> unopened;
  for (const auto& entry : fs::directory_iterator(vault_core::items_dir(device.vault()))) {
    const auto id = vault_core::item_id_from_file_name(entry.path().filename().string());
    if (!id) continue;
    auto opened = device.state().with_session(
        "default", [&](safecore::session::Session& s) { return s.manager.get_item(s.keys, *id); });
    if (!opened) unopened.push_back(id->to_string() + ": " + opened.error().describe());
  }
  return unopened;
}

std::set<std::string> titles(Device& device) {
  std::set<std::string> seen;
  for (const auto& [title, files] : sync_join_support::active_vault_items(device.state())) seen.insert(title);
  return seen;
}

// A has two items that B edits and adds to; A's round then runs with the
// proxy's fault set.
class FaultWorld {
 public:
  FaultWorld(fault_proxy::FaultProxy& proxy, const std::string& url) : proxy_(proxy) {
    configure(a, url);
    mail = a.create("Mail");
    a.create("Bank");
    sync_now(a);
    configure(b, url);
    sync_now(b);
    b.edit(mail, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Mail, edited on B"); });
    b.create("New on B");
    sync_now(b);
  }

  // A's round with the nth request failing; the requests it made.
  std::uint64_t round_of_a(std::optional<std::uint64_t> nth) {
    proxy_.count_from_zero();
    if (nth) proxy_.fail_request(*nth);
    (void)sync::sync_now_with_decisions(a.state(), std::nullopt, {});
    proxy_.clear_fault();
    return proxy_.requests();
  }

  safecore::test::TestAccount account = safecore::test::shared_account();
  Device a{account};
  Device b{a, account};
  std::string mail;

 private:
  fault_proxy::FaultProxy& proxy_;
};

const std::set<std::string> converged = {"Bank", "Mail, edited on B", "New on B"};

class RoundFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = dav.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav.running()) << dav.log();
    proxy.emplace(port_of(dav.origin()));
  }

  void sweep(base::testing::Sweep kind) {
    std::uint64_t requests = 0;
    {
      FaultWorld clean(*proxy, url("count"));
      requests = clean.round_of_a(std::nullopt);
      ASSERT_EQ(titles(clean.a), converged);
    }
    ASSERT_GT(requests, 3u);
    std::size_t hits = 0;
    for (const std::uint64_t nth : base::testing::sweep_points(1, requests, kind, 3, 3)) {
      FaultWorld world(*proxy, url("n" + std::to_string(nth)));
      world.round_of_a(nth);
      hits += proxy->fault_hit() ? 1 : 0;
      EXPECT_EQ(unopened_items(world.a), std::vector<std::string>{}) << "request " << nth << " of " << requests;
      sync_now(world.a);
      sync_now(world.b);
      EXPECT_EQ(unopened_items(world.a), std::vector<std::string>{}) << "request " << nth << " of " << requests;
      EXPECT_EQ(titles(world.a), converged) << "request " << nth << " of " << requests;
      EXPECT_EQ(titles(world.b), converged) << "request " << nth << " of " << requests;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(hits, 0u);
  }

  std::string url(const std::string& folder) const { return proxy->origin() + "/" + folder; }

  base::testing::TempDir remote{"orbalen-round-faults"};
  dav_servers::DavServer dav{dav_servers::DavKind::rclone, remote.path()};
  std::optional<fault_proxy::FaultProxy> proxy;
};

class RoundFaultsRclone : public RoundFaults {};
class RoundFaultsRcloneLong : public RoundFaults {};

// The manifest read again just before the publication fails: the items the
// round had already downloaded open, and the next round finishes the work.
TEST_F(RoundFaultsRclone, AFailedReReadBeforePublishingLeavesTheDownloadsReadable) {
  std::uint64_t requests = 0;
  {
    FaultWorld clean(*proxy, url("count"));
    requests = clean.round_of_a(std::nullopt);
  }
  // The last requests of the round are the manifest's re-read, its
  // publication and what follows it; one of them is the re-read.
  for (std::uint64_t back = 0; back < 6 && back < requests; ++back) {
    const std::uint64_t nth = requests - back;
    FaultWorld world(*proxy, url("end" + std::to_string(nth)));
    world.round_of_a(nth);
    EXPECT_EQ(unopened_items(world.a), std::vector<std::string>{}) << "request " << nth << " of " << requests;
    sync_now(world.a);
    EXPECT_EQ(titles(world.a), converged) << "request " << nth << " of " << requests;
    if (::testing::Test::HasFailure()) return;
  }
}

// B edits an item twice and syncs only the first edit; A's round downloads
// it and then fails. A's next round must take what it downloaded for the
// store's version, so B's second edit wins everywhere with no conflict.
TEST_F(RoundFaultsRclone, ADownloadOfAFailedRoundIsNeverTakenForALocalEdit) {
  // The manifest's second read of A's round, the one just before it
  // publishes, after the downloads were written.
  std::uint64_t reread = 0;
  {
    FaultWorld clean(*proxy, url("count"));
    clean.round_of_a(std::nullopt);
    const auto lines = proxy->request_lines();
    std::uint64_t manifest_reads = 0;
    for (std::size_t n = 0; n < lines.size() && reread == 0; ++n)
      if (lines[n].starts_with("GET ") && lines[n].find("sync.manifest.enc") != std::string::npos &&
          ++manifest_reads == 2)
        reread = n + 1;
  }
  ASSERT_NE(reread, 0u);
  const vault_core::Text again("Mail, edited again on B");
  FaultWorld world(*proxy, url("again"));
  world.b.edit(world.mail, [&](vault_core::ItemPayload& p) { p.title = again; });
  world.round_of_a(reread);
  ASSERT_TRUE(proxy->fault_hit());
  EXPECT_EQ(world.a.item(world.mail).title, vault_core::Text("Mail, edited on B"));  // downloaded, then failed
  sync_now(world.b);
  sync_now(world.a);
  sync_now(world.b);
  EXPECT_EQ(world.a.item(world.mail).title, again);
  EXPECT_EQ(world.b.item(world.mail).title, again);
  EXPECT_FALSE(fs::exists(vault_core::item_conflicts_dir(world.a.vault(), base::parse_uuid(world.mail).value())));
}

TEST_F(RoundFaultsRclone, AFailureAtAnyOfSomeRequestsLeavesEveryItemReadable) { sweep(base::testing::Sweep::subset); }

TEST_F(RoundFaultsRcloneLong, AFailureAtEveryRequestLeavesEveryItemReadable) {
  sweep(base::testing::Sweep::exhaustive);
}

// A password the server refuses is the sync server's refusal, never the
// master password's.
TEST(WrongServerPasswordRclone, TheSyncServerRefusedTheLogin) {
  base::testing::TempDir remote{"orbalen-wrong-server-password"};
  dav_servers::DavServer dav{dav_servers::DavKind::rclone, remote.path()};
  if (const auto missing = dav.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  ASSERT_TRUE(dav.running()) << dav.log();
  auto account = safecore::test::make_account();
  Device device{account};
  auto configured = sync::configure_webdav(
      device.state(),
      {dav.origin() + "/vaults", std::string(dav_servers::user), base::SecretString("not it"), std::nullopt}, {});
  std::optional<safecore::CoreFailure> failure;
  if (!configured) {
    failure = configured.error();
  } else {
    auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
    ASSERT_FALSE(synced);
    failure = synced.error();
  }
  ASSERT_NE(failure->ffi_error(), nullptr) << failure->describe();
  EXPECT_FALSE(failure->ffi_error()->is<safecore::FfiError::InvalidCredentials>()) << failure->describe();
  EXPECT_EQ(failure->describe(), "backend unavailable: sync_auth_failed: the sync server refused the login");
}

}  // namespace sync_round_faults_test
