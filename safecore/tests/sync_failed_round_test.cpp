// Rounds that fail part way through real servers on loopback (Apache
// mod_dav, nginx dav, `rclone serve webdav`, s3rver) behind a proxy that
// answers 500 in the server's place: every change made on any computer
// still reaches every other computer and the store once rounds run clean,
// also an edit of an item that a failed round had written into the vault.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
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
#include "sync_core/engine/publish_lock.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_failed_round_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using Server = dav_servers::SyncServer;
using sync_device_support::Device;

std::optional<sync::SyncLogDto> sync_now(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  if (!synced) return std::nullopt;
  return *synced;
}

void synced(Device& device) {
  auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
  ASSERT_TRUE(synced) << synced.error().describe();
}

std::string title_of(Device& device, const std::string& id) { return std::string(device.item(id).title.view()); }

// Ids the computer's sync base names more than once.
std::vector<std::string> doubled_in_base(Device& device) {
  const fs::path path = device.vault() / sync_core::manifest::local_manifest_file_name;
  auto bytes = vault_core::read_file(path);
  if (!bytes) return {};
  auto base = sync_core::manifest::decode_sync_manifest(vault_core::as_text(*bytes));
  if (!base) return {"unreadable base: " + base.error().display()};
  std::map<std::string, int> seen;
  std::vector<std::string> doubled;
  for (const auto& item : base->items)
    if (++seen[item.id.to_string()] == 2) doubled.push_back(item.id.to_string());
  return doubled;
}

class FailedRoundServers : public proxied_sync_server::ProxiedSyncServer {
 public:
  // The publish lock is refused: a LOCK where the server keeps WebDAV
  // locks, the MKCOL of the lock folder on nginx. S3 takes none.
  bool refuse_publish_lock() {
    switch (GetParam()) {
      case Server::apache:
      case Server::rclone: proxy->fail_matching("LOCK", ".lock", 1000); return true;
      case Server::nginx: proxy->fail_matching("MKCOL", ".lock", 1000); return true;
      case Server::s3rver: return false;
    }
    return false;
  }

  // A and B joined with 12 items, A's edit of one of them synced, then B's
  // round with `fault` set, which must fail after it wrote A's edit; then B
  // edits that item, and the edit must reach A, the store and a computer
  // that joins later.
  template <class Fault>
  void edit_after_failed_round(Fault fault) {
    Device a{account};
    Device later{a, account};  // the same vault, before any item or sync
    Device b{a, account};
    configure(a);
    std::vector<std::string> ids;
    for (int n = 0; n < 12; ++n) ids.push_back(a.create("Item " + std::to_string(n)));
    synced(a);
    configure(b);
    synced(b);
    const std::string& x = ids[4];
    a.edit(x, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Edited on A"); });
    synced(a);

    if (!fault()) GTEST_SKIP() << "no such fault on " << name_of(GetParam());
    EXPECT_FALSE(sync_now(b));
    ASSERT_TRUE(proxy->fault_hit());
    proxy->clear_fault();
    ASSERT_EQ(title_of(b, x), "Edited on A");  // written before the round failed
    synced(b);
    synced(a);

    b.edit(x, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Edited on B"); });
    auto log = sync_now(b);
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->no_changes);
    synced(a);
    EXPECT_EQ(title_of(a, x), "Edited on B");
    configure(later);
    synced(later);
    EXPECT_EQ(title_of(later, x), "Edited on B");
    for (Device* device : {&a, &b, &later}) EXPECT_EQ(doubled_in_base(*device), std::vector<std::string>{});
  }

  safecore::test::TestAccount account = safecore::test::shared_account();
};

TEST_P(FailedRoundServers, AnEditOfAnItemKeptFromARoundWhoseManifestRereadFailedLeavesTheComputer) {
  edit_after_failed_round([this] {
    proxy->fail_matching("GET", "sync.manifest.enc", 1000, 1);
    return true;
  });
}

TEST_P(FailedRoundServers, AnEditOfAnItemKeptFromARoundRefusedThePublishLockLeavesTheComputer) {
  edit_after_failed_round([this] { return refuse_publish_lock(); });
}

// ---- Edits, creations and deletions on three computers, interleaved with
// rounds whose k-th request fails (and every retry of it), then clean rounds;
// with kills, also rounds killed with SIGKILL at a chosen request, after
// which the computer starts again.

// What the latest change made of an item: its title, or that it is in the trash.
struct Latest {
  std::string title;
  bool trashed = false;
  friend bool operator==(const Latest&, const Latest&) = default;
  friend void PrintTo(const Latest& latest, std::ostream* out) {
    *out << (latest.trashed ? "in trash" : "live: " + latest.title);
  }
};

class Interleaving {
 public:
  Interleaving(FailedRoundServers& test, unsigned seed, bool kills = false)
      : test_(test), random_(seed), kills_(kills) {
    computers_.push_back(std::make_unique<Device>(account_));
    later_ = std::make_unique<Device>(*computers_[0], account_);
    for (int n = 1; n < 3; ++n) computers_.push_back(std::make_unique<Device>(*computers_[0], account_));
    for (auto& computer : computers_) test_.configure(*computer);
    for (int n = 0; n < 3; ++n) create(*computers_[0]);
    for (auto& computer : computers_) synced(*computer);
  }

