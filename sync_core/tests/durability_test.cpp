// Item blobs are staged on the store and made durable together, always
// before a manifest that names them is published.
#include <gtest/gtest.h>

#include "sync_core/manifest/manifest.hpp"
#include "sync_fixture.hpp"

namespace durability_test {

using sync_core::SyncError;
using sync_fixture::item_id;
using sync_fixture::World;
namespace fs = std::filesystem;

// Records the order of writes; the flush may be made to fail.
class RecordingStore final : public sync_core::RemoteStore {
 public:
  // Keeps a reference, so the world that owns the inner store must outlive this object; the tests
  // declare the world first.
  explicit RecordingStore(const sync_core::LocalFolderStore& inner) : inner_(inner) {}
  // Mutable because the store interface writes through const methods. The tests read it without
  // the lock, between rounds.
  mutable std::vector<std::string> writes;
  bool flush_fails = false;

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override { return inner_.list(); }
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    return inner_.get(path);
  }
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    // Recorded before the call is passed on, so an attempt that fails shows up too.
    record("put " + std::string(path));
    return inner_.put(path, bytes);
  }
  sync_core::SyncResult<void> put_staged(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    record("staged " + std::string(path));
    return inner_.put_staged(path, bytes);
  }
  sync_core::SyncResult<void> flush_staged() const override {
    record("flush");
    // Returns without reaching the inner store, so blobs staged earlier in the round are still
    // there but were never flushed.
    if (flush_fails) return std::unexpected(SyncError::io(EIO, "sync file system"));
    return inner_.flush_staged();
  }
  // Deletions are passed on without a record, so an empty list of writes says nothing about them.
  sync_core::SyncResult<void> delete_file(std::string_view path) const override { return inner_.delete_file(path); }
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override {
    return inner_.head(path);
  }
  // One worker keeps the record's order fixed.
  std::uint32_t max_concurrency() const override { return 1; }
  bool is_materialized(std::string_view path) const override { return inner_.is_materialized(path); }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }

 private:
  void record(std::string what) const {
    std::lock_guard lock(mutex_);
    writes.push_back(std::move(what));
  }
  const sync_core::LocalFolderStore& inner_;
  mutable std::mutex mutex_;
};

// Cuts each record down to its verb and the kind of file, since blob paths vary. "staged
// v/items/x.blob" becomes "staged blob". "flush" has no space, so find returns npos and substr
// keeps the whole word.
std::vector<std::string> kinds_of(const std::vector<std::string>& writes) {
  std::vector<std::string> kinds;
  for (const auto& write : writes) {
    std::string kind = write.substr(0, write.find(' '));
    if (write.ends_with(sync_core::manifest::remote_manifest_file_name)) kind += " manifest";
    if (write.ends_with(".blob")) kind += " blob";
    kinds.push_back(kind);
  }
  return kinds;
}

TEST(SyncDurability, BlobsAreFlushedOnceBeforeTheManifestNamesThem) {
  World world;
  RecordingStore store(world.store());
  const auto a = world.device(1);
  for (int n = 1; n <= 3; ++n) a.write(item_id(n), "item " + std::to_string(n));
  auto report = a.sync(store);
  ASSERT_TRUE(report) << report.error().display();
  // The exact list checks three things at once: every blob is staged, one flush serves all three,
  // and the manifest comes last.
  EXPECT_EQ(kinds_of(store.writes),
            (std::vector<std::string>{"staged blob", "staged blob", "staged blob", "flush", "put manifest"}));

  // A round that sends nothing flushes nothing.
  store.writes.clear();
  ASSERT_TRUE(a.sync(store));
  // The streamed front element is evaluated only when the expectation fails, so it is never taken
  // from an empty list.
  EXPECT_TRUE(store.writes.empty()) << store.writes.front();

  const auto b = world.device(2);
  // The second device reads through the same store, which shows that blobs sent by staging can be
  // fetched like any others.
  ASSERT_TRUE(b.sync(store));
  EXPECT_EQ(b.text(item_id(2)), "item 2");
}

TEST(SyncDurability, FailedFlushPublishesNothingAndTheNextRoundDoes) {
  World world;
  RecordingStore store(world.store());
  const auto a = world.device(1);
  a.write(item_id(1), "one");
  store.flush_fails = true;
  auto failed = a.sync(store);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<SyncError::Io>()) << failed.error().display();
  // The world is new and this was its first round, so a manifest at this path could only come from
  // the failed round.
  EXPECT_FALSE(fs::exists(world.store_root() / sync_core::manifest::remote_manifest_path(sync_fixture::vault_id)));

  store.flush_fails = false;
  auto retried = a.sync(store);
  ASSERT_TRUE(retried) << retried.error().display();
  // The failed round must not count the item as sent: the retry uploads it again although its text
  // has not changed.
  EXPECT_EQ(retried->items_uploaded, 1u);
  EXPECT_TRUE(fs::exists(world.store_root() / sync_core::manifest::remote_manifest_path(sync_fixture::vault_id)));
}

TEST(SyncDurability, LocalFolderStoreStagedFileIsWholeAndListed) {
  World world;
  const std::string text = "staged bytes";
  // The span only views the string, which therefore has to live until the last call below.
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(world.store().put_staged("v/items/x.blob", bytes));
  ASSERT_TRUE(world.store().flush_staged());
  EXPECT_EQ(sync_fixture::read_text(world.store_root() / "v/items/x.blob"), text);
  const auto listed = world.store().list();
  ASSERT_TRUE(listed);
  // Exactly one entry, so no temporary or helper file of the staging may appear in the listing.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().path, "v/items/x.blob");
  // A path that climbs out of the store's root is refused by the staging call itself, not later at
  // the flush.
  EXPECT_TRUE(world.store().put_staged("../escape", bytes).error().is<SyncError::InvalidInput>());
}

}  // namespace durability_test
