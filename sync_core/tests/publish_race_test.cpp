// Two devices publishing at once, a store put back by one round, and reads
// that meet a file another device is still writing.
#include <gtest/gtest.h>

#include <thread>

#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/reclaim.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"
#include "vault_core/store/files.hpp"

namespace publish_race_test {

using namespace sync_fixture;
using sync_core::SyncError;
using sync_core::engine::SyncReport;

const MarkingSealer sealer;

SyncReport synced(const Device& device, const sync_core::RemoteStore& store) {
  auto report = device.sync(store);
  EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().display());
  return report ? *report : SyncReport{};
}

sync_core::manifest::SyncManifest remote_of(const sync_core::RemoteStore& store) {
  return **sync_core::manifest::fetch_remote_manifest(store, sealer, vault_id);
}

// Every entry of the store's manifest has its blob, and every device holds
// every item as the newest text `expected` gives it.
void expect_converged(const sync_core::RemoteStore& store, const std::vector<const Device*>& devices,
                      const std::map<int, std::string>& expected) {
  const auto remote = remote_of(store);
  sync_core::engine::SyncContext context{.vault_folder = devices.front()->folder,
                                         .store = store,
                                         .sealer = sealer,
                                         .device_id = devices.front()->id,
                                         .vault_id = vault_id};
  for (const auto& item : remote.items)
    EXPECT_TRUE(sync_core::engine::fetch_remote_blob(context, item).has_value()) << item.id.to_string();
  EXPECT_EQ(remote.items.size(), expected.size());
  for (const Device* device : devices)
    for (const auto& [n, text] : expected) EXPECT_EQ(device->text(item_id(n)), text) << "item " << n;
}

// a edits item 1 and b item 2, both already known to both; b publishes at the
// moment `when` names in a's round.
struct Race {
  World world;
  Device a = world.device(1), b = world.device(2);
  HookedStore store{world.store()};

  Race() {
    a.write(item_id(1), "one");
    a.write(item_id(2), "two");
    synced(a, world.store());
    synced(b, world.store());
    a.write(item_id(1), "one, edited on a");
    b.write(item_id(2), "two, edited on b");
  }

  void settle() {
    store.set_hook(nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      synced(a, world.store());
      synced(b, world.store());
    }
    const Device c = world.device(3);
    synced(c, world.store());
    expect_converged(world.store(), {&a, &b, &c}, {{1, "one, edited on a"}, {2, "two, edited on b"}});
  }
};

// b's manifest lands between a's last read of the store and a's write: a
// conditional write refuses a's, a plans again over b's.
TEST(SyncPublishRace, ManifestWrittenBetweenRereadAndPutIsNotOverwritten) {
  Race race;
  int manifest_gets = 0;
  race.store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op == Op::get && path.ends_with("sync.manifest.enc")) ++manifest_gets;
    // The put of the manifest follows a's second read of it.
    if (op == Op::put && path.ends_with("sync.manifest.enc") && manifest_gets == 2) {
      ++manifest_gets;
      EXPECT_EQ(synced(race.b, race.world.store()).items_uploaded, 1u);
    }
    return std::nullopt;
  });
  const SyncReport report = synced(race.a, race.store);
  EXPECT_EQ(report.items_downloaded, 1u);
  EXPECT_EQ(race.a.text(item_id(2)), "two, edited on b");
  race.settle();
}

// A server that ignores conditions: a's write replaces b's, and the next
// round of b finds the store behind what it published and republishes.
TEST(SyncPublishRace, ServerIgnoringConditionsLosesNothingByTheNextRound) {
  Race race;
  race.store.checks_conditions = false;
  int manifest_gets = 0;
  race.store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op == Op::get && path.ends_with("sync.manifest.enc")) ++manifest_gets;
    if (op == Op::put && path.ends_with("sync.manifest.enc") && manifest_gets == 2) {
      ++manifest_gets;
      EXPECT_EQ(synced(race.b, race.world.store()).items_uploaded, 1u);
    }
    return std::nullopt;
  });
  synced(race.a, race.store);
  race.store.set_hook(nullptr);
  const SyncReport repaired = synced(race.b, race.store);
  EXPECT_TRUE(repaired.stale_remote.has_value());
  EXPECT_EQ(race.b.text(item_id(1)), "one, edited on a");
  race.settle();
}

// b's manifest lands after a's write, planned without a's edit: a reads back
// someone else's version and plans again.
TEST(SyncPublishRace, OverwrittenAfterAnUncheckedPutIsPlannedAgain) {
  Race race;
  race.store.checks_conditions = false;
  const fs::path shadow = race.world.store_root().parent_path() / "shadow";
  bool b_planned = false, b_landed = false;
  race.store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    if (!path.ends_with("sync.manifest.enc")) return std::nullopt;
    if (op == Op::put && !b_planned) {
      // b reads the store as it is before a's write, and its write lands late.
      b_planned = true;
      fs::copy(race.world.store_root(), shadow, fs::copy_options::recursive);
      EXPECT_EQ(synced(race.b, sync_core::LocalFolderStore(shadow)).items_uploaded, 1u);
    } else if (op == Op::get && b_planned && !b_landed) {
      b_landed = true;
      fs::copy(shadow, race.world.store_root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    return std::nullopt;
  });
  const SyncReport report = synced(race.a, race.store);
  EXPECT_TRUE(b_landed);
  EXPECT_EQ(race.a.text(item_id(2)), "two, edited on b");
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  race.settle();
}

