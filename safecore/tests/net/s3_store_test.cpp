#include "safecore/s3/s3_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "base/tests/temp_dir.hpp"
#include "safecore/tests/net/support/net_stand_in.hpp"

namespace s3_store_test {

using safecore::s3::S3Settings;
using safecore::s3::S3Store;
using sync_core::SyncError;

// A bucket "vault" in memory, answering ListObjectsV2 in pages of 1,000
// with continuation tokens that hold "+", "/" and "=".
class FakeBucket {
 public:
  net_stand_in::Reply handle(const net_stand_in::Request& in) {
    const std::lock_guard lock(mutex_);
    if (in.path == "/vault" && in.method == "GET") return list(in);
    if (!in.path.starts_with("/vault/")) return {404, "<Error><Code>NoSuchBucket</Code></Error>", {}, {}};
    const std::string key = in.path.substr(7);  // httplib hands the path decoded
    if (in.method == "PUT") {
      if (refusal_) return *refusal_;
      objects_[key] = in.body;
      return {200, {}, {{"ETag", "\"etag-" + key + "\""}}, {}};
    }
    const auto found = objects_.find(key);
    if (in.method == "DELETE") {
      if (found != objects_.end()) objects_.erase(found);
      return {204, {}, {}, {}};
    }
    if (found == objects_.end()) return {404, "<Error><Code>NoSuchKey</Code></Error>", {}, {}};
    return {200, found->second, {{"ETag", "\"etag-" + key + "\""}}, {}};
  }
  // The answer to every upload from now on.
  void refuse_uploads(net_stand_in::Reply reply) {
    const std::lock_guard lock(mutex_);
    refusal_ = std::move(reply);
  }
  void fill(const std::string& key, std::string body) {
    const std::lock_guard lock(mutex_);
    objects_[key] = std::move(body);
  }
  std::size_t size() const {
    const std::lock_guard lock(mutex_);
    return objects_.size();
  }
  std::vector<std::string> tokens_seen() const {
    const std::lock_guard lock(mutex_);
    return tokens_;
  }

 private:
  net_stand_in::Reply list(const net_stand_in::Request& in) {
    std::size_t start = 0;
    const std::size_t token_at = in.target.find("continuation-token=");
    if (token_at != std::string::npos) {
      const std::string token = in.target.substr(token_at + 19, in.target.find('&', token_at) - token_at - 19);
      tokens_.push_back(token);
      start = std::stoul(token.substr(token.rfind('-') + 1));
    }
    std::string body = "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">";
    auto it = objects_.begin();
    std::advance(it, std::min(start, objects_.size()));
    std::size_t count = 0;
    for (; it != objects_.end() && count < 1000; ++it, ++count)
      body += fmt::format(
          "<Contents><Key>{}</Key><LastModified>2024-02-29T12:00:00.000Z</LastModified>"
          "<Size>{}</Size></Contents>",
          it->first, it->second.size());
    const bool truncated = it != objects_.end();
    body += fmt::format("<IsTruncated>{}</IsTruncated>", truncated ? "True" : "false");
    if (truncated) body += fmt::format("<NextContinuationToken>a+b/c=-{}</NextContinuationToken>", start + count);
    return {200, body + "</ListBucketResult>", {}, {}};
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> objects_;
  std::vector<std::string> tokens_;
  std::optional<net_stand_in::Reply> refusal_;
};

struct S3Fake : ::testing::Test {
  base::testing::TempDir folder{"orbalen-s3"};
  FakeBucket bucket;
  net_stand_in::Server server{folder.path(), [this](const net_stand_in::Request& in) { return bucket.handle(in); }};
  // 2024-02-29 12:00:00 UTC
  base::testing::TestClock clock{base::WallTime(std::chrono::seconds(1709208000))};

