// Rounds that fail part way, and what the rounds after them must still do:
// every edit made on any computer reaches every other one and the store,
// also an edit of an item that a failed round had brought down. The base
// names each item once, whatever rounds came before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <set>

#include "sync_core/engine/item_index.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"

namespace failed_round_test {

namespace fs = std::filesystem;
using sync_core::SyncError;
using sync_core::engine::SyncReport;
using sync_core::manifest::SyncManifest;
using sync_core::manifest::SyncManifestItem;
using sync_fixture::Device;
using sync_fixture::HookedStore;
using sync_fixture::item_id;
using sync_fixture::Op;
using sync_fixture::read_text;
using sync_fixture::World;

const std::string manifest_path = sync_core::manifest::remote_manifest_path(sync_fixture::vault_id);

SyncReport synced(const Device& device, const sync_core::RemoteStore& store) {
  auto report = device.sync(store);
  EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().display());
  return report ? *report : SyncReport{};
}

SyncManifest base_of(const Device& device) {
  return *sync_core::manifest::decode_sync_manifest(
      read_text(device.folder / sync_core::manifest::local_manifest_file_name));
}

std::multiset<std::string> ids_of(const std::vector<SyncManifestItem>& items) {
  std::multiset<std::string> ids;
  for (const auto& item : items) ids.insert(item.id.to_string());
  return ids;
}

// Ids the device's base names more than once.
std::vector<std::string> doubled_in_base(const Device& device) {
  const auto path = device.folder / sync_core::manifest::local_manifest_file_name;
  if (!fs::exists(path)) return {};
  std::vector<std::string> doubled;
  const auto ids = ids_of(base_of(device).items);
  for (auto it = ids.begin(); it != ids.end(); it = ids.upper_bound(*it))
    if (ids.count(*it) > 1) doubled.push_back(*it);
  return doubled;
}

// An entry of item n, by its fields that tell entries apart.
SyncManifestItem entry(int n, std::uint32_t version, std::int64_t updated_at = 0, base::Uuid modifier = {}) {
  SyncManifestItem item;
  item.id = item_id(n);
  item.version = version;
  item.updated_at = updated_at;
  item.last_modifier = modifier;
  return item;
}

// Fails every read of the manifest after the first of a round: the round
// has written its downloads when its re-read before publishing fails.
HookedStore::Hook failing_manifest_rereads() {
  auto reads = std::make_shared<int>(0);
  return [reads](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op != Op::get || path != manifest_path || ++*reads == 1) return std::nullopt;
    return SyncError::Unavailable{"injected: manifest read refused"};
  };
}

TEST(SyncFailedRound, EditOfAnItemBroughtDownByAFailedRoundLeavesTheComputer) {
  World world;
  const Device a = world.device(1), b = world.device(2), c = world.device(3);
  HookedStore store(world.store());
  for (int n = 0; n < 12; ++n) a.write(item_id(n), "item " + std::to_string(n));
  synced(a, store);
  synced(b, store);
  a.write(item_id(5), "edited on A");
  synced(a, store);

  store.set_hook(failing_manifest_rereads());
  ASSERT_FALSE(b.sync(store));
  store.set_hook({});
  ASSERT_EQ(b.text(item_id(5)), "edited on A");  // kept from the failed round
  synced(b, store);
  synced(a, store);
  EXPECT_EQ(doubled_in_base(b), std::vector<std::string>{});

  b.write(item_id(5), "edited on B");
  EXPECT_EQ(synced(b, store).items_uploaded, 1u);
  synced(a, store);
  EXPECT_EQ(a.text(item_id(5)), "edited on B");
  synced(c, store);
  EXPECT_EQ(c.text(item_id(5)), "edited on B");
  for (const Device* device : {&a, &b, &c}) EXPECT_EQ(doubled_in_base(*device), std::vector<std::string>{});
}

