// The store every round gets: transient failures are tried again with a
// growing pause and the rest fail at once; the other calls pass through.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "safecore/api/sync/retrying_store.hpp"

namespace retrying_store_test {

namespace sync = safecore::api::sync;
using sync_core::SyncError;
using sync_core::SyncResult;

// Answers each call with the next scripted failure, then with success.
class ScriptedStore final : public sync_core::RemoteStore {
 public:
  // Failures are used up from the front, one per counted call. An empty script makes the store
  // succeed from the start.
  explicit ScriptedStore(std::deque<SyncError> failures) : failures_(std::move(failures)) {}
  // Counts the calls that reach the wrapped store, failed ones included. It is mutable because the
  // interface's methods are const. The plain queries, such as max_concurrency, do not count.
  mutable int calls = 0;

  SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override {
    return next<std::vector<sync_core::RemoteFileEntry>>({});
  }
  SyncResult<std::vector<std::uint8_t>> get(std::string_view) const override {
    return next<std::vector<std::uint8_t>>({7});
  }
  // Repeats the steps of next() by hand, since that helper takes a value to return and void has
  // none.
  SyncResult<void> put(std::string_view, std::span<const std::uint8_t>) const override {
    ++calls;
    if (failures_.empty()) return {};
    auto error = failures_.front();
    failures_.pop_front();
    return std::unexpected(std::move(error));
  }
  // Goes through put, so a deletion uses up one scripted failure and counts as one call.
  SyncResult<void> delete_file(std::string_view path) const override { return put(path, {}); }
  SyncResult<sync_core::RemoteFileMeta> head(std::string_view) const override {
    return next<sync_core::RemoteFileMeta>({});
  }
  // This and the next two answers are fixed values that the pass-through test compares with what
  // comes out of the wrapper.
  std::uint32_t max_concurrency() const override { return 3; }
  bool is_materialized(std::string_view path) const override { return path == "here"; }
  std::optional<std::string> published_vault_id() const override { return "v"; }
  // A store that checks its conditions: what a decorator must not hide.
  SyncResult<sync_core::VersionedBytes> get_versioned(std::string_view) const override {
    return next<sync_core::VersionedBytes>({{7}, "etag-1"});
  }
  SyncResult<sync_core::ConditionalPut> put_if(std::string_view, std::span<const std::uint8_t>,
                                               const std::optional<std::string>& expected) const override {
    // A conflict is a successful result, not an error, so the retry logic has no failure to act
    // on. Anything but "etag-1" conflicts, including no version at all.
    return next(expected == "etag-1" ? sync_core::ConditionalPut::written : sync_core::ConditionalPut::conflict);
  }
  SyncResult<std::optional<std::string>> acquire_lock(std::string_view) const override {
    return next<std::optional<std::string>>("lock-1");
  }
  SyncResult<void> release_lock(std::string_view, const std::string& token) const override {
    // Noted before put can fail, so the token is recorded on failing tries as well.
    released = token;
    return put(token, {});
  }
  mutable std::string released;