  void run(int steps) {
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      Device& computer = *computers_[random_() % computers_.size()];
      switch (random_() % 8) {
        case 0: create(computer); break;
        case 1: trash(computer); break;
        case 2:
        case 3: edit(computer); break;
        case 4: (void)sync_now(computer); break;
        default:
          if (kills_ && random_() % 3 != 0)
            killed_round(computer);
          else
            failing_round(computer);
          break;
      }
    }
  }

  int killed_rounds() const { return killed_rounds_; }
  int rounds_begun() const { return rounds_begun_; }

  // Clean rounds, each computer twice over after the first pass in which
  // every round succeeded (a publish lock whose release failed keeps the
  // others out until its owner's next round lets it go), then one that
  // joins: every latest change is on each computer and in the store.
  void expect_converged() {
    // The owners of such a lock go first, rather than the others waiting it out.
    for (auto& computer : computers_)
      if (fs::exists(computer->vault() / sync_core::engine::stranded_lock_file_name)) (void)sync_now(*computer);
    int whole_passes = 0;
    for (int pass = 0; pass < 8 && whole_passes < 2; ++pass) {
      bool whole = true;
      for (auto& computer : computers_) whole = sync_now(*computer).has_value() && whole;
      whole_passes = whole ? whole_passes + 1 : 0;
    }
    ASSERT_EQ(whole_passes, 2) << "rounds kept failing with no fault set";
    test_.configure(*later_);
    synced(*later_);
    std::vector<Device*> all;
    for (auto& computer : computers_) all.push_back(computer.get());
    all.push_back(later_.get());
    for (std::size_t n = 0; n < all.size(); ++n) {
      SCOPED_TRACE("computer " + std::to_string(n));
      const auto listed = listed_on(*all[n]);
      for (const auto& [id, latest] : latest_) {
        EXPECT_EQ(state_on(*all[n], id), latest) << "item " << id;
        // What the computer lists is what its files hold.
        const auto entry = listed.find(id);
        EXPECT_TRUE(entry != listed.end() && entry->second == latest) << "index entry of item " << id;
      }
      EXPECT_EQ(doubled_in_base(*all[n]), std::vector<std::string>{});
    }
  }

 private:
  static std::optional<Latest> state_on(Device& computer, const std::string& id) {
    const auto uuid = base::parse_uuid(id).value();
    if (fs::exists(vault_core::item_path(computer.vault(), uuid))) return Latest{title_of(computer, id), false};
    if (fs::exists(vault_core::trash_item_path(computer.vault(), uuid))) return Latest{"", true};
    return std::nullopt;
  }