// Changed right after the failed round, before any clean one: the change
// was made on top of the download and wins without a conflict.
TEST(SyncFailedRound, ChangeOfAnItemBroughtDownByAFailedRoundWinsWithoutAConflict) {
  for (const bool trashed : {false, true}) {
    SCOPED_TRACE(trashed ? "moved to the trash" : "edited");
    World world;
    const Device a = world.device(1), b = world.device(2);
    HookedStore store(world.store());
    for (int n = 0; n < 4; ++n) a.write(item_id(n), "item " + std::to_string(n));
    synced(a, store);
    synced(b, store);
    a.write(item_id(2), "edited on A");
    synced(a, store);
    store.set_hook(failing_manifest_rereads());
    ASSERT_FALSE(b.sync(store));
    store.set_hook({});
    if (trashed)
      b.trash(item_id(2));
    else
      b.write(item_id(2), "edited on B");
    const SyncReport report = synced(b, store);
    EXPECT_EQ(report.conflicts_resolved, 0u);
    EXPECT_EQ(report.items_uploaded + report.deletions_uploaded, 1u);
    synced(a, store);
    if (trashed) {
      EXPECT_FALSE(a.has_live(item_id(2)));
      EXPECT_TRUE(a.has_trashed(item_id(2)));
    } else {
      EXPECT_EQ(a.text(item_id(2)), "edited on B");
    }
  }
}

// A store that cannot check a write has the round read its manifest back;
// when that read fails, the next round learns from the store that the
// publication stood, and what went up is not planned again as this
// computer's change against what another did on top of it.
TEST(SyncFailedRound, PublicationWhoseReadBackFailedIsTakenOnceTheStoreShowsIt) {
  for (const bool trashed : {false, true}) {
    SCOPED_TRACE(trashed ? "moved to the trash on B" : "edited on B");
    World world;
    const Device a = world.device(1), b = world.device(2);
    HookedStore store(world.store());
    store.checks_conditions = false;
    for (int n = 0; n < 3; ++n) a.write(item_id(n), "item " + std::to_string(n));
    synced(a, store);
    synced(b, store);
    a.write(item_id(1), "edited on A");
    auto reads = std::make_shared<int>(0);
    store.set_hook([reads](Op op, std::string_view path) -> std::optional<SyncError> {
      if (op != Op::get || path != manifest_path || ++*reads <= 2) return std::nullopt;
      return SyncError::Unavailable{"injected: read-back refused"};
    });
    ASSERT_FALSE(a.sync(store));
    store.set_hook({});
    synced(b, store);
    ASSERT_EQ(b.text(item_id(1)), "edited on A");  // the publication stood
    if (trashed)
      b.trash(item_id(1));
    else
      b.write(item_id(1), "edited on B");
    synced(b, store);
    const SyncReport report = synced(a, store);
    EXPECT_EQ(report.conflicts_resolved, 0u);
    synced(b, store);
    for (const Device* device : {&a, &b}) {
      if (trashed) {
        EXPECT_FALSE(device->has_live(item_id(1)));
        EXPECT_TRUE(device->has_trashed(item_id(1)));
      } else {
        EXPECT_EQ(device->text(item_id(1)), "edited on B");
      }
    }
    EXPECT_FALSE(fs::exists(a.folder / sync_core::engine::unconfirmed_base_file_name));
  }
}

// A base written by a round before the check, with one item twice: the
// next round keeps the newest entry, says so, and writes the base whole.
TEST(SyncFailedRound, BaseNamingAnItemTwiceIsRepairedByTheNextRound) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  for (int n = 0; n < 3; ++n) a.write(item_id(n), "item " + std::to_string(n));
  synced(a, world.store());
  synced(b, world.store());
  SyncManifest base = base_of(b);
  SyncManifestItem older = base.items[1];
  older.updated_at -= 1000;
  older.version -= 1;
  base.items.push_back(older);
  sync_fixture::write_text(b.folder / sync_core::manifest::local_manifest_file_name,
                           sync_core::manifest::encode_manifest_pretty(base));

  b.write(item_id(1), "edited on B");
  const SyncReport report = synced(b, world.store());
  EXPECT_EQ(report.items_uploaded, 1u);
  EXPECT_EQ(report.warnings, std::vector<std::string>{"sync base listed item " + older.id.to_string() +
                                                      " more than once; kept its newest entry"});
  EXPECT_EQ(doubled_in_base(b), std::vector<std::string>{});
  synced(a, world.store());
  EXPECT_EQ(a.text(item_id(1)), "edited on B");
}

