#include "safecore/onedrive/onedrive_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/tests/net/support/net_stand_in.hpp"

namespace onedrive_store_test {

using safecore::onedrive::OneDriveStore;
using sync_core::RemoteFileEntry;
using sync_core::SyncError;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> filled(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i * 7);
  return out;
}

constexpr std::string_view approot = "/v1.0/me/drive/special/approot";

// Microsoft Graph as published: the application folder by path, listings in
// pages of two linked by @odata.nextLink, upload sessions taking chunks with
// Content-Range, and the identity platform's token endpoint.
class FakeGraph {
 public:
  std::string origin;
  std::string valid_token = "a1";
  bool refresh_validates = true;
  bool refresh_gives_refresh_token = true;
  int chunk_failures = 0;  // 503 answers before each chunk is taken
  std::string upload_url_scheme = "https";
  std::set<std::string> vanished_folders;  // their children answer 404
  bool root_missing = false;
  std::string next_link_base;  // overrides where nextLink points

  net_stand_in::Reply handle(const net_stand_in::Request& in) {
    const std::lock_guard lock(mutex_);
    log_.push_back(in.method + " " + in.target);
    if (in.path == "/consumers/oauth2/v2.0/token") {
      token_bodies_.push_back(in.body);
      if (refresh_validates) valid_token = "a2";
      nlohmann::json reply{{"access_token", "a2"}, {"token_type", "Bearer"}};
      if (refresh_gives_refresh_token) reply["refresh_token"] = "r2";
      return {200, reply.dump(), {}, {}};
    }
    if (in.path.starts_with("/upload/")) return chunk(in);
    if (in.headers.count("authorization") == 0 || in.headers.at("authorization") != "Bearer " + valid_token)
      return {401, R"({"error":{"code":"InvalidAuthenticationToken","message":"Access token has expired."}})", {}, {}};
    if (in.path == std::string(approot) + "/children") {
      if (root_missing) return {404, R"({"error":{"code":"itemNotFound"}})", {}, {}};
      return children("", in);
    }
    const std::string prefix = std::string(approot) + ":/";
    if (!in.path.starts_with(prefix)) return {400, "not graph", {}, {}};
    std::string rest = in.path.substr(prefix.size());
    if (rest.ends_with(":/children")) {
      const std::string folder = rest.substr(0, rest.size() - 10);
      if (vanished_folders.contains(folder)) return {404, R"({"error":{"code":"itemNotFound"}})", {}, {}};
      return children(folder, in);
    }
    if (rest.ends_with(":/content")) {
      const std::string path = rest.substr(0, rest.size() - 9);
      if (in.method == "PUT") {
        files_[path] = in.body;
        return {201, item(path).dump(), {}, {}};
      }
      const auto found = files_.find(path);
      if (found == files_.end())
        return {404, R"({"error":{"code":"itemNotFound","message":"Item not found"}})", {}, {}};
      return {200, found->second, {}, {}};
    }
    if (rest.ends_with(":/createUploadSession")) {
      session_path_ = rest.substr(0, rest.size() - 21);
      session_bodies_.push_back(in.body);
      session_data_.clear();
      return {200, nlohmann::json{{"uploadUrl", upload_url_scheme + origin.substr(5) + "/upload/s1"}}.dump(), {}, {}};
    }
    const auto found = files_.find(rest);
    if (in.method == "DELETE") {
      if (found == files_.end()) return {404, R"({"error":{"code":"itemNotFound"}})", {}, {}};
      files_.erase(found);
      return {204, {}, {}, {}};
    }
    if (found == files_.end()) return {404, R"({"error":{"code":"itemNotFound"}})", {}, {}};
    return {200, item(rest).dump(), {}, {}};
  }

  void add(const std::string& path, std::string content) {
    const std::lock_guard lock(mutex_);
    files_[path] = std::move(content);
  }
  std::string file(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return files_.contains(path) ? files_.at(path) : "<missing>";
  }
  std::vector<std::string> log() const {
    const std::lock_guard lock(mutex_);
    return log_;
  }
  std::vector<std::string> token_bodies() const {
    const std::lock_guard lock(mutex_);
    return token_bodies_;
  }
  std::vector<std::string> ranges() const {
    const std::lock_guard lock(mutex_);
    return ranges_;
  }
  std::vector<std::string> session_bodies() const {
    const std::lock_guard lock(mutex_);
    return session_bodies_;
  }
  bool chunk_carried_authorization() const {
    const std::lock_guard lock(mutex_);
    return chunk_authorization_;
  }

