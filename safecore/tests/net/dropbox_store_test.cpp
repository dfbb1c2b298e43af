/*
 * Drives a DropboxStore against an in-process fake of the Dropbox HTTP API and checks both sides:
 * what the store returns and what the fake received. The fixture points the process-wide cloud
 * endpoints at a local server whose handler is the fake, so a call goes from the store through the
 * real network path to the fake's state. Tests set that state (valid token, forced status and
 * body, extra files) before the call and read the recorded requests after it. The last two tests
 * need no server and check root and path rules and the parsing of replies and times.
 */
#include "safecore/dropbox/dropbox_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"
#include "safecore/net/civil_time.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/tests/net/support/fake_dropbox.hpp"
#include "safecore/tests/net/support/net_stand_in.hpp"

namespace dropbox_store_test {

using safecore::dropbox::DropboxStore;
using sync_core::RemoteFileEntry;
using sync_core::SyncError;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

using fake_dropbox::FakeDropbox;

// Member order matters: the server is built after the folder whose path it takes and the fake its
// handler calls, so it is also destroyed before them.
struct DropboxFake : ::testing::Test {
  base::testing::TempDir folder{"orbalen-dropbox"};
  FakeDropbox dropbox;
  net_stand_in::Server server{folder.path(), [this](const net_stand_in::Request& in) { return dropbox.handle(in); }};
  // Taken at construction, before SetUp replaces the endpoints, so TearDown can put back what was
  // there. Without that, later tests in the same process would still call this fixture's stopped
  // server.
  safecore::net::CloudEndpoints saved = safecore::net::cloud_endpoints();

  void SetUp() override {
    safecore::net::CloudEndpoints endpoints;
    endpoints.dropbox_api = server.origin();
    endpoints.dropbox_content = server.origin();
    // Both API hosts are the one local server, and its own CA file has to be given for its
    // certificate to be accepted.
    endpoints.ca_file = server.certificates().ca_file.string();
    safecore::net::set_cloud_endpoints(endpoints);
  }
  void TearDown() override { safecore::net::set_cloud_endpoints(saved); }

