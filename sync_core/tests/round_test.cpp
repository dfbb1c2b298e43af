// Rounds between two and three vault folders through one store.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/time.hpp"
#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/reclaim.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"
#include "vault_core/store/files.hpp"

namespace round_test {

using namespace sync_fixture;
using sync_core::SyncError;
using sync_core::engine::ConflictDecision;
using sync_core::engine::SyncConflict;
using sync_core::engine::SyncReport;

// EXPECT is used because a fatal ASSERT cannot be used in a function that returns a value. A
// failed round is therefore recorded and the test goes on with an empty report, whose zero counts
// usually fail the next checks too. Tests that expect an error call device.sync directly, since
// this helper would turn that error into a test failure.
SyncReport synced(const Device& device, const sync_core::RemoteStore& store) {
  auto report = device.sync(store);
  EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().display());
  return report ? *report : SyncReport{};
}

// The decode result is dereferenced unchecked, so call this only after a round has written the
// device's local manifest.
sync_core::manifest::SyncManifest base_of(const Device& device) {
  return *sync_core::manifest::decode_sync_manifest(
      read_text(device.folder / sync_core::manifest::local_manifest_file_name));
}

// The outer dereference unwraps the fetch itself and so requires it to succeed. The optional that
// remains says whether the store holds an index at all: nullopt means nothing has been published,
// which is not a failure.
std::optional<sync_core::manifest::SyncManifest> remote_of(const sync_core::RemoteStore& store) {
  static const MarkingSealer sealer;
  return *sync_core::manifest::fetch_remote_manifest(store, sealer, vault_id);
}

// The file clock and the system clock may count from different epochs, so a Unix time can't be
// assigned directly. The target is taken as a distance from now and added to the file clock's now:
// a time 60 000 ms ahead becomes now_file plus 60 s. The two clocks are read one after the other,
// so the result is off by the tiny gap between the readings.
void set_file_time(const fs::path& path, std::int64_t unix_ms) {
  const auto now_file = fs::file_time_type::clock::now();
  const auto now_sys = std::chrono::system_clock::now();
  const auto offset = std::chrono::milliseconds(unix_ms) - now_sys.time_since_epoch();
  fs::last_write_time(path, now_file + std::chrono::duration_cast<fs::file_time_type::duration>(offset));
}

// With nothing written on either side the store stays without an index, yet the device still gets
// a base manifest, at version 0. The folder is created by hand because no write has made it.
TEST(SyncRound, FirstRoundAgainstEmptyStorePublishesNothing) {
  World world;
  const Device a = world.device(1);
  fs::create_directories(a.folder);
  const SyncReport report = synced(a, world.store());
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_FALSE(remote_of(world.store()).has_value());
  EXPECT_EQ(base_of(a).manifest_version, 0u);
}

TEST(SyncRound, EditsTrashRestoreAndPurgeTravelBothWays) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "one");
  a.write(item_id(2), "two");
  EXPECT_EQ(synced(a, world.store()).items_uploaded, 2u);
  EXPECT_EQ(synced(b, world.store()).items_downloaded, 2u);
  EXPECT_EQ(b.text(item_id(1)), "one");

  // The edit and the deletion leave b in one round and are counted apart, on the sending side as
  // well as on a's.
  b.write(item_id(1), "one, edited on b");
  b.trash(item_id(2));
  const SyncReport sent = synced(b, world.store());
  EXPECT_EQ(sent.items_uploaded, 1u);
  EXPECT_EQ(sent.deletions_uploaded, 1u);
  const SyncReport received = synced(a, world.store());
  EXPECT_EQ(received.items_downloaded, 1u);
  EXPECT_EQ(received.deletions_applied, 1u);
  EXPECT_EQ(a.text(item_id(1)), "one, edited on b");
  EXPECT_TRUE(a.has_trashed(item_id(2)));
  EXPECT_FALSE(a.has_live(item_id(2)));

  // A restore has to travel like an edit: b must both regain the live file and drop its trashed
  // one, or the item would exist twice.
  a.restore(item_id(2));
  synced(a, world.store());
  synced(b, world.store());
  EXPECT_TRUE(b.has_live(item_id(2)));
  EXPECT_FALSE(b.has_trashed(item_id(2)));

  // The sender counts a purge as pushed, the receiver as an item purged. Publishing it also
  // empties b's purge log, so the same purge is not left waiting for a later round.
  b.purge(item_id(1));
  const SyncReport purged = synced(b, world.store());
  EXPECT_EQ(purged.purges_pushed, 1u);
  EXPECT_EQ(synced(a, world.store()).items_purged, 1u);
  EXPECT_FALSE(a.has_live(item_id(1)));
  EXPECT_TRUE(vault_core::purge_log::PurgeLog::deserialize(b.folder).entries.empty());
}

