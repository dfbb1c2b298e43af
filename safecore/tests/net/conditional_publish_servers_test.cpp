// What each real server does with the requests a round publishes its
// manifest by: whether it gives a version token, whether it refuses a write
// over a version that is no longer current (If-Match) or over a file that
// exists (If-None-Match: *), and which publish lock it keeps. The round is
// safe either way (a write the server did not check is read back); this
// pins which of the paths each server takes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/tests/temp_dir.hpp"
#include "safecore/s3/s3_store.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/webdav/webdav_store.hpp"

namespace conditional_publish_servers_test {

using dav_servers::SyncServer;
using sync_core::ConditionalPut;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct Expected {
  SyncServer server;
  ConditionalPut over_stale_version;  // If-Match with the token of an older version
  ConditionalPut over_existing_file;  // If-None-Match: *
  char lock;                          // 'L' a WebDAV lock, 'M' a lock collection, '-' none (S3)
};

void PrintTo(const Expected& e, std::ostream* out) { *out << dav_servers::name_of(e.server); }

class ConditionalPublishServers : public ::testing::TestWithParam<Expected> {
 protected:
  void SetUp() override {
    auto started = dav_servers::start_sync_server(GetParam().server, folder.path());
    if (!started && started.error().skip) GTEST_SKIP() << started.error().why;
    ASSERT_TRUE(started) << started.error().why;
    server = std::move(*started);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port);
    if (GetParam().server == SyncServer::s3rver) {
      store = std::make_unique<safecore::s3::S3Store>(
          safecore::s3::S3Settings{"vault", "us-east-1", "S3RVER", base::SecretString("S3RVER"), origin, std::nullopt});
    } else {
      auto made = safecore::webdav::WebDavStore::create({origin + "/vaults", std::string(dav_servers::user),
                                                         base::SecretString(std::string(dav_servers::password)), "",
                                                         std::nullopt});
      ASSERT_TRUE(made) << made.error().display();
      store = std::move(*made);
    }
  }

  std::string text_of(std::string_view file) const {
    auto got = store->get(file);
    EXPECT_TRUE(got) << got.error().display();
    return got ? std::string(got->begin(), got->end()) : std::string();
  }

  const std::string path = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b/sync.manifest.enc";
  base::testing::TempDir folder{"orbalen-conditional-publish"};
  dav_servers::StartedServer server;
  std::unique_ptr<sync_core::RemoteStore> store;
};

TEST_P(ConditionalPublishServers, WritesOverAnOlderVersionAsTheServerChecksThem) {
  ASSERT_TRUE(store->put(path, bytes("first")));
  // Apache dates its ETag weak, which is no token, while the file is less
  // than a second old (a round then writes under its lock and reads back).
  auto first = store->get_versioned(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (first && !first->version && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first = store->get_versioned(path);
  }
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(first->version) << "no version token";
  ASSERT_TRUE(store->put(path, bytes("second, written elsewhere")));

  auto over_stale = store->put_if(path, bytes("third, planned against the first"), first->version);
  ASSERT_TRUE(over_stale) << over_stale.error().display();
  EXPECT_EQ(*over_stale, GetParam().over_stale_version);
  // A conflict wrote nothing; an unchecked write went through and is read back by the round.
  EXPECT_EQ(text_of(path),
            *over_stale == ConditionalPut::conflict ? "second, written elsewhere" : "third, planned against the first");

  auto over_existing = store->put_if(path, bytes("fourth, as if new"), std::nullopt);
  ASSERT_TRUE(over_existing) << over_existing.error().display();
  EXPECT_EQ(*over_existing, GetParam().over_existing_file);

  auto lock = store->acquire_lock(path);
  ASSERT_TRUE(lock) << lock.error().display();
  EXPECT_EQ(*lock ? lock->value().front() : '-', GetParam().lock);
  if (*lock) {
    EXPECT_TRUE(store->release_lock(path, **lock));
  }
}

// A release is tried again when its answer is lost, and a lock an earlier
// round could not release is released by a later one: a lock the server no
// longer holds counts as released.
TEST_P(ConditionalPublishServers, ALockNoLongerHeldCountsAsReleased) {
  if (GetParam().lock == '-') GTEST_SKIP() << "the store keeps no publish lock";
  auto lock = store->acquire_lock(path);
  ASSERT_TRUE(lock && *lock);
  ASSERT_TRUE(store->release_lock(path, **lock));
  auto again = store->release_lock(path, **lock);
  EXPECT_TRUE(again) << (again ? "" : again.error().display());
}

// Another device breaks an abandoned lock collection and makes its own; the
// late release of the abandoned one must leave theirs: a hold is known by
// the marker inside the collection, whatever the times say.
TEST_P(ConditionalPublishServers, TheLateReleaseOfALockCollectionLeavesOneMadeAfterIt) {
  if (GetParam().lock != 'M') GTEST_SKIP() << "the server keeps WebDAV locks";
  auto theirs = store->acquire_lock(path);
  ASSERT_TRUE(theirs && *theirs);
  // A token of this device's, for the collection it held before theirs.
  const std::string& token = **theirs;
  const std::size_t newline = token.find('\n');
  const std::string mine = token.substr(0, newline + 1) + "held-" + std::string(32, '0');
  EXPECT_TRUE(store->release_lock(path, mine));
  EXPECT_TRUE(store->head(path + ".lock/")) << "their lock was deleted";
  EXPECT_TRUE(store->release_lock(path, token));
  EXPECT_FALSE(store->head(path + ".lock/"));
}

INSTANTIATE_TEST_SUITE_P(
    Real, ConditionalPublishServers,
    ::testing::Values(Expected{SyncServer::apache, ConditionalPut::conflict, ConditionalPut::conflict, 'L'},
                      Expected{SyncServer::nginx, ConditionalPut::unchecked, ConditionalPut::unchecked, 'M'},
                      Expected{SyncServer::rclone, ConditionalPut::unchecked, ConditionalPut::unchecked, 'L'},
                      Expected{SyncServer::s3rver, ConditionalPut::unchecked, ConditionalPut::unchecked, '-'}),
    [](const auto& param_info) { return std::string(dav_servers::name_of(param_info.param.server)); });

}  // namespace conditional_publish_servers_test
