// The WebDAV store against real servers: Apache's mod_dav with deep
// listings refused and allowed, nginx with dav-ext and rclone. One table of
// servers; each case runs against every one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/webdav/webdav_store.hpp"

namespace webdav_servers_test {

using dav_servers::DavKind;
using safecore::webdav::WebDavSettings;
using safecore::webdav::WebDavStore;
using sync_core::SyncError;

// A folder name the walk will enter. A name such as "stray" is skipped on servers that are walked,
// so files every server must list go below this one.
constexpr std::string_view vault = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The empty fourth setting and the nullopt mean no certificate pin and no CA file. A refused
// setting is recorded as a test failure and gives a null pointer, so callers assert the pointer
// before using it.
std::unique_ptr<WebDavStore> make_store(std::string url, std::string_view password = dav_servers::password) {
  auto store = WebDavStore::create(WebDavSettings{
      std::move(url), std::string(dav_servers::user), base::SecretString(std::string(password)), {}, std::nullopt});
  EXPECT_TRUE(store.has_value());
  return store ? std::move(*store) : nullptr;
}

// The folder is declared before the server because members are built in order and destroyed in
// reverse: the server needs the path when it starts and must be gone before the folder goes.
// googletest builds a new fixture for each case, so no case sees another's server.
struct WebDavServers : ::testing::TestWithParam<DavKind> {
  base::testing::TempDir folder{"orbalen-dav-server"};
  dav_servers::DavServer server{GetParam(), folder.path()};
  void SetUp() override {
    // A program that is not installed skips the case. This check comes first because such a server
    // could not be running either, and the assertion below would report that as a failure.
    if (const auto missing = server.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
    ASSERT_TRUE(server.running()) << dav_servers::name_of(GetParam()) << " did not start\n" << server.log();
  }
};

TEST_P(WebDavServers, PutsTwoFoldersDeepIntoAMissingBaseThenListsGetsHeadsAndDeletes) {
  // Neither "deep" nor "base" exists on the server yet, so the first put has to make them as well
  // as the folders inside the vault.
  const auto store = make_store(server.origin() + "/deep/base/");
  ASSERT_TRUE(store);
  const std::string item = std::string(vault) + "/items/ab/item.blob";
  const std::string manifest = std::string(vault) + "/sync.manifest.enc";
  const auto put = store->put(item, bytes("sealed item"));
  ASSERT_TRUE(put.has_value()) << put.error().display() << '\n' << server.log();
  // The vault folder exists by now, so this put also shows that meeting a folder already made is
  // no error.
  ASSERT_TRUE(store->put(manifest, bytes("manifest")).has_value());
  // Looks at the disk directly, so the check does not depend on the store's own reading.
  EXPECT_TRUE(std::filesystem::is_regular_file(server.root() / "deep/base" / item));

  auto listed = store->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display();
  // Servers may list in any order. After sorting, "items/..." comes before "sync...", which fixes
  // the indexes used below.
  std::ranges::sort(*listed, {}, &sync_core::RemoteFileEntry::path);
  ASSERT_EQ(listed->size(), 2U);
  // Listed paths are relative to the base: "deep/base/" is not part of them, and the path can be
  // handed straight back to get.
  EXPECT_EQ((*listed)[0].path, item);
  // "sealed item" is 11 bytes long, and "manifest" below is 8.
  EXPECT_EQ((*listed)[0].size, 11U);
  EXPECT_GT((*listed)[0].modified_at, 0);  // the sweep ages blobs by it
  EXPECT_EQ((*listed)[1].path, manifest);
  EXPECT_EQ((*listed)[1].size, 8U);

  const auto got = store->get(item);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, bytes("sealed item"));
  const auto meta = store->head(item);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->size, 11U);
  EXPECT_GT(meta->modified_at, 0);
  // nginx's dav-ext reports no getetag; the others do.
  EXPECT_EQ(meta->etag.has_value(), GetParam() != DavKind::nginx);

  // Overwriting keeps one file with the new bytes.
  ASSERT_TRUE(store->put(item, bytes("resealed")).has_value());
  // The new content has 8 bytes and the old had 11, so a leftover tail would show. A failed get
  // becomes an empty vector, which does not match either.
  EXPECT_EQ(store->get(item).value_or(std::vector<std::uint8_t>{}), bytes("resealed"));

  // Deleting is idempotent: the second call succeeds though the file is gone, while get and head
  // report the same absence as RemoteNotFound.
  ASSERT_TRUE(store->delete_file(item).has_value());
  EXPECT_TRUE(store->delete_file(item).has_value());  // already gone
  EXPECT_TRUE(store->get(item).error().is<SyncError::RemoteNotFound>());
  EXPECT_TRUE(store->head(item).error().is<SyncError::RemoteNotFound>());
}