  // The default root has stray spaces and a trailing slash on purpose, so tests that use it also
  // pass through root normalization. The callback of a refreshable store captures the fixture, so
  // such a store must not outlive the test.
  std::unique_ptr<DropboxStore> store(std::string token = "t1", bool refreshable = false,
                                      std::optional<std::string> app_folder = " Vaults/ ") {
    auto made = std::make_unique<DropboxStore>(base::SecretString(token), std::move(app_folder));
    if (refreshable) {
      made->app_key = "appkey15chars00";
      // The slash, space and plus are there to show the form encoding: the refresh body must carry
      // them as %2F, %20 and %2B.
      made->refresh_token = base::SecretString("r/1 +");
      made->on_token_refreshed = std::make_shared<const safecore::dropbox::TokenRefreshed>(
          [this](const base::SecretString& fresh) { refreshed.emplace_back(fresh.view()); });
    }
    return made;
  }
  // Tokens handed to the refresh callback, in order; it stays empty when no refresh succeeded.
  std::vector<std::string> refreshed;
};

TEST_F(DropboxFake, PutsListsGetsHeadsAndDeletesBelowTheRoot) {
  const auto box = store();
  EXPECT_EQ(box->root(), "/Vaults");
  ASSERT_TRUE(box->put("v/items/b.blob", bytes("bee")).has_value());
  ASSERT_TRUE(box->put("v/items/a.blob", bytes("a")).has_value());
  ASSERT_TRUE(box->put("v/sync.manifest.enc", bytes("manifest")).has_value());
  const auto listed = box->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  // b.blob was put first, yet a.blob comes first: the listing is ordered by path. Paths are
  // relative to the root, and 1705314600000 is 2024-01-15T10:30:00Z in milliseconds.
  EXPECT_EQ(*listed, (std::vector<RemoteFileEntry>{{"v/items/a.blob", 1, 1705314600000},
                                                   {"v/items/b.blob", 3, 1705314600000},
                                                   {"v/sync.manifest.enc", 8, 1705314600000}}));
  // Compared as parsed JSON, so the order of keys in the request body does not matter here.
  EXPECT_EQ(nlohmann::json::parse(dropbox.list_requests().at(0)),
            nlohmann::json::parse(R"({"include_deleted":false,"path":"/Vaults","recursive":true})"));
  EXPECT_EQ(box->get("v/items/b.blob"), bytes("bee"));
  const auto meta = box->head("v/items/b.blob");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(*meta, (sync_core::RemoteFileMeta{3, 1705314600000, "015f"}));
  ASSERT_TRUE(box->delete_file("v/items/b.blob").has_value());
  EXPECT_TRUE(box->delete_file("v/items/b.blob").has_value());  // answered 409 not_found
  // The error names the path the caller passed, without the root in front.
  EXPECT_EQ(box->get("v/items/b.blob").error().get_if<SyncError::RemoteNotFound>()->text, "v/items/b.blob");
  EXPECT_EQ(box->head("v/items/b.blob").error().get_if<SyncError::RemoteNotFound>()->text, "v/items/b.blob");
  // Upload arguments are an ordered object, compact.
  EXPECT_EQ(
      dropbox.raw_args().at(0),
      R"({"autorename":false,"mode":"overwrite","mute":true,"path":"/Vaults/v/items/b.blob","strict_conflict":false})");
}

TEST_F(DropboxFake, NonAsciiPathsTravelAsLowerCaseUtf16EscapesInTheArgumentHeader) {
  const auto box = store();
  const std::string name = "v/caf\xC3\xA9 \xF0\x9F\x98\x80.blob";  // é and U+1F600
  ASSERT_TRUE(box->put(name, bytes("x")).has_value());
  const std::string arg = dropbox.raw_args().at(0);
  // é is U+00E9 and fits one escape. U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600,
  // whose upper ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
  EXPECT_NE(arg.find(R"(caf\u00e9 \ud83d\ude00.blob)"), std::string::npos) << arg;
  // The cast is needed where char is signed: a byte of 0x80 or more would be negative there and
  // pass the comparison.
  for (const char c : arg) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(box->get(name), bytes("x"));
  const auto listed = box->list();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ(listed->at(0).path, name);
}

TEST_F(DropboxFake, ARefusedTokenIsRefreshedOnceAndTheRequestRepeated) {
  dropbox.valid_token = "expired-elsewhere";
  dropbox.next_token = "t2";
  const auto box = store("t1", true);
  dropbox.add("/Vaults/v/a.blob", "a");
  EXPECT_EQ(box->get("v/a.blob"), bytes("a"));
  ASSERT_EQ(dropbox.token_bodies().size(), 1U);
  EXPECT_EQ(dropbox.token_bodies().at(0),
            "grant_type=refresh_token&refresh_token=r%2F1%20%2B&client_id=appkey15chars00");
  EXPECT_EQ(refreshed, std::vector<std::string>{"t2"});
  EXPECT_EQ(box->current_token().view(), "t2");
  // The store keeps the new token, so this request carries t2 from the start.
  ASSERT_TRUE(box->head("v/a.blob").has_value());
  EXPECT_EQ(dropbox.bearers().back(), "Bearer t2");

  // Refused again right after the refresh: AuthFailed, no second refresh.
  dropbox.valid_token = "never";
  dropbox.refresh_validates = false;
  const auto again = store("t1", true);
  EXPECT_TRUE(again->list().error().is<SyncError::AuthFailed>());
  // One refresh from the first store and one from this store; a repeated attempt would make it
  // three.
  EXPECT_EQ(dropbox.token_bodies().size(), 2U);
}

// A 400 from the token endpoint leaves the original refusal as AuthFailed, while a 500 is reported
// as Unavailable, since it says nothing about whether the token is good.
TEST_F(DropboxFake, WithoutARefreshTokenOrWhenTheTokenEndpointRefusesTheRefusalStands) {
  dropbox.valid_token = "other";
  EXPECT_TRUE(store("t1", false)->get("v/a.blob").error().is<SyncError::AuthFailed>());
  EXPECT_TRUE(dropbox.token_bodies().empty());

  dropbox.token_status = 400;
  EXPECT_TRUE(store("t1", true)->get("v/a.blob").error().is<SyncError::AuthFailed>());
  dropbox.token_status = 500;
  const auto error = store("t1", true)->get("v/a.blob").error();
  ASSERT_TRUE(error.is<SyncError::Unavailable>());
  EXPECT_TRUE(error.get_if<SyncError::Unavailable>()->text.starts_with("dropbox refresh: ")) << error.display();
  EXPECT_TRUE(refreshed.empty());
}

TEST_F(DropboxFake, StatusesMapByTheNotFoundRules) {
  const auto box = store();
  dropbox.forced_status = 404;
  EXPECT_EQ(box->list(), std::vector<RemoteFileEntry>{});
  EXPECT_TRUE(box->delete_file("v/a").has_value());
  EXPECT_EQ(box->get("v/a").error().get_if<SyncError::RemoteNotFound>()->text, "v/a");
  // On a plain 404 head names the endpoint; on a 409 tagged not_found, further down, it names the
  // file.
  EXPECT_EQ(box->head("v/a").error().get_if<SyncError::RemoteNotFound>()->text, "/2/files/get_metadata");

  dropbox.forced_status = 409;
  dropbox.forced_body = R"({"error_summary":"path/not_found/"})";
  // A listing turns only the 404 above into an empty result; this 409 stays an error even though
  // its summary says not_found.
  EXPECT_EQ(box->list().error().display(), "backend unavailable: dropbox /2/files/list_folder: 409 path/not_found/");
  dropbox.forced_body = R"({"error_summary":"path/malformed_path/"})";
  EXPECT_EQ(box->get("v/a").error().display(), "backend unavailable: dropbox v/a: 409 path/malformed_path/");

  // The cause is read from the error's tags: a reworded summary changes nothing, a summary naming
  // not_found over another tag is not taken for a missing file.
  dropbox.forced_body = R"({"error_summary":"reworded/","error":{".tag":"path","path":{".tag":"not_found"}}})";
  EXPECT_EQ(box->get("v/a").error().get_if<SyncError::RemoteNotFound>()->text, "v/a");
  EXPECT_EQ(box->head("v/a").error().get_if<SyncError::RemoteNotFound>()->text, "v/a");
  EXPECT_TRUE(box->delete_file("v/a").has_value());
  dropbox.forced_body =
      R"({"error_summary":"path/not_found/","error":{".tag":"path","path":{".tag":"malformed_path"}}})";
  EXPECT_TRUE(box->get("v/a").error().is<SyncError::Unavailable>());
  EXPECT_TRUE(box->head("v/a").error().is<SyncError::Unavailable>());
  EXPECT_FALSE(box->delete_file("v/a").has_value());

  dropbox.forced_status = 429;
  dropbox.forced_body = "too many requests";
  const auto limited = box->put("v/a", bytes("x")).error();
  EXPECT_TRUE(limited.is<SyncError::Unavailable>());
  // A body that is not JSON is shown as it came.
  EXPECT_EQ(limited.display(), "backend unavailable: dropbox v/a: 429 too many requests");
}

// The root is matched without regard to case and cut off, so /VAULTS/v/upper.blob is listed as
// v/upper.blob. The entry for the root itself and the file outside it are dropped.
TEST_F(DropboxFake, ListingKeepsOnlyFilesBelowTheRootIgnoringLetterCase) {
  dropbox.add("/VAULTS/v/upper.blob", "u");  // Dropbox keeps the case the file was made with
  dropbox.add("/Vaults", "root itself");
  dropbox.add("/Elsewhere/x.blob", "outside");
  dropbox.add("/Vaults/v/b.blob", "b");
  dropbox.add("/Vaults/v/c.blob", "c");
  const auto listed = store()->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  std::vector<std::string> paths;
  for (const auto& entry : *listed) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"v/b.blob", "v/c.blob", "v/upper.blob"}));

  // An entry of an unknown kind fails the whole listing instead of being skipped, so a caller
  // never takes a partial list for a complete one.
  dropbox.extra_entry = R"({".tag":"symlink","path_display":"/Vaults/v/l"})";
  const auto error = store()->list().error();
  EXPECT_TRUE(error.is<SyncError::DataCorrupted>()) << error.display();
}

