// Item blob names, one upload and download, parallel downloads, the purge
// log as tombstones and the sweep.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "sync_core/engine/blobs.hpp"
#include "sync_core/engine/progress.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"
#include "vault_core/store/files.hpp"

namespace blobs_test {

using namespace sync_fixture;
using sync_core::SyncError;
using sync_core::engine::SyncContext;
using sync_core::manifest::SyncManifestItem;

const MarkingSealer test_sealer;

struct Bench {
  World world;
  Device device = world.device(1);
  HookedStore store{world.store()};
  SyncContext context{.vault_folder = device.folder,
                      .store = store,
                      .sealer = test_sealer,
                      .device_id = device.id,
                      .vault_id = vault_id,
                      .clock = world.clock};

  // An entry for `text` as item n, its blob on the store under the hash name.
  SyncManifestItem remote_item(int n, std::string_view text, std::uint32_t version = 1) {
    SyncManifestItem item{};
    item.id = item_id(n);
    item.version = version;
    item.blob_hash = sync_core::manifest::hash_blob(vault_core::as_bytes(text));
    item.updated_at = 1;
    EXPECT_TRUE(world.store().put(sync_core::engine::blob_path(context, item.blob_hash), vault_core::as_bytes(text)));
    return item;
  }
  fs::path remote_file(const std::string& path) const { return world.store_root() / path; }
};

TEST(SyncBlobs, NamesFollowTheRemoteLayout) {
  Bench bench;
  sync_core::manifest::BlobHash hash{};
  hash.bytes[0] = 0xab;
  EXPECT_EQ(sync_core::engine::blob_path(bench.context, hash),
            "6f1c2b7e-0d3a-4c5e-9f10-2a3b4c5d6e7f/items/ab" + std::string(62, '0') + ".blob");
  EXPECT_EQ(sync_core::engine::legacy_blob_path(bench.context, item_id(1), 7),
            "6f1c2b7e-0d3a-4c5e-9f10-2a3b4c5d6e7f/items/01890a5d-ac96-774b-bcce-b30209000001.7.blob");
}

TEST(SyncBlobs, OlderNameIsTheFallback) {
  Bench bench;
  SyncManifestItem item = bench.remote_item(1, "old name");
  const auto hash_name = sync_core::engine::blob_path(bench.context, item.blob_hash);
  const auto legacy = sync_core::engine::legacy_blob_path(bench.context, item.id, item.version);
  fs::rename(bench.remote_file(hash_name), bench.remote_file(legacy));
  ASSERT_TRUE(sync_core::engine::apply_remote_item(bench.context, item, std::nullopt));
  EXPECT_EQ(bench.device.text(item.id), "old name");
  fs::remove(bench.remote_file(legacy));
  auto missing = sync_core::engine::fetch_remote_blob(bench.context, item);
  ASSERT_FALSE(missing);
  ASSERT_TRUE(missing.error().is<SyncError::RemoteNotFound>());
  EXPECT_EQ(missing.error().get_if<SyncError::RemoteNotFound>()->text, legacy);
}

TEST(SyncBlobs, HashMismatchLeavesVaultFolderUnchanged) {
  Bench bench;
  SyncManifestItem item = bench.remote_item(1, "genuine");
  bench.device.write(item.id, "local");
  write_text(bench.remote_file(sync_core::engine::blob_path(bench.context, item.blob_hash)), "forged");
  auto applied = sync_core::engine::apply_remote_item(bench.context, item, 3);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "data corrupted: blob hash mismatch for item " + item.id.to_string());
  EXPECT_EQ(bench.device.text(item.id), "local");
  EXPECT_FALSE(fs::exists(vault_core::item_superseded_dir(bench.device.folder, item.id)));
}