TEST(SyncFailedRound, ManifestNamingAnItemTwiceIsNeverWritten) {
  World world;
  const Device a = world.device(1);
  SyncManifest manifest = sync_core::manifest::new_manifest(sync_fixture::vault_id, a.id, 1000);
  const SyncManifestItem item = entry(1, 1, 1000, a.id);
  manifest.items = {item, item};
  auto written = sync_core::manifest::write_local_manifest(a.folder, manifest);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is<SyncError::InvalidInput>()) << written.error().display();
  EXPECT_FALSE(fs::exists(a.folder / sync_core::manifest::local_manifest_file_name));
  const sync_fixture::MarkingSealer sealer;
  EXPECT_FALSE(sync_core::manifest::encode_remote_manifest(world.store(), sealer, sync_fixture::vault_id, manifest));
  EXPECT_FALSE(fs::exists(world.store_root() / manifest_path));
}

TEST(SyncFailedRound, DroppingDoubledItemsKeepsTheNewestInThePlaceOfTheFirst) {
  const base::Uuid one = sync_fixture::uuid("00000000-0000-4000-8000-000000000001");
  const base::Uuid two = sync_fixture::uuid("00000000-0000-4000-8000-000000000002");
  std::vector<SyncManifestItem> items = {
      entry(1, 1, 10, two), entry(2, 1, 10, one), entry(1, 2, 20, one), entry(1, 3, 20, two), entry(2, 2, 5, two),
  };
  EXPECT_EQ(sync_core::manifest::drop_doubled_items(items), (std::vector<base::Uuid>{item_id(1), item_id(2)}));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, item_id(1));
  EXPECT_EQ(items[0].version, 3u);
  EXPECT_EQ(items[1].id, item_id(2));
  EXPECT_EQ(items[1].version, 1u);
}

// A list given a whole new content behind the index's back (as a manifest
// assigned over the one it watched) is indexed again before an upsert.
TEST(SyncFailedRound, IndexOfAReplacedListNeverAppendsAnIdItHolds) {
  std::vector<SyncManifestItem> items;
  sync_core::engine::IndexedItems index(items);
  items = {entry(1, 1), entry(2, 1)};
  index.upsert(entry(2, 7));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].version, 7u);
  // The same ids in other places, in the same storage.
  std::swap(items[0], items[1]);
  index.upsert(entry(1, 8));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].version, 8u);
  ASSERT_NE(index.find(item_id(2)), nullptr);
  EXPECT_EQ(index.find(item_id(2))->version, 7u);
}

// ---- Edits, creations and deletions on three computers, interleaved with
// rounds that fail at a random store call, then clean rounds.

// What the latest change made of an item: its text, and whether in trash.
struct Latest {
  std::string text;
  bool trashed = false;
  friend bool operator==(const Latest&, const Latest&) = default;
  friend void PrintTo(const Latest& latest, std::ostream* out) {
    *out << (latest.trashed ? "in trash: " : "live: ") << latest.text;
  }
};

std::optional<Latest> state_on(const Device& device, const base::Uuid& id) {
  if (fs::exists(device.trashed(id))) return Latest{read_text(device.trashed(id)), true};
  if (fs::exists(device.live(id))) return Latest{read_text(device.live(id)), false};
  return std::nullopt;
}

// Fails the nth call of the round and, as a server that keeps refusing
// does, every later call with its operation and path.
HookedStore::Hook failing_from_call(int nth) {
  struct Fault {
    int calls = 0;
    std::set<std::pair<Op, std::string>> failing;
    std::mutex mutex;
  };
  auto fault = std::make_shared<Fault>();
  return [fault, nth](Op op, std::string_view path) -> std::optional<SyncError> {
    std::lock_guard hold(fault->mutex);
    if (++fault->calls == nth) fault->failing.insert({op, std::string(path)});
    if (!fault->failing.contains({op, std::string(path)})) return std::nullopt;
    return SyncError::Unavailable{"injected: call refused"};
  };
}