TEST_F(DropboxFake, AnEmptyRootListsTheWholeAppFolder) {
  dropbox.add("/v/a.blob", "a");
  const auto listed = store("t1", false, std::nullopt)->list();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(*listed, (std::vector<RemoteFileEntry>{{"v/a.blob", 1, 1705314600000}}));
  // Dropbox names the top folder with an empty path, not with a slash.
  EXPECT_EQ(nlohmann::json::parse(dropbox.list_requests().at(0)).at("path"), "");
}

TEST(DropboxPaths, RootsAndRefusedPaths) {
  using safecore::dropbox::normalize_root;
  EXPECT_EQ(normalize_root(" vaults/ "), "/vaults");
  EXPECT_EQ(normalize_root("a/b/"), "/a/b");
  // A lone slash, blanks and no value at all come to the same empty root.
  EXPECT_EQ(normalize_root("/"), "");
  EXPECT_EQ(normalize_root("  "), "");
  EXPECT_EQ(normalize_root(std::nullopt), "");

  const DropboxStore box(base::SecretString("t"), std::nullopt);
  // The test for '..' is on the text, not on path segments, so a..b is refused as well; a
  // backslash is refused too.
  for (const std::string_view path : {"/a", "a/../b", "a..b", "a\\b"}) {
    const auto error = box.get(path).error();
    EXPECT_EQ(error.display(), "invalid input: path must be relative POSIX without '..': " + std::string(path));
    EXPECT_TRUE(box.delete_file(path).error().is<SyncError::InvalidInput>());
  }
}