TEST(SyncBlobs, TombstoneAndLiveDownloadsMoveBetweenFolders) {
  Bench bench;
  SyncManifestItem tombstone = bench.remote_item(1, "deleted");
  tombstone.deleted_at = 5;
  bench.device.write(tombstone.id, "live");
  write_text(vault_core::item_sig_path(bench.device.folder, tombstone.id), "sig");
  ASSERT_TRUE(sync_core::engine::apply_remote_item(bench.context, tombstone, std::nullopt));
  EXPECT_EQ(read_text(bench.device.trashed(tombstone.id)), "deleted");
  EXPECT_FALSE(bench.device.has_live(tombstone.id));
  EXPECT_FALSE(fs::exists(vault_core::item_sig_path(bench.device.folder, tombstone.id)));

  SyncManifestItem live = bench.remote_item(1, "alive again", 2);
  write_text(vault_core::trash_sig_path(bench.device.folder, live.id), "sig");
  ASSERT_TRUE(sync_core::engine::apply_remote_item(bench.context, live, std::nullopt));
  EXPECT_EQ(bench.device.text(live.id), "alive again");
  EXPECT_FALSE(bench.device.has_trashed(live.id));
  EXPECT_FALSE(fs::exists(vault_core::trash_sig_path(bench.device.folder, live.id)));
}

TEST(SyncBlobs, SupersededCopyWrittenOnceAndOnlyForDifferentBytes) {
  Bench bench;
  const auto copy = vault_core::superseded_copy_path(bench.device.folder, item_id(1), 7);
  bench.device.write(item_id(1), "first local");
  ASSERT_TRUE(sync_core::engine::apply_remote_item(bench.context, bench.remote_item(1, "remote a"), 7));
  EXPECT_EQ(read_text(copy), "first local");
  ASSERT_TRUE(sync_core::engine::apply_remote_item(bench.context, bench.remote_item(1, "remote b"), 7));
  EXPECT_EQ(read_text(copy), "first local");

  const auto same = vault_core::superseded_copy_path(bench.device.folder, item_id(2), 1);
  bench.device.write(item_id(2), "same");
  ASSERT_TRUE(sync_core::engine::apply_remote_item(bench.context, bench.remote_item(2, "same"), 1));
  EXPECT_FALSE(fs::exists(same));
  bench.device.write(item_id(3), "mine");
  ASSERT_TRUE(sync_core::engine::apply_remote_item(bench.context, bench.remote_item(3, "theirs"), std::nullopt));
  EXPECT_FALSE(fs::exists(vault_core::item_superseded_dir(bench.device.folder, item_id(3))));
}

TEST(SyncBlobs, UploadChecksDriftAndSkipsSameSizeBlob) {
  Bench bench;
  bench.device.write(item_id(1), "content");
  SyncManifestItem item{};
  item.id = item_id(1);
  item.version = 1;
  item.blob_hash = sync_core::manifest::hash_blob(vault_core::as_bytes("content"));
  const auto path = sync_core::engine::blob_path(bench.context, item.blob_hash);

  ASSERT_TRUE(sync_core::engine::upload_item(bench.context, item, {{path, 7}}));
  EXPECT_EQ(bench.store.puts.load(), 0);
  ASSERT_TRUE(sync_core::engine::upload_item(bench.context, item, {{path, 8}}));
  EXPECT_EQ(bench.store.puts.load(), 1);

  bench.device.write(item_id(1), "changed since");
  auto drifted = sync_core::engine::upload_item(bench.context, item, {});
  ASSERT_FALSE(drifted);
  EXPECT_EQ(drifted.error().display(), "data corrupted: local blob hash drifted for item " + item.id.to_string());
}

TEST(SyncBlobs, WorkerCountFollowsStoreConcurrency) {
  struct Case {
    std::uint32_t max_concurrency;
    std::size_t items;
    std::uint32_t workers;
  };
  for (const Case c : {Case{0, 5, 1}, Case{16, 3, 3}, Case{16, 0, 1}, Case{6, 40, 6}, Case{1, 9, 1}})
    EXPECT_EQ(sync_core::engine::download_worker_count(c.max_concurrency, c.items), c.workers)
        << c.max_concurrency << " " << c.items;
}

// Holds every get until `expected` run at once (or a second passed): the
// peak shows how many workers ran together.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0, peak = 0;
  std::set<std::thread::id> threads;

  void pass(int expected) {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    peak = std::max(peak, ++inside);
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(1), [&] { return peak >= expected; });
    --inside;
  }
};

