// The S3 store against s3rver (npm, pinned in net/s3rver/package.json), a
// local S3-compatible server with its built-in S3RVER access key.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/s3/s3_store.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "sync_core/error.hpp"

namespace s3rver_test {

using safecore::s3::S3Settings;
using safecore::s3::S3Store;
using sync_core::SyncError;

const std::filesystem::path s3rver_script =
    ORBALEN_SOURCE_DIR "/safecore/tests/net/s3rver/node_modules/s3rver/bin/s3rver.js";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct S3rver : ::testing::Test {
  base::testing::TempDir folder{"orbalen-s3rver"};
  int port = dav_servers::free_loopback_port();
  std::unique_ptr<dav_servers::Child> server;

  void SetUp() override {
    if (!std::filesystem::exists(s3rver_script)) GTEST_SKIP() << "s3rver is not installed (scripts/setup runs npm ci)";
    server = dav_servers::start_s3rver(s3rver_script, folder.path(), port);
    ASSERT_TRUE(dav_servers::accepts_connections(port)) << "s3rver did not start";
  }

  S3Store store(std::string bucket = "vault", std::string access_key = "S3RVER") const {
    return S3Store(S3Settings{std::move(bucket), "us-east-1", std::move(access_key), base::SecretString("S3RVER"),
                              "http://127.0.0.1:" + std::to_string(port), std::nullopt});
  }
};

TEST_F(S3rver, EveryOperationOnAKeyThatNeedsEncoding) {
  const S3Store s3 = store();
  const std::string key = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b/items/a b+c=é.blob";
  const auto put = s3.put(key, bytes("sealed"));
  ASSERT_TRUE(put.has_value()) << put.error().display();
  const auto got = s3.get(key);
  ASSERT_TRUE(got.has_value()) << got.error().display();
  EXPECT_EQ(*got, bytes("sealed"));
  const auto meta = s3.head(key);
  ASSERT_TRUE(meta.has_value()) << meta.error().display();
  EXPECT_EQ(meta->size, 6U);
  EXPECT_TRUE(meta->etag.has_value());

  ASSERT_TRUE(s3.put(key, bytes("resealed")).has_value());
  const auto listed = s3.list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ((*listed)[0].path, key);
  EXPECT_EQ((*listed)[0].size, 8U);
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_LT(std::abs((*listed)[0].modified_at - now_ms), 60'000);

  ASSERT_TRUE(s3.delete_file(key).has_value());
  EXPECT_TRUE(s3.delete_file(key).has_value());  // already gone
  EXPECT_EQ(s3.get(key).error().get_if<SyncError::RemoteNotFound>()->text, key);
  EXPECT_EQ(s3.head(key).error().get_if<SyncError::RemoteNotFound>()->text, key);
  const auto empty = s3.list();
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// s3rver does not verify SigV4 signatures (botocore's signer is the check of
// ours), but it refuses an access key it does not know.
TEST_F(S3rver, AnUnknownAccessKeyIsAuthFailedAndAMissingBucketNotFound) {
  const S3Store unknown = store("vault", "NOBODY");
  const auto put = unknown.put("a.blob", bytes("x"));
  ASSERT_FALSE(put.has_value());
  EXPECT_TRUE(put.error().is<SyncError::AuthFailed>()) << put.error().display();
  const auto listed = unknown.list();
  ASSERT_FALSE(listed.has_value());
  EXPECT_TRUE(listed.error().is<SyncError::AuthFailed>()) << listed.error().display();
  const auto got = unknown.get("a.blob");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().is<SyncError::AuthFailed>()) << got.error().display();
  const auto missing = store("absent").list();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().get_if<SyncError::RemoteNotFound>()->text, "list");
}

// Put through the store once; the other keys are copies of the files
// s3rver wrote for that one (its object, metadata and checksum beside each
// other under the bucket's folder), which lists the same as thousands of
// puts, each a request of its own, without their time.
TEST_F(S3rver, ListsTwoThousandFiveHundredKeysOverItsPages) {
  const S3Store s3 = store();
  const auto put = s3.put("v/items/00000.blob", bytes("x"));
  ASSERT_TRUE(put.has_value()) << put.error().display();
  const auto items = folder.path() / "data" / "vault" / "v" / "items";
  std::vector<std::filesystem::path> written;
  for (const auto& entry : std::filesystem::directory_iterator(items)) written.push_back(entry.path().filename());
  ASSERT_EQ(written.size(), 3U) << "s3rver keeps other files per object than this test copies";
  for (int i = 1; i < 2500; ++i) {
    for (const auto& file : written) {
      std::string name = file.string();
      name.replace(0, 5, fmt::format("{:05}", i));
      std::filesystem::copy_file(items / file, items / name);
    }
  }
  // The server's continuation tokens are random base64: "+", "/" and "="
  // in them must survive the query's encoding, or the next page is refused.
  const auto listed = s3.list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display() << std::ifstream(folder.path() / "s3rver.log").rdbuf();
  ASSERT_EQ(listed->size(), 2500U);
  EXPECT_TRUE(std::ranges::is_sorted(*listed, {}, &sync_core::RemoteFileEntry::path));
  EXPECT_EQ(listed->front().path, "v/items/00000.blob");
  EXPECT_EQ(listed->back().path, "v/items/02499.blob");
}

// s3rver, as S3 does, refuses a request signed more than 15 minutes from
// its own clock: that is this computer's clock, never the server password.
TEST_F(S3rver, AClockTooFarOffIsToldApartFromARefusedLogin) {
  for (const auto off : {std::chrono::minutes(40), -std::chrono::minutes(40)}) {
    base::testing::TestClock clock(base::system_clock().wall_now() + off);
    const S3Store s3(S3Settings{"vault", "us-east-1", "S3RVER", base::SecretString("S3RVER"),
                                "http://127.0.0.1:" + std::to_string(port), std::nullopt},
                     clock);
    const auto put = s3.put("v/items/a.blob", bytes("sealed"));
    ASSERT_FALSE(put.has_value());
    EXPECT_TRUE(put.error().is<SyncError::ClockSkewed>()) << put.error().display();
    const auto listed = s3.list();
    ASSERT_FALSE(listed.has_value());
    EXPECT_TRUE(listed.error().is<SyncError::ClockSkewed>()) << listed.error().display();
    EXPECT_TRUE(safecore::FfiError::from_sync_error(listed.error()).is<safecore::FfiError::ClockSkewed>());
  }
  // An unknown key at the right time is still the refused login.
  const auto refused = store("vault", "NOT-IT").put("v/items/a.blob", bytes("sealed"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is<SyncError::AuthFailed>()) << refused.error().display();
}

}  // namespace s3rver_test