 private:
  nlohmann::json item(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    return {{"name", slash == std::string::npos ? path : path.substr(slash + 1)},
            {"size", files_.at(path).size()},
            {"file", {{"mimeType", "application/octet-stream"}}},
            {"eTag", "\"{E1}\""},
            {"lastModifiedDateTime", "2024-02-29T12:00:00Z"},
            {"parentReference", {{"path", "/drive/special/approot:" + (parent.empty() ? "" : "/" + parent)}}}};
  }
  net_stand_in::Reply children(const std::string& folder, const net_stand_in::Request& in) {
    std::vector<nlohmann::json> all;
    std::set<std::string> subfolders;
    for (const auto& [path, content] : files_) {
      if (!folder.empty() && !path.starts_with(folder + "/")) continue;
      const std::string rest = folder.empty() ? path : path.substr(folder.size() + 1);
      const std::size_t slash = rest.find('/');
      if (slash == std::string::npos) {
        all.push_back(item(path));
      } else if (subfolders.insert(rest.substr(0, slash)).second) {
        all.push_back(
            {{"name", rest.substr(0, slash)},
             {"folder", {{"childCount", 1}}},
             {"parentReference", {{"path", "/drive/special/approot:" + (folder.empty() ? "" : "/" + folder)}}}});
      }
    }
    std::size_t start = 0;
    if (const std::size_t at = in.target.find("skip="); at != std::string::npos)
      start = std::stoul(in.target.substr(at + 5));
    nlohmann::json page = nlohmann::json::array();
    for (std::size_t i = start; i < all.size() && i < start + 2; ++i) page.push_back(all[i]);
    nlohmann::json reply{{"value", page}};
    if (start + 2 < all.size()) {
      const std::string base = next_link_base.empty() ? origin : next_link_base;
      reply["@odata.nextLink"] = fmt::format("{}{}?skip={}", base, in.path, start + 2);
    }
    return {200, reply.dump(), {}, {}};
  }
  net_stand_in::Reply chunk(const net_stand_in::Request& in) {
    if (in.headers.count("authorization") != 0) chunk_authorization_ = true;
    const std::string range = in.headers.at("content-range");
    if (failures_left_.find(range) == failures_left_.end()) failures_left_[range] = chunk_failures;
    if (failures_left_[range] > 0) {
      --failures_left_[range];
      return {503, "try later", {}, {}};
    }
    ranges_.push_back(range + " len " + in.headers.at("content-length"));
    session_data_ += in.body;
    const std::size_t total = std::stoul(range.substr(range.find('/') + 1));
    if (session_data_.size() == total) {
      files_[session_path_] = session_data_;
      return {201, item(session_path_).dump(), {}, {}};
    }
    return {202, R"({"nextExpectedRanges":[]})", {}, {}};
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> log_;
  std::vector<std::string> token_bodies_;
  std::vector<std::string> ranges_;
  std::vector<std::string> session_bodies_;
  std::map<std::string, int> failures_left_;
  std::string session_path_;
  std::string session_data_;
  bool chunk_authorization_ = false;
};

struct OneDriveFake : ::testing::Test {
  base::testing::TempDir folder{"orbalen-onedrive"};
  FakeGraph graph;
  net_stand_in::Server server{folder.path(), [this](const net_stand_in::Request& in) { return graph.handle(in); }};
  safecore::net::CloudEndpoints saved = safecore::net::cloud_endpoints();
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::pair<std::string, std::string>> refreshed;

  void SetUp() override {
    graph.origin = server.origin();
    safecore::net::CloudEndpoints endpoints;
    endpoints.graph = server.origin() + "/v1.0";
    endpoints.microsoft_login = server.origin();
    endpoints.ca_file = server.certificates().ca_file.string();
    safecore::net::set_cloud_endpoints(endpoints);
    ::setenv("ONEDRIVE_APP_KEY", "00000000-0000-0000-0000-00000000abcd", 1);
  }
  void TearDown() override {
    safecore::net::set_cloud_endpoints(saved);
    ::unsetenv("ONEDRIVE_APP_KEY");
  }

  std::unique_ptr<OneDriveStore> store(std::string token = "a1", std::optional<std::string> refresh = "r1") {
    auto made = std::make_unique<OneDriveStore>(base::SecretString(token),
                                                refresh ? std::optional<base::SecretString>(*refresh) : std::nullopt);
    made->sleep = [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); };
    made->on_tokens_refreshed = std::make_shared<const safecore::onedrive::TokensRefreshed>(
        [this](const safecore::onedrive::OneDriveTokens& tokens) {
          refreshed.emplace_back(tokens.access_token.view(),
                                 tokens.refresh_token ? std::string(tokens.refresh_token->view()) : "<none>");
        });
    return made;
  }
};