TEST(SyncBlobs, ParallelDownloadRunsOneWorkerPerItemUpToConcurrency) {
  Bench bench;
  std::vector<SyncManifestItem> items;
  for (int n = 1; n <= 3; ++n) items.push_back(bench.remote_item(n, "item " + std::to_string(n)));
  Gate gate;
  bench.store.set_hook([&](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::get) gate.pass(3);
    return std::nullopt;
  });
  const auto outcomes = sync_core::engine::download_parallel(bench.context, items, {});
  ASSERT_EQ(outcomes.size(), 3u);
  for (const auto& outcome : outcomes) EXPECT_TRUE(sync_core::engine::succeeded(outcome));
  EXPECT_EQ(gate.peak, 3);
  EXPECT_FALSE(gate.threads.contains(std::this_thread::get_id()));
}

TEST(SyncBlobs, ZeroConcurrencyRunsOnCallingThreadAndEmptyListResetsProgress) {
  Bench bench;
  bench.store.concurrency = 0;
  std::vector<SyncManifestItem> items{bench.remote_item(1, "a"), bench.remote_item(2, "b")};
  Gate gate;
  bench.store.set_hook([&](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::get) gate.pass(1);
    return std::nullopt;
  });
  sync_core::engine::download_parallel(bench.context, items, {});
  EXPECT_EQ(gate.threads, std::set{std::this_thread::get_id()});
  EXPECT_EQ(sync_core::engine::progress_snapshot().done, 2u);
  EXPECT_TRUE(sync_core::engine::download_parallel(bench.context, {}, {}).empty());
  EXPECT_EQ(sync_core::engine::progress_snapshot(), (sync_core::engine::ProgressSnapshot{0, 0}));
}

