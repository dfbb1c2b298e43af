// A round that brings edits down from `rclone serve webdav` is killed right
// before each of its file operations in turn, in a forked child. The
// computer then starts again as the program does (its vaults' upkeep at
// unlock): every item opens, whatever step the kill cut, and the next round
// brings the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/io_fault.hpp"
#include "base/tests/sweep.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_download_kill_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using base::testing::ScopedIoFault;
using sync_device_support::Device;

void synced(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
}

// A has four items that B holds too; A then edits three and adds one.
struct World {
  explicit World(const std::string& url) {
    configure(a, url);
    for (int n = 0; n < 4; ++n) ids.push_back(a.create("Item " + std::to_string(n)));
    synced(a);
    configure(b, url);
    synced(b);
    for (int n = 0; n < 3; ++n)
      a.edit(ids[n], [&](vault_core::ItemPayload& p) { p.title = vault_core::Text("Edited " + std::to_string(n)); });
    ids.push_back(a.create("New on A"));
    synced(a);
  }

  static void configure(Device& device, const std::string& url) {
    auto configured = sync::configure_webdav(
        device.state(),
        {url, std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), std::nullopt},
        {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }

  // B as the program finds it when it starts again: locked, its vault kept
  // up as every unlock does, then opened.
  void restart_b() {
    b.lock();
    auto manager = vault_core::manager::VaultManager::open(b.vault(), b.clock());
    ASSERT_TRUE(manager);
    safecore::account_store::OpenedVault opened{"default", std::move(*manager), b.keys().clone()};
    (void)safecore::session::keep_up_vault(safecore::session::default_vault_upkeep(), opened);
    b.unlock_default();
  }

  // Each item file of B that does not open, by id, with why.
  std::vector<std::string> unopened_on_b() {
    std::vector<std::string> unopened;
    for (const auto& entry : fs::directory_iterator(vault_core::items_dir(b.vault()))) {
      const auto id = vault_core::item_id_from_file_name(entry.path().filename().string());
      if (!id) continue;
      auto opened = b.state().with_session(
          "default", [&](safecore::session::Session& s) { return s.manager.get_item(s.keys, *id); });
      if (!opened) unopened.push_back(id->to_string() + ": " + opened.error().describe());
    }
    return unopened;
  }

  safecore::test::TestAccount account = safecore::test::shared_account();
  Device a{account};
  Device b{a, account};
  std::vector<std::string> ids;
};

class DownloadKillRclone : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = dav.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
    ASSERT_TRUE(dav.running()) << dav.log();
  }

  std::string url(const std::string& folder) const { return dav.origin() + "/" + folder; }

  void sweep(base::testing::Sweep kind) {
    std::uint64_t operations = 0;
    {
      World counted(url("count"));
      ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
      synced(counted.b);
      operations = counter.operations();
    }
    ASSERT_GT(operations, 8u);
    for (const std::uint64_t nth : base::testing::sweep_points(1, operations, kind, 12, 12)) {
      World world(url("kill" + std::to_string(nth)));
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ScopedIoFault kill(nth, ScopedIoFault::Action::kill);
        (void)sync::sync_now_with_decisions(world.b.state(), std::nullopt, {});
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      world.restart_b();
      EXPECT_EQ(world.unopened_on_b(), std::vector<std::string>{})
          << "killed before operation " << nth << " of " << operations;
      synced(world.b);
      EXPECT_EQ(world.unopened_on_b(), std::vector<std::string>{}) << "killed before operation " << nth;
      for (std::size_t n = 0; n < world.ids.size(); ++n)
        EXPECT_EQ(world.b.item(world.ids[n]).title.view(), world.a.item(world.ids[n]).title.view())
            << "killed before operation " << nth;
      if (HasFailure()) return;
    }
  }

  base::testing::TempDir remote{"orbalen-download-kill"};
  dav_servers::DavServer dav{dav_servers::DavKind::rclone, remote.path()};
};

TEST_F(DownloadKillRclone, ARoundKilledAtSomeFileStepsLeavesEveryItemOpenable) { sweep(base::testing::Sweep::subset); }

class DownloadKillRcloneLong : public DownloadKillRclone {};
TEST_F(DownloadKillRcloneLong, ARoundKilledAtEveryFileStepLeavesEveryItemOpenable) {
  sweep(base::testing::Sweep::exhaustive);
}

}  // namespace sync_download_kill_test