// A blob may be stored under its content hash or under the item id with a number. A purge has to
// remove both, and does so one round after it is published.
TEST(SyncRound, PublishedPurgeDeletesBothBlobNames) {
  World world;
  const Device a = world.device(1);
  a.write(item_id(1), "to purge");
  synced(a, world.store());
  // The hash must be read before the purge, while the base still describes the live item; the path
  // of the blob is built from it.
  const auto hash = base_of(a).items.at(0).blob_hash;
  const fs::path hash_blob =
      world.store_root() / vault_id.to_string() / "items" / (sync_core::engine::blob_hash_hex(hash) + ".blob");
  const fs::path legacy_blob =
      world.store_root() / vault_id.to_string() / "items" / (item_id(1).to_string() + ".1.blob");
  // This name is planted by hand, so the test doesn't depend on a round producing it.
  write_text(legacy_blob, "older copy");
  ASSERT_TRUE(fs::exists(hash_blob));

  a.purge(item_id(1));
  const SyncReport report = synced(a, world.store());
  EXPECT_EQ(report.purges_pushed, 1u);
  EXPECT_TRUE(vault_core::purge_log::PurgeLog::deserialize(a.folder).entries.empty());
  EXPECT_TRUE(remote_of(world.store())->items.at(0).is_purged());
  // A device still reading the version before the purge finds its blob until
  // the next round confirms the purge is the store's current line.
  EXPECT_EQ(report.blobs_deleted, 0u);
  EXPECT_TRUE(fs::exists(hash_blob));
  // This second round changes nothing in the vault; it finds the published purge still current and
  // deletes the blobs the first one had put off. The pending file disappears once that work is
  // done.
  const SyncReport next = synced(a, world.store());
  EXPECT_GE(next.blobs_deleted, 2u);
  EXPECT_FALSE(fs::exists(hash_blob));
  EXPECT_FALSE(fs::exists(legacy_blob));
  EXPECT_FALSE(fs::exists(a.folder / sync_core::engine::pending_reclaim_file_name));
}

// Both devices edit from the same ancestor and b publishes first, so a is the one that meets the
// conflict. The later file time wins, and the losing text survives as a copy beside the item.
TEST(SyncRound, EditEditKeepsTheLoserAsConflictCopyAndNamesMergeCandidate) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "base");
  synced(a, world.store());
  synced(b, world.store());
  // Both times are set explicitly because two writes made moments apart could end up in either
  // order or on the same tick. With a at 60 000 ms ahead and b at 61 000 ms, b's edit is newer by
  // one second and must win.
  const std::int64_t later = world.clock.unix_ms() + 60'000;
  a.write(item_id(1), "older edit on a");
  set_file_time(a.live(item_id(1)), later);
  b.write(item_id(1), "newer edit on b");
  set_file_time(b.live(item_id(1)), later + 1000);
  synced(b, world.store());

  const SyncReport report = synced(a, world.store());
  EXPECT_EQ(report.conflicts_resolved, 1u);
  EXPECT_EQ(report.conflict_copies, 1u);
  EXPECT_EQ(a.text(item_id(1)), "newer edit on b");
  EXPECT_EQ(read_text(vault_core::conflict_copy_path(a.folder, item_id(1), 2)), "older edit on a");
  // The candidate gives what a three-way merge needs: the item, the number that leads to the
  // conflict copy (2, as in the path above), and the hash of the text both edits started from.
  ASSERT_EQ(report.merge_candidates.size(), 1u);
  EXPECT_EQ(report.merge_candidates[0].id, item_id(1));
  EXPECT_EQ(report.merge_candidates[0].copy_version, 2u);
  EXPECT_EQ(report.merge_candidates[0].base_blob_hash, sync_core::manifest::hash_blob(vault_core::as_bytes("base")));
  // The ancestor stays as it was while the candidate waits for its merge.
  EXPECT_EQ(read_text(vault_core::sync_base_item_path(a.folder, item_id(1))), "base");
}