TEST_P(WebDavServers, MapsAWrongPasswordAndAMissingFile) {
  const auto good = make_store(server.origin() + "/");
  ASSERT_TRUE(good);
  // The file is stored with the right password first, so the refusals further down cannot be
  // mistaken for a missing file.
  ASSERT_TRUE(good->put(std::string(vault) + "/a/b.blob", bytes("x")).has_value());
  EXPECT_TRUE(good->get(std::string(vault) + "/a/none.blob").error().is<SyncError::RemoteNotFound>());
  // Here the folder is missing too, not just the file, and the answer must be the same kind of
  // error.
  EXPECT_TRUE(good->head(std::string(vault) + "/none/x.blob").error().is<SyncError::RemoteNotFound>());

  const auto wrong = make_store(server.origin() + "/", "wrong");
  ASSERT_TRUE(wrong);
  // Where Depth infinity is refused, the walk must be refused as well
  // before the password counts as wrong.
  EXPECT_TRUE(wrong->list().error().is<SyncError::AuthFailed>());
  EXPECT_TRUE(wrong->put(std::string(vault) + "/a/c.blob", bytes("x")).error().is<SyncError::AuthFailed>());
  EXPECT_TRUE(wrong->get(std::string(vault) + "/a/b.blob").error().is<SyncError::AuthFailed>());
  EXPECT_TRUE(wrong->head(std::string(vault) + "/a/b.blob").error().is<SyncError::AuthFailed>());
  EXPECT_TRUE(wrong->delete_file(std::string(vault) + "/a/b.blob").error().is<SyncError::AuthFailed>());
  // The refused delete must have left the file where it was, which only the disk can show here.
  EXPECT_TRUE(std::filesystem::exists(server.root() / vault / "a/b.blob"));
}

TEST_P(WebDavServers, AFolderThatCannotBeMadeGivesTheConnectionTestsTextInBothLanguages) {
  std::ofstream(server.root() / "file") << "x";  // a file where the folder should be
  const auto store = make_store(server.origin() + "/file/sub/");
  ASSERT_TRUE(store);
  // The reply language belongs to shared session state, so its value is read before the loop and
  // written back after it.
  auto& language = safecore::session::core_state().reply_language();
  const bool was_chinese = language.chinese();
  for (const bool chinese : {false, true}) {
    language.set_chinese(chinese);
    const auto ready = store->ensure_collection();
    ASSERT_FALSE(ready.has_value());
    // The pointer refers into the error held by "ready", so it is valid only within this pass of
    // the loop.
    const auto* text = ready.error().get_if<SyncError::RemoteFolderMissing>();
    ASSERT_NE(text, nullptr) << ready.error().display();
    EXPECT_TRUE(text->text.starts_with(chinese ? "WebDAV 同步目录 " : "The WebDAV sync folder ")) << text->text;
    // The UI reads the refusal by its code, in either language.
    EXPECT_TRUE(ready.error().display().starts_with("backend unavailable: webdav_folder_missing: "))
        << ready.error().display();
    // The text must name the full folder URL from the settings, not only the part that could not
    // be made.
    EXPECT_NE(text->text.find(server.origin() + "/file/sub/"), std::string::npos);
  }
  language.set_chinese(was_chinese);
}

TEST_P(WebDavServers, ListsEightLevelsByWalkingOrEverythingByOneDeepListing) {
  // A file in every level: the folder at depth k holds "k.blob".
  std::filesystem::path level = server.root() / "dav" / std::string(vault);
  // Kept in step with "level": one is the path on disk, the other the path the store should
  // report. The vault folder counts as depth 1, so depth 3 is "l1/l2" below it.
  std::string relative = std::string(vault);
  std::vector<std::string> walked;
  std::vector<std::string> everything;
  for (int depth = 1; depth <= 9; ++depth) {
    std::filesystem::create_directories(level);
    // Each file is as many bytes long as its depth, so its name tells the size to expect.
    std::ofstream(level / (std::to_string(depth) + ".blob")) << std::string(static_cast<std::size_t>(depth), 'x');
    const std::string path = relative + "/" + std::to_string(depth) + ".blob";
    // The ninth file lies one level below the walk's limit and is expected only from a deep
    // listing.
    if (depth <= 8) walked.push_back(path);
    everything.push_back(path);
    level /= "l" + std::to_string(depth);
    relative += "/l" + std::to_string(depth);
  }
  std::filesystem::create_directories(server.root() / "dav/stray");
  std::ofstream(server.root() / "dav/stray/x.blob") << "x";
  everything.push_back("stray/x.blob");

  const auto store = make_store(server.origin() + "/dav/");
  ASSERT_TRUE(store);
  const auto listed = store->list();
  ASSERT_TRUE(listed.has_value()) << listed.error().display() << '\n' << server.log();
  std::vector<std::string> paths;
  for (const auto& entry : *listed) {
    paths.push_back(entry.path);
    EXPECT_GT(entry.modified_at, 0) << entry.path;
    // For ".../7.blob" the text after the last slash is "7.blob"; stoul reads 7 and stops at the
    // dot. The stray file holds one byte.
    EXPECT_EQ(entry.size,
              entry.path.starts_with("stray") ? 1U : std::stoul(entry.path.substr(entry.path.rfind('/') + 1)))
        << entry.path;
  }
  std::ranges::sort(paths);
  // The walk should give 8 paths, the deep listing 10: nine levels and the stray file. Comparing
  // whole sorted lists also catches duplicates.
  auto& expected = dav_servers::lists_deeply(GetParam()) ? everything : walked;
  std::ranges::sort(expected);
  // The walk stops at depth 8 and skips folders outside the layout; one
  // deep listing reports every file, and the caller filters by vault.
  EXPECT_EQ(paths, expected);
}

// The last argument names each case after its server. googletest requires these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Real, WebDavServers,
                         ::testing::Values(DavKind::apache_finite, DavKind::apache_infinite, DavKind::nginx,
                                           DavKind::rclone),
                         [](const auto& case_info) { return std::string(dav_servers::name_of(case_info.param)); });

}  // namespace webdav_servers_test