// The superseded blob of an edit stays until a later round has seen the new
// version current, so a device reading the older manifest still finds it.
TEST(SyncPublishRace, SupersededBlobOutlivesTheRoundThatDroppedIt) {
  Race race;
  const auto old_hash = remote_of(race.world.store()).items;
  synced(race.a, race.world.store());
  sync_core::engine::SyncContext context{.vault_folder = race.b.folder,
                                         .store = race.world.store(),
                                         .sealer = sealer,
                                         .device_id = race.b.id,
                                         .vault_id = vault_id};
  for (const auto& item : old_hash)
    EXPECT_TRUE(sync_core::engine::fetch_remote_blob(context, item).has_value()) << item.id.to_string();
  ASSERT_TRUE(sync_core::engine::read_pending_reclaim(race.a.folder).has_value())
      << read_text(race.a.folder / sync_core::engine::pending_reclaim_file_name);
  EXPECT_GE(synced(race.a, race.world.store()).blobs_deleted, 1u);
  for (const auto& item : old_hash)
    if (item.id == item_id(1)) {
      EXPECT_FALSE(sync_core::engine::fetch_remote_blob(context, item).has_value());
    }
  EXPECT_FALSE(sync_core::engine::read_pending_reclaim(race.a.folder).has_value());
  race.settle();
}

// Rounds started together from two devices, each editing its own item every
// time; `rounds` each, through a store that checks conditions or not.
void race_rounds(int rounds, bool checks_conditions) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "a 0");
  b.write(item_id(2), "b 0");
  synced(a, world.store());
  synced(b, world.store());
  synced(a, world.store());
  HookedStore store(world.store());
  store.checks_conditions = checks_conditions;
  for (int round = 1; round <= rounds; ++round) {
    a.write(item_id(1), "a " + std::to_string(round));
    b.write(item_id(2), "b " + std::to_string(round));
    std::atomic<int> ready{0};
    auto run = [&](const Device& device) {
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      auto report = device.sync(store);
      EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().display());
      if (report && getenv("RACE_DEBUG"))
        fprintf(stderr, "round %d dev %d up %u down %u stale %d warn %s\n", round, device.id.bytes[15],
                report->items_uploaded, report->items_downloaded, (int)report->stale_remote.has_value(),
                report->warnings.empty() ? "" : report->warnings.front().c_str());
    };
    std::thread first(run, std::cref(a)), second(run, std::cref(b));
    first.join();
    second.join();
  }
  for (int pass = 0; pass < 3; ++pass) {
    synced(a, world.store());
    synced(b, world.store());
  }
  const Device c = world.device(3);
  synced(c, world.store());
  expect_converged(world.store(), {&a, &b, &c},
                   {{1, "a " + std::to_string(rounds)}, {2, "b " + std::to_string(rounds)}});
}

TEST(SyncPublishRace, RoundsStartedTogetherConverge) { race_rounds(4, true); }
TEST(SyncPublishRace, RoundsStartedTogetherConvergeWithoutServerChecks) { race_rounds(4, false); }
TEST(SyncPublishRaceLong, ManyRoundsStartedTogetherConverge) {
  race_rounds(40, true);
  race_rounds(40, false);
}

// The store's folder copied, five edits published, the copy put back: the
// next round republishes this device's versions instead of taking the old
// ones as news, alone and with a second device.
TEST(SyncRollback, StorePutBackByOneRoundIsRepairedNotTaken) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  for (int n = 1; n <= 5; ++n) a.write(item_id(n), "v1 of " + std::to_string(n));
  synced(a, world.store());
  synced(b, world.store());
  const fs::path saved = world.store_root().parent_path() / "saved";
  fs::copy(world.store_root(), saved, fs::copy_options::recursive);
  for (int n = 1; n <= 5; ++n) a.write(item_id(n), "v2 of " + std::to_string(n));
  EXPECT_EQ(synced(a, world.store()).items_uploaded, 5u);
  fs::remove_all(world.store_root());
  fs::copy(saved, world.store_root(), fs::copy_options::recursive);

  const SyncReport report = synced(a, world.store());
  EXPECT_EQ(report.items_downloaded, 0u);
  ASSERT_TRUE(report.stale_remote.has_value());
  EXPECT_EQ(report.stale_remote->items_regressed, 5u);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(a.text(item_id(n)), "v2 of " + std::to_string(n));
  synced(b, world.store());
  std::map<int, std::string> expected;
  for (int n = 1; n <= 5; ++n) expected[n] = "v2 of " + std::to_string(n);
  expect_converged(world.store(), {&a, &b}, expected);
}