 private:
  // The value is returned only once the script is empty; until then the front failure is removed
  // and returned in its place. Counting comes first, so failed tries are included.
  template <class T>
  SyncResult<T> next(T value) const {
    ++calls;
    if (failures_.empty()) return value;
    auto error = failures_.front();
    failures_.pop_front();
    return std::unexpected(std::move(error));
  }
  mutable std::deque<SyncError> failures_;
};

// The wrapper owns the scripted store and inner only borrows it for the assertions. The pauses are
// the waits the wrapper asked for; they are recorded, not slept.
struct Retried {
  std::unique_ptr<sync::RetryingStore> store;
  ScriptedStore* inner = nullptr;
  std::vector<long> pauses;
};

// Returns a heap object because the pause callback keeps a raw pointer to it. Returned by value,
// the struct could move and leave that pointer dangling.
std::unique_ptr<Retried> retried(std::deque<SyncError> failures) {
  auto made = std::make_unique<Retried>();
  auto inner = std::make_unique<ScriptedStore>(std::move(failures));
  // Taken before the unique_ptr is moved into the wrapper; afterwards inner would be null.
  made->inner = inner.get();
  Retried* seen = made.get();
  // The policy allows four tries in all, the first one included, and starts with a pause of 100
  // ms.
  made->store = std::make_unique<sync::RetryingStore>(
      std::move(inner), sync::RetryPolicy{4, std::chrono::milliseconds(100), [seen](std::chrono::milliseconds p) {
                                            seen->pauses.push_back(static_cast<long>(p.count()));
                                          }});
  return made;
}

// Two failures, then success: three calls with a pause between each two, the second twice as long
// as the first.
TEST(RetryingStore, TransientFailuresAreTriedAgainWithAGrowingPause) {
  auto r = retried({SyncError::Unavailable{"GET http://h/v/sync.manifest.enc: HTTP 500"},
                    SyncError::Unavailable{"GET http://h/v/sync.manifest.enc: Connection reset by peer"}});
  auto got = r->store->get("v/sync.manifest.enc");
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(*got, std::vector<std::uint8_t>{7});
  EXPECT_EQ(r->inner->calls, 3);
  EXPECT_EQ(r->pauses, (std::vector<long>{100, 200}));
}

TEST(RetryingStore, AFailureThatLastsFailsAfterTheLastTry) {
  // Six failures outnumber the four tries, so success is never reached. There are three pauses for
  // four calls: nothing is waited for after the last try.
  std::deque<SyncError> failures(6, SyncError::Unavailable{"s3 v/x: HTTP 503 "});
  auto r = retried(failures);
  auto put = r->store->put("v/x", {});
  ASSERT_FALSE(put);
  // The last failure comes back with its text untouched, down to the trailing space.
  EXPECT_EQ(put.error().display(), "backend unavailable: s3 v/x: HTTP 503 ");
  EXPECT_EQ(r->inner->calls, 4);
  EXPECT_EQ(r->pauses, (std::vector<long>{100, 200, 400}));
}

TEST(RetryingStore, RefusalsFullStoresAndRateLimitsFailAtOnce) {
  // The second field of Unavailable marks a failure as lasting; the rows that set it must not be
  // retried.
  const SyncError once[] = {
      SyncError::AuthFailed{},
      SyncError::RateLimited{"PUT u: HTTP 429"},
      SyncError::RemoteNotFound{"v/x"},
      SyncError::Unavailable{"storage_full: PUT u: HTTP 507", true},
      SyncError::Unavailable{"PUT u: HTTP 405", true},
      SyncError::Unavailable{"s3 v/x: HTTP 400 <Error/>", true},
  };
  for (const auto& error : once) {
    // One failure is scripted with success behind it, so a mistaken second try would make the
    // deletion succeed and fail the test.
    auto r = retried({error});
    EXPECT_FALSE(r->store->delete_file("v/x")) << error.display();
    EXPECT_EQ(r->inner->calls, 1) << error.display();
    EXPECT_TRUE(r->pauses.empty()) << error.display();
  }
}

// The kind decides, never the words: a full store's words on a failure that
// may pass is tried again, a lasting one with a transient's words is not.
TEST(RetryingStore, TheFailuresKindDecidesNotItsText) {
  auto passing = retried({SyncError::Unavailable{"storage_full: PUT u: HTTP 405"}});
  EXPECT_TRUE(passing->store->delete_file("v/x"));
  EXPECT_EQ(passing->inner->calls, 2);
  auto lasting = retried({SyncError::Unavailable{"PUT u: HTTP 503", true}});
  EXPECT_FALSE(lasting->store->delete_file("v/x"));
  EXPECT_EQ(lasting->inner->calls, 1);
}

TEST(RetryingStore, EveryOtherCallReachesTheStoreItWraps) {
  auto r = retried({});
  EXPECT_EQ(r->store->max_concurrency(), 3u);
  EXPECT_TRUE(r->store->is_materialized("here"));
  EXPECT_FALSE(r->store->is_materialized("there"));
  EXPECT_EQ(r->store->published_vault_id(), std::optional<std::string>("v"));
  // The scripted store does not override list_under, put_staged or flush_staged, so these three
  // lines check only that the calls succeed, not how they arrive.
  EXPECT_TRUE(r->store->list_under("v/"));
  EXPECT_TRUE(r->store->put_staged("v/x", {}));
  EXPECT_TRUE(r->store->flush_staged());
  EXPECT_TRUE(r->store->head("v/x"));
}

TEST(RetryingStore, ConditionalWritesAndLocksReachTheStoreUnchanged) {
  auto r = retried({});
  auto read = r->store->get_versioned("v/sync.manifest.enc");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, std::optional<std::string>("etag-1"));
  EXPECT_EQ(r->store->put_if("v/sync.manifest.enc", {}, std::string("etag-1")), sync_core::ConditionalPut::written);
  // The stale version must come out as a conflict value. Turned into an error, it would no longer
  // equal the expected result.
  EXPECT_EQ(r->store->put_if("v/sync.manifest.enc", {}, std::string("etag-0")), sync_core::ConditionalPut::conflict);
  auto lock = r->store->acquire_lock("v/sync.manifest.enc");
  ASSERT_TRUE(lock);
  EXPECT_EQ(*lock, std::optional<std::string>("lock-1"));
  EXPECT_TRUE(r->store->release_lock("v/sync.manifest.enc", "lock-1"));
  EXPECT_EQ(r->inner->released, "lock-1");
}

// A lock left held blocks every other device until it expires.
TEST(RetryingStore, AFailedLockReleaseIsTriedAgain) {
  auto r = retried({SyncError::Unavailable{"UNLOCK http://h/v/sync.manifest.enc.lock: HTTP 500"},
                    SyncError::Unavailable{"UNLOCK http://h/v/sync.manifest.enc.lock: Connection reset by peer"}});
  EXPECT_TRUE(r->store->release_lock("v/sync.manifest.enc", "lock-1"));
  EXPECT_EQ(r->inner->calls, 3);
  EXPECT_EQ(r->pauses, (std::vector<long>{100, 200}));
}

// After a reset connection the write may already have been stored. Repeating it with the old
// version could then conflict with the caller's own write, so the failure is returned at once. A
// read changes nothing and can be repeated.
TEST(RetryingStore, AConditionalWriteIsNotRepeatedButAVersionedReadIs) {
  auto reads = retried({SyncError::Unavailable{"GET http://h/v/sync.manifest.enc: HTTP 502"}});
  EXPECT_TRUE(reads->store->get_versioned("v/sync.manifest.enc"));
  EXPECT_EQ(reads->inner->calls, 2);
  auto writes = retried({SyncError::Unavailable{"PUT http://h/v/sync.manifest.enc: Connection reset by peer"}});
  // A second try would find the script empty and return a conflict, which counts as a success, so
  // this line would notice it.
  EXPECT_FALSE(writes->store->put_if("v/sync.manifest.enc", {}, std::nullopt));
  EXPECT_EQ(writes->inner->calls, 1);
}

}  // namespace retrying_store_test