TEST(SyncBlobs, ProgressMovesWithEachFinishedTransferOfThePhase) {
  Bench bench;
  bench.store.concurrency = 0;
  std::vector<SyncManifestItem> items{bench.remote_item(1, "a"), bench.remote_item(2, "b"), bench.remote_item(3, "c")};
  std::vector<sync_core::engine::ProgressSnapshot> seen;
  bench.store.set_hook([&](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::get) seen.push_back(sync_core::engine::progress_snapshot());
    return std::nullopt;
  });
  sync_core::engine::download_parallel(bench.context, items, {});
  using Snapshot = sync_core::engine::ProgressSnapshot;
  EXPECT_EQ(seen, (std::vector<Snapshot>{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_EQ(sync_core::engine::progress_snapshot(), (Snapshot{3, 3}));
}

TEST(SyncBlobs, RateLimitedStopsWorkersWithoutRetry) {
  Bench bench;
  bench.store.concurrency = 2;
  std::vector<SyncManifestItem> items;
  for (int n = 1; n <= 8; ++n) items.push_back(bench.remote_item(n, "item " + std::to_string(n)));
  std::atomic<int> gets{0};
  bench.store.set_hook([&](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::get && ++gets == 1) return SyncError::RateLimited{"429"};
    return std::nullopt;
  });
  const auto outcomes = sync_core::engine::download_parallel(bench.context, items, {});
  int not_attempted = 0, limited = 0;
  for (const auto& outcome : outcomes) {
    not_attempted += std::holds_alternative<sync_core::engine::NotAttempted>(outcome);
    if (const auto* e = std::get_if<SyncError>(&outcome)) limited += e->is<SyncError::RateLimited>();
  }
  EXPECT_EQ(limited, 1);
  EXPECT_GE(not_attempted, 5);  // at most the other worker's current item went on
  EXPECT_LE(gets.load(), 3);
}

TEST(SyncBlobs, OtherFailuresRetriedOnceAfterParallelRun) {
  Bench bench;
  bench.store.concurrency = 4;
  std::vector<SyncManifestItem> items;
  for (int n = 1; n <= 4; ++n) items.push_back(bench.remote_item(n, "item " + std::to_string(n)));
  std::atomic<int> failures{0};
  const auto flaky = sync_core::engine::blob_path(bench.context, items[2].blob_hash);
  bench.store.set_hook([&](Op op, std::string_view path) -> std::optional<SyncError> {
    if (op == Op::get && path == flaky && failures++ == 0) return SyncError::Unavailable{"flaky"};
    return std::nullopt;
  });
  for (const auto& outcome : sync_core::engine::download_parallel(bench.context, items, {}))
    EXPECT_TRUE(sync_core::engine::succeeded(outcome));
  EXPECT_EQ(failures.load(), 2);
}

// A store plainly gone (no connection at all, or transient failures in a row
// that its own tries did not mend) stops the downloads: what was not tried
// stays not attempted and the failure that stopped them is handed back. A
// lasting refusal, failures between successes and files an outside syncing
// program has not brought down yet go on as before.
TEST(SyncBlobs, AStoreGoneStopsTheDownloadsAndSaysWhy) {
  using sync_core::engine::NotAttempted;
  struct Case {
    std::string name;
    std::function<std::optional<SyncError>(int get)> fails;
    bool placeholders;  // the failing items' blobs not brought down yet
    int errors, not_attempted;
    bool gone;
  };
  const auto unavailable = [](bool lasting, bool unreachable) {
    return SyncError{SyncError::Unavailable{"get: failed", lasting, unreachable}};
  };
  const std::vector<Case> cases = {
      {"connection refused", [&](int) { return unavailable(false, true); }, false, 1, 7, true},
      {"failing without end", [&](int) { return unavailable(false, false); }, false, 3, 5, true},
      {"refused for good", [&](int) { return unavailable(true, false); }, false, 8, 0, false},
      {"failing between successes",
       [&](int get) { return get % 2 == 1 ? std::optional(unavailable(false, false)) : std::nullopt; }, false, 4, 0,
       false},
      {"not brought down yet", [](int) { return std::optional<SyncError>{}; }, true, 4, 0, false},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.store.concurrency = 0;
    std::vector<SyncManifestItem> items;
    for (int n = 1; n <= 8; ++n) items.push_back(bench.remote_item(n, "item " + std::to_string(n)));
    if (c.placeholders)
      for (int n = 0; n < 4; ++n) {
        const auto blob = bench.remote_file(sync_core::engine::blob_path(bench.context, items[n].blob_hash));
        fs::remove(blob);
        std::ofstream(blob.parent_path() / ("." + blob.filename().string() + ".icloud")) << "placeholder";
      }
    std::atomic<int> gets{0};
    bench.store.set_hook([&](Op op, std::string_view) -> std::optional<SyncError> {
      if (op != Op::get) return std::nullopt;
      return c.fails(++gets);
    });
    std::optional<SyncError> gone;
    const auto outcomes = sync_core::engine::download_parallel(bench.context, items, {}, &gone);
    int errors = 0, not_attempted = 0;
    for (const auto& outcome : outcomes) {
      not_attempted += std::holds_alternative<NotAttempted>(outcome);
      errors += std::holds_alternative<SyncError>(outcome);
    }
    EXPECT_EQ(not_attempted, c.not_attempted) << c.name;
    EXPECT_EQ(gone.has_value(), c.gone) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
    if (gone) EXPECT_TRUE(gone->is<SyncError::Unavailable>()) << c.name;
  }
}

TEST(SyncBlobs, PurgeLogBecomesTombstones) {
  Bench bench;
  const auto a = bench.device.id;
  sync_core::manifest::SyncManifest local = sync_core::manifest::new_manifest(vault_id, a, 0);
  local.items.push_back({item_id(1), 4, {}, 100, std::nullopt, item_id(50), std::nullopt});
  local.items.push_back({item_id(2), 2, {}, 100, 90, item_id(50), 95});
  const std::vector<SyncManifestItem> remote{{item_id(3), 6, {}, 500, std::nullopt, item_id(50), std::nullopt}};
  for (int n : {1, 2, 3, 4}) ASSERT_TRUE(vault_core::purge_log::record_purge(bench.device.folder, item_id(n), 300));
  sync_core::engine::apply_purge_log(bench.context, local, remote);

  ASSERT_EQ(local.items.size(), 3u);  // item 4 is known to neither side
  EXPECT_EQ(local.items[0], (SyncManifestItem{item_id(1), 5, {}, 300, 300, a, 300}));
  EXPECT_EQ(local.items[1].version, 2u);  // already purged
  EXPECT_EQ(local.items[2], (SyncManifestItem{item_id(3), 7, {}, 501, 501, a, 300}));
}

struct SweepBench : Bench {
  std::string referenced_path, stale_path, young_path;
  SweepBench() {
    sync_core::manifest::SyncManifest remote = sync_core::manifest::new_manifest(vault_id, device.id, 0);
    SyncManifestItem kept = remote_item(1, "tombstone");
    kept.deleted_at = 1;
    remote.items.push_back(kept);
    SyncManifestItem purged = remote_item(2, "purged");
    purged.purged_at = 1;
    remote.items.push_back(purged);
    EXPECT_TRUE(sync_core::manifest::encode_remote_manifest(world.store(), test_sealer, vault_id, remote));
    referenced_path = sync_core::engine::blob_path(context, kept.blob_hash);
    stale_path = sync_core::engine::blob_path(context, purged.blob_hash);
    write_text(remote_file(vault_id.to_string() + "/items/notes.txt"), "not a blob");
    write_text(remote_file("other-vault/items/x.blob"), "elsewhere");
  }
};

TEST(SyncBlobs, SweepDeletesOnlyUnreferencedOldBlobsAtMostMonthly) {
  SweepBench bench;
  sync_core::manifest::SyncManifest base = sync_core::manifest::new_manifest(vault_id, bench.device.id, 0);
  sync_core::engine::SyncReport report;
  sync_core::engine::sweep_remote(bench.context, base, report);  // blobs younger than a day stay
  EXPECT_EQ(report.blobs_deleted, 0u);
  ASSERT_TRUE(base.last_sweep_at);

  bench.world.clock.advance_wall(std::chrono::milliseconds(sync_core::engine::sweep_interval_ms));
  sync_core::engine::sweep_remote(bench.context, base, report);
  EXPECT_EQ(report.blobs_deleted, 0u);
  EXPECT_TRUE(fs::exists(bench.remote_file(bench.stale_path)));

  bench.world.clock.advance_wall(std::chrono::milliseconds(1));
  sync_core::engine::sweep_remote(bench.context, base, report);
  EXPECT_EQ(report.blobs_deleted, 1u);
  EXPECT_FALSE(fs::exists(bench.remote_file(bench.stale_path)));
  EXPECT_TRUE(fs::exists(bench.remote_file(bench.referenced_path)));
  EXPECT_TRUE(fs::exists(bench.remote_file(vault_id.to_string() + "/items/notes.txt")));
  EXPECT_TRUE(fs::exists(bench.remote_file("other-vault/items/x.blob")));
  const auto written = sync_core::manifest::decode_sync_manifest(
      read_text(bench.device.folder / sync_core::manifest::local_manifest_file_name));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->last_sweep_at, base.last_sweep_at);
}

TEST(SyncBlobs, SweepListingFailureStillRecordsTime) {
  SweepBench bench;
  bench.store.set_hook([](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::list) return SyncError::Unavailable{"no listing"};
    return std::nullopt;
  });
  sync_core::manifest::SyncManifest base = sync_core::manifest::new_manifest(vault_id, bench.device.id, 0);
  sync_core::engine::SyncReport report;
  sync_core::engine::sweep_remote(bench.context, base, report);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_TRUE(report.warnings[0].starts_with("sweep: list remote failed: "));
  EXPECT_TRUE(base.last_sweep_at);

  bench.store.set_hook([](Op op, std::string_view) -> std::optional<SyncError> {
    if (op == Op::get) return SyncError::Unavailable{"no manifest"};
    return std::nullopt;
  });
  base.last_sweep_at.reset();
  sync_core::engine::sweep_remote(bench.context, base, report);
  EXPECT_TRUE(report.warnings.back().starts_with("sweep: refetch index failed: "));
  EXPECT_FALSE(base.last_sweep_at);
}

}  // namespace blobs_test
