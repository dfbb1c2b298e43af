// What a server lists is taken only where it names a file the store could
// have been given: no listing turns into a path outside the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "safecore/dropbox/dropbox_store.hpp"
#include "safecore/onedrive/onedrive_store.hpp"
#include "safecore/s3/s3_store.hpp"

namespace {

std::vector<std::string> paths_of(const std::vector<sync_core::RemoteFileEntry>& files) {
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(file.path);
  return paths;
}

std::string dropbox_file(const std::string& display) {
  return R"({".tag":"file","name":"a","path_display":")" + display + R"(","size":1})";
}

TEST(ListingPaths, DropboxKeepsOnlyTheStoresOwnNames) {
  const std::string page = R"({"entries":[)" + dropbox_file("/v/a.json") + "," + dropbox_file("///v/b.json") + "," +
                           dropbox_file("/v/../../c") + "," + dropbox_file("/v//d") + "," + dropbox_file("/") +
                           R"(],"cursor":"c","has_more":false})";
  const auto value = base::json::parse_value(page);
  ASSERT_TRUE(value);
  const auto read = safecore::dropbox::read_list_page("list_folder", *value, "");
  ASSERT_TRUE(read);
  EXPECT_EQ(paths_of(read->files), std::vector<std::string>{"v/a.json"});

  // Under a folder root, whatever the lower-case path claims.
  const std::string under = R"({"entries":[{".tag":"file","name":"a","path_lower":"/apps/orbalen/v/a.json",)"
                            R"("path_display":"/Apps/Orbalen/v/a.json","size":1},)"
                            R"({".tag":"file","name":"x","path_lower":"/apps/orbalen/v/x",)"
                            R"("path_display":"/Apps/Orbalen/v/../../x","size":1}],"cursor":"c","has_more":false})";
  const auto rooted = base::json::parse_value(under);
  ASSERT_TRUE(rooted);
  const auto from_root = safecore::dropbox::read_list_page("list_folder", *rooted, "/Apps/Orbalen");
  ASSERT_TRUE(from_root);
  EXPECT_EQ(paths_of(from_root->files), std::vector<std::string>{"v/a.json"});
}

TEST(ListingPaths, S3KeepsOnlyTheStoresOwnKeys) {
  std::string page = "<ListBucketResult>";
  for (const char* key : {"v/a.json", "../x", "v//b", "v/", "/v/c", "v/./d"})
    page += std::string("<Contents><Key>") + key + "</Key><Size>1</Size></Contents>";
  page += "<IsTruncated>false</IsTruncated></ListBucketResult>";
  EXPECT_EQ(paths_of(safecore::s3::read_list_page(page).entries), std::vector<std::string>{"v/a.json"});
}

TEST(ListingPaths, OneDriveKeepsOnlyTheStoresOwnNames) {
  const std::string page =
      R"({"value":[)"
      R"({"name":"a.json","size":1,"file":{},"parentReference":{"path":"/drive/root:/Apps/Orbalen/v"}},)"
      R"({"name":"..","size":1,"file":{},"parentReference":{"path":"/drive/root:/Apps/Orbalen/v"}},)"
      R"({"name":"b","size":1,"file":{},"parentReference":{"path":"/drive/root:/Apps/Orbalen/v/.."}}]})";
  const auto read = safecore::onedrive::read_children_page(page);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(paths_of(read->files), std::vector<std::string>{"Apps/Orbalen/v/a.json"});
}

}  // namespace
