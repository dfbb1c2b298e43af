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
  explicit ScriptedStore(std::deque<SyncError> failures) : failures_(std::move(failures)) {}
  mutable int calls = 0;

  SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override {
    return next<std::vector<sync_core::RemoteFileEntry>>({});
  }
  SyncResult<std::vector<std::uint8_t>> get(std::string_view) const override {
    return next<std::vector<std::uint8_t>>({7});
  }
  SyncResult<void> put(std::string_view, std::span<const std::uint8_t>) const override {
    ++calls;
    if (failures_.empty()) return {};
    auto error = failures_.front();
    failures_.pop_front();
    return std::unexpected(std::move(error));
  }
  SyncResult<void> delete_file(std::string_view path) const override { return put(path, {}); }
  SyncResult<sync_core::RemoteFileMeta> head(std::string_view) const override {
    return next<sync_core::RemoteFileMeta>({});
  }
  std::uint32_t max_concurrency() const override { return 3; }
  bool is_materialized(std::string_view path) const override { return path == "here"; }
  std::optional<std::string> published_vault_id() const override { return "v"; }

 private:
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

struct Retried {
  std::unique_ptr<sync::RetryingStore> store;
  ScriptedStore* inner = nullptr;
  std::vector<long> pauses;
};

std::unique_ptr<Retried> retried(std::deque<SyncError> failures) {
  auto made = std::make_unique<Retried>();
  auto inner = std::make_unique<ScriptedStore>(std::move(failures));
  made->inner = inner.get();
  Retried* seen = made.get();
  made->store = std::make_unique<sync::RetryingStore>(
      std::move(inner), sync::RetryPolicy{4, std::chrono::milliseconds(100), [seen](std::chrono::milliseconds p) {
                                            seen->pauses.push_back(static_cast<long>(p.count()));
                                          }});
  return made;
}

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
  std::deque<SyncError> failures(6, SyncError::Unavailable{"s3 v/x: HTTP 503 "});
  auto r = retried(failures);
  auto put = r->store->put("v/x", {});
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().display(), "backend unavailable: s3 v/x: HTTP 503 ");
  EXPECT_EQ(r->inner->calls, 4);
  EXPECT_EQ(r->pauses, (std::vector<long>{100, 200, 400}));
}

TEST(RetryingStore, RefusalsFullStoresAndRateLimitsFailAtOnce) {
  const SyncError once[] = {
      SyncError::AuthFailed{},
      SyncError::RateLimited{"PUT u: HTTP 429"},
      SyncError::RemoteNotFound{"v/x"},
      SyncError::Unavailable{"storage_full: PUT u: HTTP 507"},
      SyncError::Unavailable{"PUT u: HTTP 405"},
      SyncError::Unavailable{"s3 v/x: HTTP 400 <Error/>"},
  };
  for (const auto& error : once) {
    auto r = retried({error});
    EXPECT_FALSE(r->store->delete_file("v/x")) << error.display();
    EXPECT_EQ(r->inner->calls, 1) << error.display();
    EXPECT_TRUE(r->pauses.empty()) << error.display();
  }
}

TEST(RetryingStore, EveryOtherCallReachesTheStoreItWraps) {
  auto r = retried({});
  EXPECT_EQ(r->store->max_concurrency(), 3u);
  EXPECT_TRUE(r->store->is_materialized("here"));
  EXPECT_FALSE(r->store->is_materialized("there"));
  EXPECT_EQ(r->store->published_vault_id(), std::optional<std::string>("v"));
  EXPECT_TRUE(r->store->list_under("v/"));
  EXPECT_TRUE(r->store->put_staged("v/x", {}));
  EXPECT_TRUE(r->store->flush_staged());
  EXPECT_TRUE(r->store->head("v/x"));
}

}  // namespace retrying_store_test