// An edit wins over a deletion even though the deletion is local. The trashed text is moved aside
// as a conflict copy, so a ends with b's edit live and nothing in its trash.
TEST(SyncRound, DeleteEditKeepsTheLocalTombstoneAsConflictCopy) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "base");
  synced(a, world.store());
  synced(b, world.store());
  b.write(item_id(1), "edited on b");
  synced(b, world.store());
  a.trash(item_id(1));

  const SyncReport report = synced(a, world.store());
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  EXPECT_EQ(report.conflict_copies, 1u);
  EXPECT_EQ(a.text(item_id(1)), "edited on b");
  EXPECT_FALSE(a.has_trashed(item_id(1)));
  EXPECT_EQ(read_text(vault_core::conflict_copy_path(a.folder, item_id(1), 2)), "base");
}

// This is the mirror case: the edit is local and the deletion remote. The edit wins again, the
// deleted side's text is kept on a as a copy, and a's round also publishes the edit, which brings
// the item back to life on b.
TEST(SyncRound, EditDeleteKeepsLocalEditAndRemoteCopy) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "base");
  synced(a, world.store());
  synced(b, world.store());
  b.trash(item_id(1));
  synced(b, world.store());
  a.write(item_id(1), "edited on a");

  const SyncReport report = synced(a, world.store());
  EXPECT_EQ(report.conflict_copies, 1u);
  EXPECT_EQ(read_text(vault_core::conflict_copy_path(a.folder, item_id(1), 2)), "base");
  synced(b, world.store());
  EXPECT_EQ(b.text(item_id(1)), "edited on a");
  EXPECT_FALSE(b.has_trashed(item_id(1)));
}

TEST(SyncRound, DeferredConflictsStayUnresolved) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "base");
  synced(a, world.store());
  synced(b, world.store());
  a.write(item_id(1), "a");
  b.write(item_id(1), "b");
  synced(b, world.store());
  static const MarkingSealer sealer;
  // The context is filled in by hand to set consult_decider while giving no decider. The conflict
  // then has nobody to settle it and must be reported, with neither side's text moved.
  sync_core::engine::SyncContext context{.vault_folder = a.folder,
                                         .store = world.store(),
                                         .sealer = sealer,
                                         .device_id = a.id,
                                         .vault_id = vault_id,
                                         .consult_decider = true,
                                         .clock = world.clock};
  auto report = sync_core::engine::sync_vault(context);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->pending_conflicts, 1u);
  ASSERT_EQ(report->unresolved_conflicts.size(), 1u);
  EXPECT_EQ(a.text(item_id(1)), "a");
  // A sum of zero shows that the round neither sent a's text over b's nor took b's over a's.
  EXPECT_EQ(report->items_uploaded + report->items_downloaded, 0u);
}

// An absent index is normal for a device that has seen none, as in the first test, but here the
// base already records version 1. Treating the store as empty would hide the loss, so the round
// stops with an error.
TEST(SyncRound, LostRemoteIndexIsAnError) {
  World world;
  const Device a = world.device(1);
  a.write(item_id(1), "one");
  synced(a, world.store());
  fs::remove(world.store_root() / sync_core::manifest::remote_manifest_path(vault_id));
  auto report = a.sync(world.store());
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(), "remote index is gone (local has seen version 1)");
}

TEST(SyncRound, OtherVaultsManifestRefusedBeforeAnyFileChanges) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "one");
  synced(a, world.store());
  auto remote = *remote_of(world.store());
  // The index stays at the path of vault_id and only the id inside it differs, so the round has to
  // compare the content and can't rely on where it was found.
  remote.vault_id = item_id(99);
  static const MarkingSealer sealer;
  ASSERT_TRUE(sync_core::manifest::encode_remote_manifest(world.store(), sealer, vault_id, remote));
  // The folder is made beforehand and left empty, so the last check can prove that the refusal
  // came before even a local manifest was written.
  fs::create_directories(b.folder);
  auto report = b.sync(world.store());
  ASSERT_FALSE(report);
  EXPECT_TRUE(report.error().is<SyncError::VaultIdMismatch>());
  EXPECT_TRUE(fs::is_empty(b.folder));
}

// An item's updated_at has to grow with each edit, even when the file's time runs backwards. If
// the base says 1 000 000 and the edited file is stamped 995 000, the published time is 1 000 001,
// one past the base.
TEST(SyncRound, LocalEditOlderThanBaseTimeMovesForward) {
  World world;
  const Device a = world.device(1);
  a.write(item_id(1), "one");
  synced(a, world.store());
  const std::int64_t before = base_of(a).items.at(0).updated_at;
  a.write(item_id(1), "one, edited");
  set_file_time(a.live(item_id(1)), before - 5000);
  synced(a, world.store());
  EXPECT_EQ(base_of(a).items.at(0).updated_at, before + 1);
}