TEST_F(OneDriveFake, PutsGetsHeadsListsAndDeletesInTheApplicationFolder) {
  const auto drive = store();
  ASSERT_TRUE(drive->put("v/items/b.blob", bytes("bee")).has_value());
  ASSERT_TRUE(drive->put("v/items/a.blob", bytes("a")).has_value());
  ASSERT_TRUE(drive->put("v/items/c d.blob", bytes("cd")).has_value());
  ASSERT_TRUE(drive->put("v/sync.manifest.enc", bytes("m")).has_value());
  EXPECT_EQ(drive->get("v/items/b.blob"), bytes("bee"));
  const auto meta = drive->head("v/items/b.blob");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(*meta, (sync_core::RemoteFileMeta{3, 1709208000000, "\"{E1}\""}));
  const auto listed = drive->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  EXPECT_EQ(*listed, (std::vector<RemoteFileEntry>{{"v/items/a.blob", 1, 1709208000000},
                                                   {"v/items/b.blob", 3, 1709208000000},
                                                   {"v/items/c d.blob", 2, 1709208000000},
                                                   {"v/sync.manifest.enc", 1, 1709208000000}}));
  // The three files of items/ came over two pages.
  const auto log = graph.log();
  EXPECT_TRUE(
      std::ranges::any_of(log, [](const std::string& line) { return line.find("?skip=2") != std::string::npos; }));
  EXPECT_TRUE(std::ranges::any_of(log, [](const std::string& line) {
    return line == "PUT /v1.0/me/drive/special/approot:/v/items/c%20d.blob:/content";
  }));
  ASSERT_TRUE(drive->delete_file("v/items/b.blob").has_value());
  EXPECT_TRUE(drive->delete_file("v/items/b.blob").has_value());
  EXPECT_EQ(drive->get("v/items/b.blob").error().display(), "remote file not found: v/items/b.blob");
  EXPECT_EQ(drive->head("v/items/b.blob").error().display(), "remote file not found: v/items/b.blob");
}

TEST_F(OneDriveFake, UploadsAboveFourMebibytesGoThroughASessionInFiveMebibyteChunks) {
  const auto drive = store();
  const auto exact = filled(4194304);
  ASSERT_TRUE(drive->put("v/exact.bin", exact).has_value());
  EXPECT_TRUE(graph.ranges().empty());
  EXPECT_EQ(graph.file("v/exact.bin").size(), exact.size());

  const auto one_more = filled(4194305);
  ASSERT_TRUE(drive->put("v/one-more.bin", one_more).has_value());
  EXPECT_EQ(graph.ranges(), std::vector<std::string>{"bytes 0-4194304/4194305 len 4194305"});
  EXPECT_EQ(graph.session_bodies().at(0), R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})");
  EXPECT_EQ(graph.file("v/one-more.bin"), std::string(one_more.begin(), one_more.end()));

  const auto large = filled(12000000);
  ASSERT_TRUE(drive->put("v/large.bin", large).has_value());
  const auto ranges = graph.ranges();
  EXPECT_EQ(
      std::vector<std::string>(ranges.begin() + 1, ranges.end()),
      (std::vector<std::string>{"bytes 0-5242879/12000000 len 5242880", "bytes 5242880-10485759/12000000 len 5242880",
                                "bytes 10485760-11999999/12000000 len 1514240"}));
  EXPECT_EQ(graph.file("v/large.bin"), std::string(large.begin(), large.end()));
  EXPECT_FALSE(graph.chunk_carried_authorization());
}

TEST_F(OneDriveFake, AChunkAnsweredFiveHundredIsRetriedWithGrowingPauses) {
  graph.chunk_failures = 3;
  const auto drive = store();
  ASSERT_TRUE(drive->put("v/retry.bin", filled(4194305)).has_value());
  EXPECT_EQ(sleeps,
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(400), std::chrono::milliseconds(800),
                                                    std::chrono::milliseconds(1600)}));
  graph.chunk_failures = 4;
  sleeps.clear();
  const auto error = drive->put("v/fails.bin", filled(4194306)).error();
  EXPECT_EQ(error.display(), "backend unavailable: onedrive upload chunk bytes 0-4194305/4194306: 503 try later");
  EXPECT_EQ(sleeps.size(), 3U);
}

