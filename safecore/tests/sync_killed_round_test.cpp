// A computer's round killed with SIGKILL at a chosen request to a real
// server (Apache mod_dav, nginx dav, `rclone serve webdav`, s3rver): the
// round runs in a forked child, and a proxy before the server kills it as
// that request arrives. The computer then starts again: what it lists agrees
// with its item files, an edit there is saved, and a deletion made
// elsewhere since is not undone by what the killed round had written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/proxied_sync_server.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_killed_round_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using Server = dav_servers::SyncServer;
using sync_device_support::Device;

std::optional<sync::SyncLogDto> sync_now(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  EXPECT_TRUE(synced) << synced.error().describe();
  if (!synced) return std::nullopt;
  return *synced;
}

// What the computer lists (its vault's index), live items only: id to title.
std::map<std::string, std::string> listed_titles(Device& device) {
  std::map<std::string, std::string> titles;
  auto listed = device.state().with_session("default", [](safecore::session::Session& s) {
    return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::live_and_archived());
  });
  EXPECT_TRUE(listed) << listed.error().describe();
  if (listed)
    for (const auto& entry : *listed) titles[entry.id.to_string()] = std::string(entry.title.view());
  return titles;
}

// How the killed computer starts again.
enum class Restart {
  unlock_check,  // its vault kept up as every unlock does
  next_round,    // opened without the unlock's check, then a round
};

class KilledRoundServers : public proxied_sync_server::ProxiedSyncServer {
 public:
  // A and B joined with `count` items, then A's edit of every one of them synced.
  void join_and_edit_on_a(int count = 6) {
    configure(a);
    for (int n = 0; n < count; ++n) ids.push_back(a.create("Item " + std::to_string(n)));
    ASSERT_TRUE(sync_now(a));
    configure(b);
    ASSERT_TRUE(sync_now(b));
    for (const auto& id : ids) a.edit(id, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("On A"); });
    ASSERT_TRUE(sync_now(a));
  }

  // B's round in a forked child, killed as its request `method` of a target
  // holding `part` (after `pass_first` of them) reaches the proxy.
  void round_on_b_killed_at(const std::string& method, const std::string& part, std::uint64_t pass_first = 0) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    proxy->count_from_zero();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char ready = 0;
      if (::read(go[0], &ready, 1) != 1) ::_exit(2);
      (void)sync::sync_now_with_decisions(b.state(), std::nullopt, {});
      ::_exit(0);
    }
    ::close(go[0]);
    proxy->kill_at_matching(child, method, part, pass_first);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string requests;
    for (const auto& line : proxy->request_lines()) requests += "\n  " + line;
    ASSERT_TRUE(proxy->killed()) << "the round ended before " << method << " " << part << ":" << requests;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << requests;
  }

  // B as the program finds it when it starts again.
  void restart_b(Restart restart) {
    b.lock();
    if (restart == Restart::unlock_check) {
      auto manager = vault_core::manager::VaultManager::open(b.vault(), b.clock());
      ASSERT_TRUE(manager);
      safecore::account_store::OpenedVault opened{"default", std::move(*manager), b.keys().clone()};
      (void)safecore::session::keep_up_vault(safecore::session::default_vault_upkeep(), opened);
    }
    b.unlock_default();
  }

  std::map<std::string, std::string> titles_on_a() { return listed_titles(a); }

  safecore::test::TestAccount account = safecore::test::shared_account();
  Device a{account};
  Device b{a, account};
  std::vector<std::string> ids;
};

// After a round killed once its downloads were in the vault folder, B lists
// A's edits, and B's own edit of them is saved and reaches A.
void expect_b_caught_up(KilledRoundServers& test, Restart restart) {
  test.restart_b(restart);
  if (restart == Restart::next_round) ASSERT_TRUE(sync_now(test.b));
  EXPECT_EQ(listed_titles(test.b), test.titles_on_a());
  ASSERT_TRUE(sync_now(test.b));
  EXPECT_EQ(listed_titles(test.b), test.titles_on_a());
  const std::string& x = test.ids[2];
  test.b.edit(x, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("On B"); });
  ASSERT_EQ(listed_titles(test.b)[x], "On B");
  ASSERT_TRUE(sync_now(test.b));
  ASSERT_TRUE(sync_now(test.a));
  EXPECT_EQ(listed_titles(test.a)[x], "On B");
  EXPECT_EQ(listed_titles(test.b), test.titles_on_a());
}

// Where B's round that brings A's edits down is killed: at the manifest's
// upload (the downloads written, no base for them), or at the first request
// after the base (before the vault's index was rebuilt).
struct KillPoint {
  const char* method;
  const char* part;
};
constexpr KillPoint before_the_base{"PUT", "/sync.manifest.enc "};
constexpr KillPoint after_the_base{"GET", "/identity.json"};

TEST_P(KilledRoundServers, KilledAfterTheDownloadsBeforeTheBaseTheNextRoundListsThem) {
  join_and_edit_on_a();
  round_on_b_killed_at(before_the_base.method, before_the_base.part);
  expect_b_caught_up(*this, Restart::next_round);
}