  S3Store store(std::string bucket_name = "vault") const {
    return S3Store(S3Settings{std::move(bucket_name), "eu-central-1", "AKIDEXAMPLE", base::SecretString("secret"),
                              server.origin() + "//", server.certificates().ca_file.string()},
                   clock);
  }
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(S3Fake, EveryOperationSignedAtTheClocksTime) {
  const S3Store s3 = store();
  EXPECT_EQ(s3.endpoint(), server.origin());
  const std::string key = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b/items/a b.blob";
  ASSERT_TRUE(s3.put(key, bytes("sealed")).has_value());
  const auto got = s3.get(key);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, bytes("sealed"));
  const auto meta = s3.head(key);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->size, 6U);
  EXPECT_EQ(meta->etag, "\"etag-" + key + "\"");
  EXPECT_EQ(meta->modified_at, 0);
  const auto listed = s3.list();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ((*listed)[0], (sync_core::RemoteFileEntry{key, 6, 1709208000000}));
  ASSERT_TRUE(s3.delete_file(key).has_value());
  EXPECT_TRUE(s3.delete_file(key).has_value());
  EXPECT_EQ(s3.get(key).error().get_if<SyncError::RemoteNotFound>()->text, key);
  EXPECT_EQ(s3.head(key).error().get_if<SyncError::RemoteNotFound>()->text, key);

  const auto put_request = server.requests().at(0);
  EXPECT_EQ(put_request.target, "/vault/0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b/items/a%20b.blob");
  EXPECT_EQ(put_request.headers.at("x-amz-date"), "20240229T120000Z");
  EXPECT_EQ(put_request.headers.at("host"), server.origin().substr(8));
  EXPECT_TRUE(put_request.headers.at("authorization")
                  .starts_with("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240229/eu-central-1/s3/aws4_request, "
                               "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature="));
}

TEST_F(S3Fake, ListsTwoThousandFiveHundredKeysOverThreePages) {
  const S3Store s3 = store();
  for (int i = 0; i < 2500; ++i) bucket.fill(fmt::format("v/items/{:05}.blob", i), "x");
  const auto listed = s3.list();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 2500U);
  EXPECT_TRUE(std::ranges::is_sorted(*listed, {}, &sync_core::RemoteFileEntry::path));
  EXPECT_EQ(listed->back().path, "v/items/02499.blob");
  // "+", "/" and "=" of the token arrive encoded.
  EXPECT_EQ(bucket.tokens_seen(), (std::vector<std::string>{"a%2Bb%2Fc%3D-1000", "a%2Bb%2Fc%3D-2000"}));
}

TEST_F(S3Fake, RefusesUnsafePathsAndMapsStatuses) {
  const S3Store s3 = store();
  for (const char* bad : {"", "/abs", "a/../b", "a\\b"})
    EXPECT_TRUE(s3.put(bad, bytes("x")).error().is<SyncError::InvalidInput>()) << bad;
  EXPECT_TRUE(server.requests().empty());
  const auto missing = store("absent").list();
  EXPECT_EQ(missing.error().get_if<SyncError::RemoteNotFound>()->text, "list");
}

// A full store is told by the error's Code element, not by words elsewhere in the reply.
TEST_F(S3Fake, AFullStoreIsToldByItsCode) {
  struct Case {
    int status;
    std::string body;
    bool full;
  };
  for (const Case& c :
       {Case{400, "<Error><Code>QuotaExceeded</Code></Error>", true},
        Case{500, "<Error>\n  <Code>XMinioStorageFull</Code>\n</Error>", true}, Case{507, "", true},
        Case{400, "<Error><Code>InvalidRequest</Code><Message>QuotaExceeded</Message></Error>", false}}) {
    bucket.refuse_uploads({c.status, c.body, {}, {}});
    const auto refused = store().put("v/a.blob", bytes("x"));
    ASSERT_FALSE(refused.has_value());
    const auto* unavailable = refused.error().get_if<SyncError::Unavailable>();
    ASSERT_NE(unavailable, nullptr) << c.body;
    EXPECT_EQ(unavailable->text.starts_with("storage_full"), c.full) << c.body;
  }
}

TEST(S3Dates, LastModifiedByBytePosition) {
  using safecore::s3::parse_last_modified;
  EXPECT_EQ(parse_last_modified("2024-02-29T12:00:00.000Z"), 1709208000000);
  EXPECT_EQ(parse_last_modified("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(parse_last_modified("2024-02-29T12:00"), 0);
  EXPECT_EQ(parse_last_modified("2024-03-xxT00:00:00Z"), parse_last_modified("2024-02-29T00:00:00Z"));
}

TEST(S3Endpoint, DefaultsToTheRegionalAwsHost) {
  const S3Store s3(S3Settings{"b", "eu-west-3", "k", base::SecretString("s"), "  ", {}});
  EXPECT_EQ(s3.endpoint(), "https://s3.eu-west-3.amazonaws.com");
}

}  // namespace s3_store_test