TEST_F(OneDriveFake, AnExpiredTokenIsRenewedOnceAndTheNewPairHandedOn) {
  graph.valid_token = "a-later";
  graph.refresh_validates = true;
  const auto drive = store("a1", "r1");
  graph.add("v/x", "x");
  EXPECT_EQ(drive->get("v/x"), bytes("x"));
  ASSERT_EQ(graph.token_bodies().size(), 1U);
  EXPECT_EQ(graph.token_bodies().at(0),
            "client_id=00000000-0000-0000-0000-00000000abcd&grant_type=refresh_token&refresh_token=r1"
            "&scope=Files.ReadWrite.AppFolder%20offline_access");
  EXPECT_EQ(refreshed, (std::vector<std::pair<std::string, std::string>>{{"a2", "r2"}}));

  // A reply without a refresh token keeps the old one.
  graph.valid_token = "a-later";
  graph.refresh_gives_refresh_token = false;
  const auto keeps = store("a1", "r-old");
  EXPECT_TRUE(keeps->head("v/x").has_value());
  EXPECT_EQ(keeps->tokens().refresh_token->view(), "r-old");
  EXPECT_EQ(keeps->tokens().access_token.view(), "a2");

  // Refused again after the refresh: AuthFailed, one refresh only.
  graph.valid_token = "never";
  graph.refresh_validates = false;
  const std::size_t before = graph.token_bodies().size();
  EXPECT_TRUE(store("a1", "r1")->list().error().is<SyncError::AuthFailed>());
  EXPECT_EQ(graph.token_bodies().size(), before + 1);

  // Without a refresh token no token request is made.
  EXPECT_TRUE(store("a1", std::nullopt)->get("v/x").error().is<SyncError::AuthFailed>());
  EXPECT_EQ(graph.token_bodies().size(), before + 1);
}

TEST_F(OneDriveFake, ListingNotFoundRulesAndLinksThatLeaveGraph) {
  graph.root_missing = true;
  EXPECT_EQ(store()->list(), std::vector<RemoteFileEntry>{});
  graph.root_missing = false;

  graph.add("v/items/a.blob", "a");
  graph.add("v/attachments/b.att", "b");
  graph.add("w.txt", "w");
  graph.vanished_folders = {"v/attachments"};
  const auto listed = store()->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  EXPECT_EQ(*listed, (std::vector<RemoteFileEntry>{{"v/items/a.blob", 1, 1709208000000}, {"w.txt", 1, 1709208000000}}));
  graph.vanished_folders.clear();

  graph.add("v/items/c.blob", "c");
  graph.add("v/items/d.blob", "d");
  graph.next_link_base = "https://elsewhere.example";
  const auto refused = store()->list().error();
  EXPECT_EQ(refused.display(), "backend unavailable: onedrive list: next page link outside the Graph API");
  EXPECT_FALSE(
      std::ranges::any_of(graph.log(), [](const std::string& line) { return line.find("skip") != std::string::npos; }));
}

TEST_F(OneDriveFake, AnUploadSessionOffHttpsIsNotFollowed) {
  graph.upload_url_scheme = "http";
  const auto error = store()->put("v/big.bin", filled(4194305)).error();
  EXPECT_TRUE(error.is<SyncError::DataCorrupted>()) << error.display();
  EXPECT_TRUE(graph.ranges().empty());
}

TEST(OneDriveRules, PathsEncodingTimesFoldersAndErrorTexts) {
  const OneDriveStore drive(base::SecretString("t"), std::nullopt);
  for (const std::string_view path : {"", "/a", "a/../b", "a..b", "a\\b"}) {
    EXPECT_EQ(drive.get(path).error().display(),
              "invalid input: path must be relative POSIX without '..': " + std::string(path));
    EXPECT_TRUE(drive.put(path, bytes("x")).error().is<SyncError::InvalidInput>());
  }
  EXPECT_EQ(safecore::onedrive::encode_graph_path("v/a b/caf\xC3\xA9~_-.x"), "v/a%20b/caf%C3%A9~_-.x");

  using safecore::onedrive::parse_graph_time;
  EXPECT_EQ(parse_graph_time("2024-02-29T12:00:00Z"), 1709208000000);
  EXPECT_EQ(parse_graph_time("2024-02-29T12:00:00.1234567+08:00"), 1709208000000);
  EXPECT_EQ(parse_graph_time("2024-02-29"), 0);
  EXPECT_EQ(parse_graph_time("2024-02-29Tab:00:00Z"), 0);

  using safecore::onedrive::folder_of_parent_path;
  EXPECT_EQ(folder_of_parent_path("/drive/special/approot:"), "");
  EXPECT_EQ(folder_of_parent_path("/drive/special/approot:/items"), "items");
  EXPECT_EQ(folder_of_parent_path("/drive/root:/approot:/items/ab"), "items/ab");

  using safecore::onedrive::map_http_error;
  EXPECT_EQ(map_http_error("v/x", 500, R"({"error":{"code":"generalException","message":"Boom"}})").display(),
            "backend unavailable: onedrive v/x: 500 Boom");
  EXPECT_EQ(map_http_error("v/x", 429, R"({"error":{"code":"activityLimitReached"}})").display(),
            "backend unavailable: onedrive v/x: 429 code=activityLimitReached");
  EXPECT_EQ(map_http_error("list", 502, "<html>bad gateway</html>").display(),
            "backend unavailable: onedrive list: 502 <html>bad gateway</html>");
  EXPECT_TRUE(map_http_error("v/x", 403, "").is<SyncError::AuthFailed>());
}

}  // namespace onedrive_store_test