TEST_P(KilledRoundServers, KilledAfterTheDownloadsBeforeTheBaseTheUnlockListsThem) {
  join_and_edit_on_a();
  round_on_b_killed_at(before_the_base.method, before_the_base.part);
  expect_b_caught_up(*this, Restart::unlock_check);
}

TEST_P(KilledRoundServers, KilledAfterTheBaseBeforeTheRebuildTheNextRoundListsThem) {
  join_and_edit_on_a();
  round_on_b_killed_at(after_the_base.method, after_the_base.part);
  expect_b_caught_up(*this, Restart::next_round);
}

// B edited an item three times, A once and later: B's round takes A's edit
// (a lower version of the item than B's index holds) and is killed after its
// base. The unlock's check takes the file the round wrote into the index.
TEST_P(KilledRoundServers, KilledAfterTheBaseTheUnlockListsADownloadOfALowerVersion) {
  configure(a);
  for (int n = 0; n < 3; ++n) ids.push_back(a.create("Item " + std::to_string(n)));
  ASSERT_TRUE(sync_now(a));
  configure(b);
  ASSERT_TRUE(sync_now(b));
  const std::string& x = ids[1];
  for (const char* title : {"B1", "B2", "B3"})
    b.edit(x, [&](vault_core::ItemPayload& p) { p.title = vault_core::Text(title); });
  a.edit(x, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("On A"); });
  ASSERT_TRUE(sync_now(a));
  round_on_b_killed_at(after_the_base.method, after_the_base.part);
  restart_b(Restart::unlock_check);
  ASSERT_EQ(b.item(x).title.view(), "On A");
  EXPECT_EQ(listed_titles(b)[x], "On A");
  b.edit(x, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("On B"); });
  EXPECT_EQ(listed_titles(b)[x], "On B");
}

// B is killed at its 13th item download (each of the store's parallel
// downloads had finished one before), some of A's edits written and not yet
// recorded; A then trashes every item. B's next round takes what it had
// written for A's, not for its own edits: every item stays in the trash.
TEST_P(KilledRoundServers, KilledMidDownloadADeletionElsewhereStands) {
  join_and_edit_on_a(18);
  round_on_b_killed_at("GET", "/items/", 12);
  for (const auto& id : ids) {
    auto trashed = a.state().with_session("default", [&](safecore::session::Session& s) {
      return s.manager.edits().trash_item(s.keys, base::parse_uuid(id).value());
    });
    ASSERT_TRUE(trashed) << trashed.error().describe();
  }
  ASSERT_TRUE(sync_now(a));
  restart_b(Restart::unlock_check);
  auto log = sync_now(b);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->uploaded, 0u);
  EXPECT_EQ(log->conflicts_resolved, 0u);
  ASSERT_TRUE(sync_now(a));
  EXPECT_EQ(listed_titles(a), (std::map<std::string, std::string>{}));
  EXPECT_EQ(listed_titles(b), (std::map<std::string, std::string>{}));
  for (const auto& id : ids) {
    const auto uuid = base::parse_uuid(id).value();
    EXPECT_TRUE(fs::exists(vault_core::trash_item_path(a.vault(), uuid))) << id;
    EXPECT_TRUE(fs::exists(vault_core::trash_item_path(b.vault(), uuid))) << id;
  }
}

// B is killed while bringing down items new to it; B then trashes those that
// came down. Its next round takes them for downloads trashed here, not for
// items of its own trashed before the store's came: they stay in the trash.
TEST_P(KilledRoundServers, KilledMidDownloadOfNewItemsTheirTrashHereStands) {
  configure(a);
  ASSERT_TRUE(sync_now(a));
  configure(b);
  ASSERT_TRUE(sync_now(b));
  for (int n = 0; n < 18; ++n) ids.push_back(a.create("New " + std::to_string(n)));
  ASSERT_TRUE(sync_now(a));
  round_on_b_killed_at("GET", "/items/", 12);
  restart_b(Restart::unlock_check);
  std::vector<std::string> trashed;
  for (const auto& id : ids) {
    const auto uuid = base::parse_uuid(id).value();
    if (!fs::exists(vault_core::item_path(b.vault(), uuid))) continue;
    auto done = b.state().with_session(
        "default", [&](safecore::session::Session& s) { return s.manager.edits().trash_item(s.keys, uuid); });
    ASSERT_TRUE(done) << done.error().describe();
    trashed.push_back(id);
  }
  ASSERT_FALSE(trashed.empty());
  ASSERT_TRUE(sync_now(b));
  ASSERT_TRUE(sync_now(a));
  for (const auto& id : trashed) {
    const auto uuid = base::parse_uuid(id).value();
    EXPECT_TRUE(fs::exists(vault_core::trash_item_path(a.vault(), uuid))) << id;
    EXPECT_TRUE(fs::exists(vault_core::trash_item_path(b.vault(), uuid))) << id;
    EXPECT_EQ(listed_titles(b).count(id), 0u) << id;
  }
  EXPECT_EQ(listed_titles(a).size(), ids.size() - trashed.size());
}

INSTANTIATE_TEST_SUITE_P(Real, KilledRoundServers,
                         ::testing::Values(Server::apache, Server::nginx, Server::rclone, Server::s3rver),
                         [](const auto& param_info) { return std::string(name_of(param_info.param)); });

}  // namespace sync_killed_round_test