// A base written before the base's lineage ended with the version this
// device reached still refuses a store one version behind it.
TEST(SyncRollback, OlderBaseStillRefusesAStoreOneVersionBehind) {
  World world;
  const Device a = world.device(1);
  a.write(item_id(1), "v1");
  synced(a, world.store());
  const fs::path saved = world.store_root().parent_path() / "saved";
  fs::copy(world.store_root(), saved, fs::copy_options::recursive);
  a.write(item_id(1), "v2");
  synced(a, world.store());
  const auto base_path = a.folder / sync_core::manifest::local_manifest_file_name;
  auto base = *sync_core::manifest::decode_sync_manifest(read_text(base_path));
  base.lineage.pop_back();  // as the earlier form left it
  ASSERT_TRUE(sync_core::manifest::write_local_manifest(a.folder, base));
  fs::remove_all(world.store_root());
  fs::copy(saved, world.store_root(), fs::copy_options::recursive);
  const SyncReport report = synced(a, world.store());
  EXPECT_TRUE(report.stale_remote.has_value());
  EXPECT_EQ(a.text(item_id(1)), "v2");
  EXPECT_EQ(remote_of(world.store()).items.at(0).blob_hash, sync_core::manifest::hash_blob(vault_core::as_bytes("v2")));
}

// Serves the first reads of one path cut short, as a server does while the
// file is still being written.
class TornStore final : public sync_core::RemoteStore {
 public:
  TornStore(const sync_core::RemoteStore& inner, std::string suffix, int torn_reads)
      : inner_(inner), suffix_(std::move(suffix)), torn_left_(torn_reads) {}
  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override { return inner_.list(); }
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    auto bytes = inner_.get(path);
    if (bytes && path.ends_with(suffix_) && torn_left_ > 0) {
      --torn_left_;
      bytes->resize(bytes->size() / 2);
    }
    return bytes;
  }
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    return inner_.put(path, bytes);
  }
  sync_core::SyncResult<void> delete_file(std::string_view path) const override { return inner_.delete_file(path); }
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override {
    return inner_.head(path);
  }
  std::uint32_t max_concurrency() const override { return 1; }
  bool is_materialized(std::string_view) const override { return true; }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }
  int torn_left() const { return torn_left_.load(); }

 private:
  const sync_core::RemoteStore& inner_;
  std::string suffix_;
  mutable std::atomic<int> torn_left_;
};

TEST(SyncTornReads, ManifestOrBlobReadMidWriteIsReadAgain) {
  for (const std::string suffix : {"sync.manifest.enc", ".blob"}) {
    World world;
    const Device a = world.device(1), b = world.device(2);
    a.write(item_id(1), "written on a");
    synced(a, world.store());
    const TornStore torn(world.store(), suffix, 2);
    const SyncReport report = synced(b, torn);
    EXPECT_TRUE(report.warnings.empty()) << suffix << ": " << report.warnings.front();
    EXPECT_EQ(b.text(item_id(1)), "written on a") << suffix;
    EXPECT_EQ(torn.torn_left(), 0) << suffix;
  }
}

// A read-back after an unchecked write that meets a manifest not opening is
// taken for a torn read by the error's flag, whatever its text says.
TEST(SyncTornReads, ManifestNotOpeningOnReadBackIsWrittenAgain) {
  World world;
  const Device a = world.device(1);
  a.write(item_id(1), "written on a");
  HookedStore store(world.store());
  store.checks_conditions = false;
  bool written = false, failed_once = false;
  store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    if (!path.ends_with("sync.manifest.enc")) return std::nullopt;
    if (op == Op::put) written = true;
    if (op != Op::get || !written || failed_once) return std::nullopt;
    failed_once = true;
    return SyncError::Unavailable{
        .text = "sealed bytes refused", .lasting = false, .unreachable = false, .manifest_unopened = true};
  });
  const SyncReport report = synced(a, store);
  EXPECT_TRUE(failed_once);
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  const Device b = world.device(2);
  synced(b, world.store());
  EXPECT_EQ(b.text(item_id(1)), "written on a");
}

// The first round of a vault, before the store has any attachments folder.
TEST(SyncAttachmentsFirstRound, MissingFolderIsEmptyAndSkipsAreCounted) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "item");
  write_text(vault_core::attachment_blob_path(a.folder, item_id(7)), "attachment");
  HookedStore store(world.store());
  // The first listing of the round is the attachments folder's.
  int lists = 0;
  store.set_hook([&](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::list && ++lists == 1) return SyncError::RemoteNotFound{vault_id.to_string() + "/attachments/"};
    return std::nullopt;
  });
  const SyncReport first = synced(a, store);
  EXPECT_TRUE(first.warnings.empty()) << first.warnings.front();
  EXPECT_EQ(first.attachments_not_synced, 0u);
  store.set_hook(nullptr);
  synced(b, store);
  EXPECT_EQ(read_text(vault_core::attachment_blob_path(b.folder, item_id(7))), "attachment");

  write_text(vault_core::attachment_blob_path(b.folder, item_id(8)), "second");
  store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op == Op::put && path.find("/attachments/") != std::string_view::npos) return SyncError::Unavailable{"full"};
    return std::nullopt;
  });
  EXPECT_EQ(synced(b, store).attachments_not_synced, 1u);
}

}  // namespace publish_race_test