TEST(SyncRound, RateLimitedUploadStopsTheRestAndPublishesWhatWent) {
  World world;
  const Device a = world.device(1);
  for (int n = 1; n <= 10; ++n) a.write(item_id(n), "item " + std::to_string(n));
  HookedStore store(world.store());
  int blob_puts = 0;
  store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    // Only blob writes reach the counter, since the conditions are tested left to right. Just the
    // fifth is refused and later ones would succeed, so four uploads rather than nine prove that
    // the round stopped trying after the limit.
    if (op == Op::put && path.ends_with(".blob") && ++blob_puts == 5) return SyncError::RateLimited{"slow down"};
    return std::nullopt;
  });
  const SyncReport report = synced(a, store);
  EXPECT_EQ(report.items_uploaded, 4u);
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_EQ(report.warnings.back(),
            "incomplete: 6 item(s) failed to upload this round; remote index excludes them and they will retry on "
            "next sync");
  // The index lists only the four items whose blobs arrived. The six others, the refused one and
  // the five not tried, go out in the next round, once the hook is cleared.
  EXPECT_EQ(remote_of(world.store())->items.size(), 4u);
  store.set_hook(nullptr);
  EXPECT_EQ(synced(a, store).items_uploaded, 6u);
  EXPECT_EQ(remote_of(world.store())->items.size(), 10u);
}

TEST(SyncRound, ConcurrentPublishBetweenPlanAndPublishPlansAgain) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "one");
  synced(a, world.store());
  synced(b, world.store());
  b.write(item_id(2), "two from b");
  a.write(item_id(3), "three from a");
  HookedStore store(world.store());
  bool b_published = false;
  store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    // The first blob write falls after a has planned and before it publishes, which is where b's
    // publication has to land. The flag is set before b syncs so this happens once, and b uses the
    // plain store so its own writes don't enter the hook.
    if (op == Op::put && path.ends_with(".blob") && !b_published) {
      b_published = true;
      EXPECT_TRUE(b.sync(world.store()));
    }
    return std::nullopt;
  });
  const SyncReport report = synced(a, store);
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  // Planning again must not count a's upload twice: the report shows one item each way, and the
  // index ends with items 1, 2 and 3.
  EXPECT_EQ(report.items_downloaded, 1u);
  EXPECT_EQ(report.items_uploaded, 1u);
  EXPECT_EQ(a.text(item_id(2)), "two from b");
  EXPECT_EQ(remote_of(world.store())->items.size(), 3u);
  store.set_hook(nullptr);
  synced(b, store);
  EXPECT_EQ(b.text(item_id(3)), "three from a");
}

TEST(SyncRound, PublishThatKeepsLosingDefersItsUploadButKeepsWhatItTook) {
  World world;
  const Device a = world.device(1), b = world.device(2);
  a.write(item_id(1), "one");
  synced(a, world.store());
  synced(b, world.store());
  a.write(item_id(3), "three from a");
  HookedStore store(world.store());
  int b_edits = 0;
  // Before each of a's publications b publishes a fresh edit of its own.
  store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    // A count of puts above zero means that a has written since the last reset, so this read of
    // the index is the one before publishing. Resetting the count keeps b to one edit per attempt
    // instead of one per read of the index.
    if (op == Op::get && path.ends_with("sync.manifest.enc") && store.puts > 0) {
      store.puts = 0;
      b.write(item_id(2), "two, edit " + std::to_string(++b_edits));
      EXPECT_TRUE(b.sync(world.store()));
    }
    return std::nullopt;
  });
  const SyncReport report = synced(a, store);
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_EQ(report.warnings.back(),
            "remote manifest changed concurrently during sync; deferring upload to next round to avoid overwriting");
  // One edit by b for each attempt shows that a planned again up to the limit and then gave up,
  // rather than looping for as long as b keeps publishing.
  EXPECT_EQ(b_edits, sync_core::engine::max_publish_attempts);
  // The base holds b's edits a took, as agreed, and not a's unpublished one.
  const auto base = base_of(a);
  EXPECT_FALSE(std::ranges::any_of(base.items, [](const auto& item) { return item.id == item_id(3); }));
  EXPECT_TRUE(std::ranges::any_of(base.items, [](const auto& item) { return item.id == item_id(2); }));
  store.set_hook(nullptr);
  synced(a, store);
  synced(b, store);
  EXPECT_EQ(b.text(item_id(3)), "three from a");
  EXPECT_EQ(a.text(item_id(2)), "two, edit " + std::to_string(b_edits));
}