  // What the computer's vault index lists, by id.
  static std::map<std::string, Latest> listed_on(Device& computer) {
    std::map<std::string, Latest> listed;
    auto entries = computer.state().with_session("default", [](safecore::session::Session& s) {
      return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::everything());
    });
    EXPECT_TRUE(entries) << entries.error().describe();
    if (entries)
      for (const auto& entry : *entries)
        listed[entry.id.to_string()] =
            entry.is_trashed() ? Latest{"", true} : Latest{std::string(entry.title.view()), false};
    return listed;
  }

  // A computer changes only an item whose latest change it holds, so no two
  // changes of an item are concurrent: the last one made must win.
  std::optional<std::string> current_item(Device& computer) {
    std::vector<std::string> held;
    for (const auto& [id, latest] : latest_)
      if (!latest.trashed && state_on(computer, id) == latest) held.push_back(id);
    if (held.empty()) return std::nullopt;
    return held[random_() % held.size()];
  }

  std::string next_title() { return "Change " + std::to_string(++changes_); }

  void create(Device& computer) {
    const std::string title = next_title();
    latest_[computer.create(title)] = {title, false};
  }

  void edit(Device& computer) {
    const auto id = current_item(computer);
    if (!id) return;
    const std::string title = next_title();
    computer.edit(*id, [&](vault_core::ItemPayload& p) { p.title = vault_core::Text(title); });
    latest_[*id] = {title, false};
  }

  void trash(Device& computer) {
    const auto id = current_item(computer);
    if (!id) return;
    auto trashed = computer.state().with_session("default", [&](safecore::session::Session& s) {
      return s.manager.edits().trash_item(s.keys, base::parse_uuid(*id).value());
    });
    ASSERT_TRUE(trashed) << trashed.error().describe();
    latest_[*id] = {"", true};
  }

  void failing_round(Device& computer) {
    ++rounds_begun_;
    test_.proxy->count_from_zero();
    test_.proxy->fail_request(1 + random_() % 60);
    (void)sync_now(computer);
    test_.proxy->clear_fault();
  }

  // The computer's round in a forked child, killed as the chosen request
  // reaches the proxy: a download, an upload, the manifest's upload (the
  // publish lock held), or one after the base. It then starts again as the
  // program does, its vault kept up at unlock.
  void killed_round(Device& computer) {
    // Each with how many of its kind a round may send (three reads of the
    // key set: before the manifest's, after it, after the base).
    struct Point {
      const char* method;
      const char* part;
      std::uint64_t seen;
    };
    static constexpr Point points[] = {{"GET", "/items/", 3},
                                       {"PUT", "/items/", 2},
                                       {"PUT", "/sync.manifest.enc ", 1},
                                       {"GET", "/keyset.bundle", 3},
                                       {"GET", "/identity.json", 1}};
    const Point& point = points[random_() % std::size(points)];
    const std::uint64_t pass_first = random_() % point.seen;
    ++rounds_begun_;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char ready = 0;
      if (::read(go[0], &ready, 1) != 1) ::_exit(2);
      (void)sync::sync_now_with_decisions(computer.state(), std::nullopt, {});
      ::_exit(0);
    }
    ::close(go[0]);
    test_.proxy->kill_at_matching(child, point.method, point.part, pass_first);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (test_.proxy->killed()) ++killed_rounds_;
    test_.proxy->clear_fault();
    computer.lock();
    auto manager = vault_core::manager::VaultManager::open(computer.vault(), computer.clock());
    ASSERT_TRUE(manager);
    safecore::account_store::OpenedVault opened{"default", std::move(*manager), computer.keys().clone()};
    (void)safecore::session::keep_up_vault(safecore::session::default_vault_upkeep(), opened);
    computer.unlock_default();
    // A publish lock the killed round held keeps the others waiting out each
    // of their rounds until its owner's next one, which the program starts
    // soon after it starts: that round comes first here.
    if (fs::exists(computer.vault() / sync_core::engine::stranded_lock_file_name)) (void)sync_now(computer);
  }

  FailedRoundServers& test_;
  std::mt19937 random_;
  bool kills_ = false;
  int killed_rounds_ = 0;
  int rounds_begun_ = 0;
  safecore::test::TestAccount account_ = safecore::test::shared_account();
  std::vector<std::unique_ptr<Device>> computers_;
  std::unique_ptr<Device> later_;
  std::map<std::string, Latest> latest_;
  int changes_ = 0;
};

void interleave(FailedRoundServers& test, unsigned first_seed, unsigned seeds, int steps, bool kills = false) {
  if (const char* replay = std::getenv("SYNC_INTERLEAVING_SEED")) {
    first_seed = static_cast<unsigned>(std::strtoul(replay, nullptr, 10));
    seeds = 1;
  }
  for (unsigned seed = first_seed; seed < first_seed + seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with SYNC_INTERLEAVING_SEED)");
    Interleaving interleaving(test, seed, kills);
    interleaving.run(steps);
    interleaving.expect_converged();
    if (kills)
      std::cout << "seed " << seed << ": " << interleaving.rounds_begun() << " faulty rounds, "
                << interleaving.killed_rounds() << " killed\n";
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_P(FailedRoundServers, InterleavedChangesAndFailedRoundsLoseNoChange) { interleave(*this, 102, 1, 40); }

// A seed whose kills once left an index entry behind its item file on nginx,
// and one that undid a deletion on s3rver. On Apache and rclone, where the
// failed rounds of these seeds leave publish locks that each round of the
// others waits out, the long variant runs them with the other seeds.
TEST_P(FailedRoundServers, InterleavedChangesFailedAndKilledRoundsLoseNoChange) {
  switch (GetParam()) {
    case Server::nginx: return interleave(*this, 302, 1, 60, true);
    case Server::s3rver: return interleave(*this, 307, 1, 60, true);
    case Server::apache:
    case Server::rclone: GTEST_SKIP() << "run by the long variant";
  }
}

INSTANTIATE_TEST_SUITE_P(Real, FailedRoundServers,
                         ::testing::Values(Server::apache, Server::nginx, Server::rclone, Server::s3rver),
                         [](const auto& param_info) { return std::string(name_of(param_info.param)); });

class FailedRoundServersLong : public FailedRoundServers {};
TEST_P(FailedRoundServersLong, ManySeedsOfInterleavedChangesAndFailedRounds) { interleave(*this, 100, 12, 40); }
TEST_P(FailedRoundServersLong, ManySeedsOfInterleavedChangesFailedAndKilledRounds) {
  interleave(*this, 300, 12, 60, true);
}
INSTANTIATE_TEST_SUITE_P(Real, FailedRoundServersLong,
                         ::testing::Values(Server::apache, Server::nginx, Server::rclone, Server::s3rver),
                         [](const auto& param_info) { return std::string(name_of(param_info.param)); });

}  // namespace sync_failed_round_test