TEST(DropboxReplies, ErrorSummariesAndTimes) {
  using safecore::dropbox::error_summary;
  EXPECT_EQ(error_summary(R"({"error_summary":"path/not_found/.."})"), "path/not_found/..");
  EXPECT_EQ(error_summary("<html>busy</html>"), "<html>busy</html>");
  // A summary that is not a string counts as none, and the whole body is returned instead.
  EXPECT_EQ(error_summary(R"({"error_summary":5})"), R"({"error_summary":5})");
  EXPECT_EQ(error_summary(""), "");

  using safecore::net::parse_utc_millis;
  EXPECT_EQ(parse_utc_millis("2024-01-15T10:30:00Z"), 1705314600000);
  // The fraction is dropped, not rounded, so this equals the time above.
  EXPECT_EQ(parse_utc_millis("2024-01-15T10:30:00.123456Z"), 1705314600000);
  EXPECT_EQ(parse_utc_millis("2024-02-29T12:00:00.5+08:00"), 1709208000000);
  // Text that cannot be read as a time gives 0, here for missing seconds and below for a letter
  // among the digits. Times before 1970 are valid and negative.
  EXPECT_EQ(parse_utc_millis("2024-01-15T10:30"), 0);
  EXPECT_EQ(parse_utc_millis("2024-01-1xT10:30:00Z"), 0);
  EXPECT_EQ(parse_utc_millis("1969-12-31T23:59:59Z"), -1000);
  EXPECT_EQ(safecore::net::days_from_civil(1970, 1, 1), 0);
  // 30 years of 365 days are 10950, the leap days from 1972 to 1996 add 7, and January and
  // February of the leap year 2000 add 60: 11017.
  EXPECT_EQ(safecore::net::days_from_civil(2000, 3, 1), 11017);
}

}  // namespace dropbox_store_test