// The store rolled back from version 12 to 9 while this device saw 12.
struct RolledBack {
  // The order of these members matters: a and saved are initialised from world, and members are
  // initialised in the order they are declared.
  World world;
  Device a = world.device(1);
  // The snapshot lies beside the store's root, not inside it, so removing the root leaves it
  // intact.
  fs::path saved = world.store_root().parent_path() / "saved";

  // The text changes before each round, so each of the twelve publishes one version. "v0" is
  // overwritten before the first round and never reaches the store.
  RolledBack() {
    a.write(item_id(1), "v0");
    for (int round = 1; round <= 12; ++round) {
      a.write(item_id(1), "v" + std::to_string(round));
      synced(a, world.store());
      if (round == 9) fs::copy(world.store_root(), saved, fs::copy_options::recursive);
    }
    // The root is removed first because copying over existing files would fail, and because blobs
    // newer than round 9 must not survive the rollback.
    fs::remove_all(world.store_root());
    fs::copy(saved, world.store_root(), fs::copy_options::recursive);
  }
};

TEST(SyncRound, StaleRemoteRepairedToNextVersion) {
  RolledBack setup;
  ASSERT_EQ(remote_of(setup.world.store())->manifest_version, 9u);
  const SyncReport report = synced(setup.a, setup.world.store());
  ASSERT_TRUE(report.stale_remote.has_value());
  EXPECT_EQ(report.stale_remote->remote_manifest_version, 9u);
  EXPECT_EQ(report.stale_remote->seen_manifest_version, 12u);
  EXPECT_EQ(report.stale_remote->items_regressed, 1u);
  const auto remote = *remote_of(setup.world.store());
  // The repair counts on from the highest version seen, 12 + 1 = 13, and not from the store's 9.
  // Publishing 10 would still look older than 12 to this device.
  EXPECT_EQ(remote.manifest_version, 13u);
  EXPECT_EQ(remote.items.at(0).blob_hash, sync_core::manifest::hash_blob(vault_core::as_bytes("v12")));
}

// The rollback also took the blob of "v12", so the repair has to upload it again. When that fails
// the index must stay at version 9; publishing 13 would name a blob the store doesn't hold.
TEST(SyncRound, StaleRemoteRepairDeferredWhenUploadFails) {
  RolledBack setup;
  HookedStore store(setup.world.store());
  store.set_hook([](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op == Op::put && path.ends_with(".blob")) return SyncError::Unavailable{"down"};
    return std::nullopt;
  });
  const SyncReport report = synced(setup.a, store);
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_EQ(report.warnings.back(),
            "remote index was older than this device had seen; repair deferred: 1 item(s) failed to upload this round");
  EXPECT_EQ(remote_of(setup.world.store())->manifest_version, 9u);
}

TEST(SyncRound, ThreeDevicesConverge) {
  World world;
  const Device devices[] = {world.device(1), world.device(2), world.device(3)};
  devices[0].write(item_id(1), "from 1");
  devices[1].write(item_id(2), "from 2");
  devices[2].write(item_id(3), "from 3");
  // One pass is not enough: device 1 syncs before the others have published and ends it with only
  // its own item, while device 2 still lacks item 3. The second pass brings them what came later.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& device : devices) synced(device, world.store());
  for (const auto& device : devices)
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(device.text(item_id(n)), "from " + std::to_string(n));
}