class Interleaving {
 public:
  explicit Interleaving(unsigned seed) : random_(seed), store_(world_.store()) {
    for (int n = 0; n < 3; ++n) devices_.push_back(world_.device(n + 1));
    for (int n = 0; n < 4; ++n) create(devices_[0]);
    for (const Device& device : devices_) EXPECT_TRUE(device.sync(store_));
  }

  void run(int steps) {
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      const Device& device = devices_[random_() % devices_.size()];
      switch (random_() % 8) {
        case 0: create(device); break;
        case 1: trash(device); break;
        case 2:
        case 3:
        case 4: edit(device); break;
        case 5: EXPECT_TRUE(device.sync(store_)) << "step " << step; break;
        default: failing_round(device); break;
      }
    }
  }

  // Clean rounds, each computer twice over, then a computer that joins:
  // every latest change is on each and in the store.
  void expect_converged() {
    for (int pass = 0; pass < 2; ++pass)
      for (const Device& device : devices_) {
        auto report = device.sync(store_);
        ASSERT_TRUE(report) << report.error().display();
      }
    const Device joining = world_.device(9);
    ASSERT_TRUE(joining.sync(store_));
    std::vector<const Device*> all;
    for (const Device& device : devices_) all.push_back(&device);
    all.push_back(&joining);
    for (const Device* device : all) {
      SCOPED_TRACE("device " + device->id.to_string());
      for (const auto& [id, latest] : latest_) EXPECT_EQ(state_on(*device, id), latest) << "item " << id.to_string();
      EXPECT_EQ(doubled_in_base(*device), std::vector<std::string>{});
    }
    // A last round on each finds nothing left to do.
    for (const Device& device : devices_) {
      auto report = device.sync(store_);
      ASSERT_TRUE(report) << report.error().display();
      EXPECT_EQ(report->items_uploaded + report->items_downloaded + report->deletions_uploaded, 0u);
    }
  }

 private:
  // A computer changes only an item whose latest change it holds, so no two
  // changes of an item are concurrent: the last one made must win.
  std::optional<base::Uuid> current_item(const Device& device, bool live_only) {
    std::vector<base::Uuid> held;
    for (const auto& [id, latest] : latest_)
      if (state_on(device, id) == latest && !(live_only && latest.trashed)) held.push_back(id);
    if (held.empty()) return std::nullopt;
    return held[random_() % held.size()];
  }

  std::string next_text(const Device& device, const base::Uuid& id) {
    return "item " + id.to_string() + " change " + std::to_string(++changes_) + " on " + device.id.to_string();
  }

  void create(const Device& device) {
    const base::Uuid id = item_id(100 + static_cast<int>(latest_.size()));
    const std::string text = next_text(device, id);
    device.write(id, text);
    latest_[id] = {text, false};
  }

  void edit(const Device& device) {
    const auto id = current_item(device, true);
    if (!id) return;
    const std::string text = next_text(device, *id);
    device.write(*id, text);
    latest_[*id] = {text, false};
  }

  void trash(const Device& device) {
    const auto id = current_item(device, true);
    if (!id) return;
    device.trash(*id);
    latest_[*id].trashed = true;
  }

  void failing_round(const Device& device) {
    store_.set_hook(failing_from_call(1 + static_cast<int>(random_() % 40)));
    (void)device.sync(store_);
    store_.set_hook({});
  }

  std::mt19937 random_;
  World world_;
  HookedStore store_;
  std::vector<Device> devices_;
  std::map<base::Uuid, Latest> latest_;
  int changes_ = 0;
};

void interleave(unsigned first_seed, unsigned seeds, int steps) {
  if (const char* replay = std::getenv("SYNC_INTERLEAVING_SEED")) {
    first_seed = static_cast<unsigned>(std::strtoul(replay, nullptr, 10));
    seeds = 1;
  }
  for (unsigned seed = first_seed; seed < first_seed + seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with SYNC_INTERLEAVING_SEED)");
    Interleaving interleaving(seed);
    interleaving.run(steps);
    interleaving.expect_converged();
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(SyncFailedRound, InterleavedChangesAndFailedRoundsLoseNoChange) { interleave(1, 6, 40); }

TEST(SyncFailedRoundLong, ManySeedsOfInterleavedChangesAndFailedRounds) { interleave(1000, 300, 80); }

}  // namespace failed_round_test