// Also when the device's clock is not the one file times come from (a
// test's clock, a clock set years off).
TEST(SyncRound, HashCacheSkipsUnchangedFilesButSeesSameSizeRewrite) {
  const auto now = std::chrono::system_clock::now();
  const base::testing::TestClock behind{now - std::chrono::days(3 * 365)};
  const base::testing::TestClock ahead{now + std::chrono::days(3 * 365)};
  const std::pair<const char*, const base::Clock*> clocks[] = {
      {"system clock", &base::system_clock()}, {"clock years behind", &behind}, {"clock years ahead", &ahead}};
  for (const auto& [name, clock] : clocks) {
    SCOPED_TRACE(name);
    World world;
    // One cache serves the rounds of a single clock, and each clock starts with a new one, so the
    // read counts don't mix.
    sync_core::engine::FileHashCache cache;
    const Device a{world.device(1).folder, world.device(1).id, *clock, &cache};
    a.write(item_id(1), "aaaa");
    a.write(item_id(2), "cccc");
    synced(a, world.store());
    const auto reads_after_first = cache.files_read();
    EXPECT_EQ(synced(a, world.store()).items_uploaded, 0u);
    // An unchanged count means the second round took both hashes from the cache without opening a
    // file.
    EXPECT_EQ(cache.files_read(), reads_after_first);

    const auto written_at = fs::last_write_time(a.live(item_id(1)));
    a.write(item_id(1), "bbbb");
    // The new text has the same four bytes in length, and its write time is put back, so size and
    // write time together can't reveal the change. The round must still notice it and upload.
    fs::last_write_time(a.live(item_id(1)), written_at);
    EXPECT_EQ(synced(a, world.store()).items_uploaded, 1u);
    const auto items = base_of(a).items;
    const auto rewritten =
        std::find_if(items.begin(), items.end(), [](const auto& item) { return item.id == item_id(1); });
    ASSERT_NE(rewritten, items.end());
    EXPECT_EQ(rewritten->blob_hash, sync_core::manifest::hash_blob(vault_core::as_bytes("bbbb")));
  }
}

// The cache kept on disk: a new process's first round reads no unchanged
// file, and a damaged cache file is an empty cache.
TEST(SyncRound, HashCacheKeptOnDiskMakesTheFirstRoundWarm) {
  World world;
  const auto file = world.device(1).folder / sync_core::engine::hash_cache_file_name;
  {
    // This cache and its device end with the block, so what the reloaded cache knows can only have
    // come from the saved file.
    sync_core::engine::FileHashCache cache;
    const Device a{world.device(1).folder, world.device(1).id, base::system_clock(), &cache};
    for (int n = 1; n <= 5; ++n) a.write(item_id(n), "item " + std::to_string(n));
    synced(a, world.store());
    ASSERT_TRUE(cache.save(file));
  }
  auto reloaded = sync_core::engine::FileHashCache::load(file);
  const Device again{world.device(1).folder, world.device(1).id, base::system_clock(), &reloaded};
  EXPECT_EQ(synced(again, world.store()).items_uploaded, 0u);
  EXPECT_EQ(reloaded.files_read(), 0u);

  // The first line is kept and the rest is broken. Loading must give a usable empty cache: the
  // files are read again, but their hashes still match the base, so nothing is uploaded.
  ASSERT_TRUE(vault_core::write_file_atomic(file, "orbalen-hash-cache-1\ntorn"));
  auto damaged = sync_core::engine::FileHashCache::load(file);
  const Device cold{world.device(1).folder, world.device(1).id, base::system_clock(), &damaged};
  EXPECT_EQ(synced(cold, world.store()).items_uploaded, 0u);
  EXPECT_GT(damaged.files_read(), 0u);
}

// After a settled round the next one keeps the store's token and skips the
// manifest while it is unchanged; another device's publication is read.
TEST(SyncRound, ASettledRoundSkipsAnUnchangedManifestAndSeesANewOne) {
  World world;
  const Device& a = world.device(1);
  const Device& b = world.device(2);
  a.write(item_id(1), "first");
  synced(a, world.store());
  synced(b, world.store());
  // This round has nothing to exchange, so by its end a has settled and the file that records what
  // it saw of the store must exist.
  synced(a, world.store());
  ASSERT_TRUE(fs::exists(a.folder / sync_core::engine::remote_seen_file_name));
  // The base is compared as raw text, so even a bumped version or reordered items in the skipped
  // round would show.
  const auto base_before = read_text(a.folder / sync_core::manifest::local_manifest_file_name);
  EXPECT_EQ(synced(a, world.store()).items_downloaded, 0u);
  EXPECT_EQ(read_text(a.folder / sync_core::manifest::local_manifest_file_name), base_before);

  b.write(item_id(1), "edited on b");
  EXPECT_EQ(synced(b, world.store()).items_uploaded, 1u);
  EXPECT_EQ(synced(a, world.store()).items_downloaded, 1u);
  EXPECT_EQ(read_text(a.live(item_id(1))), "edited on b");
  // A local edit is never skipped, whatever the store says.
  a.write(item_id(1), "edited on a");
  EXPECT_EQ(synced(a, world.store()).items_uploaded, 1u);
}

}  // namespace round_test
