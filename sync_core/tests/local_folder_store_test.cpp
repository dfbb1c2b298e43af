/*
 * Runs a folder-backed store against real temporary directories and checks its answers, its exact
 * error texts and the files it leaves on disk. Single-call situations go through a table of cases,
 * while behaviour needing several calls or a special disk layout has its own test. Files are often
 * planted or inspected directly through the filesystem, so a mistake in the store's own path
 * handling cannot hide itself. Every test creates a fresh directory and shares no folder state
 * with the others.
 */
#include "sync_core/local_folder_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/temp_dir.hpp"

namespace local_folder_store_test {

namespace fs = std::filesystem;
using sync_core::LocalFolderStore;
using sync_core::SyncError;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The stream is a temporary, so it is flushed and closed at the end of the statement and the
// content is on disk before the store looks at it.
void write_plain(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed listing
// therefore marks the test as failed and yields an empty vector, and the check before the loop
// keeps the missing value from being dereferenced.
std::vector<std::string> listed_paths(const LocalFolderStore& store) {
  auto entries = store.list();
  EXPECT_TRUE(entries.has_value());
  std::vector<std::string> paths;
  if (entries)
    for (const auto& e : *entries) paths.push_back(e.path);
  return paths;
}

// Reads the directory without the store, so files that a listing would filter out still show up.
// Iteration order is unspecified: compare the result directly only when one name is expected, or
// sort it first.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// What one operation of the store answers in one situation of the folder.
struct StoreCase {
  std::string name;
  std::function<void(const fs::path& root)> arrange;
  std::function<std::optional<SyncError>(const LocalFolderStore&)> act;
  // Not consulted when io_error is set, because that check comes first.
  std::optional<std::string> error_text;  // none: success
  bool io_error = false;                  // an I/O failure, whatever its text
};

// Reduces results with different value types to one optional error, which lets a single table hold
// get, put, head and delete cases.
std::optional<SyncError> error_of(const auto& result) {
  if (result) return std::nullopt;
  return result.error();
}

// The store appends the path exactly as the caller wrote it, so cases add their raw input to this
// prefix.
const std::string refusal = "invalid input: path must be relative POSIX without '..': ";

// Deleting a missing file counts as success, whereas get and head report it as not found. The
// refusal of "v/a..b" shows that two dots are rejected even inside a name, not just as a whole
// segment.
TEST(LocalFolderStore, EdgeCases) {
  const auto nothing = [](const fs::path&) {};
  const std::vector<StoreCase> cases = {
      {"leading slash get", nothing, [](auto& s) { return error_of(s.get("/v/x")); }, refusal + "/v/x"},
      {"dots inside a name put", nothing, [](auto& s) { return error_of(s.put("v/a..b", bytes_of("x"))); },
       refusal + "v/a..b"},
      {"dot-dot segment head", nothing, [](auto& s) { return error_of(s.head("v/../x")); }, refusal + "v/../x"},
      {"backslash delete", nothing, [](auto& s) { return error_of(s.delete_file("v\\x")); }, refusal + "v\\x"},
      {"missing file get", nothing, [](auto& s) { return error_of(s.get("v/none")); }, "remote file not found: v/none"},
      {"missing file head", nothing, [](auto& s) { return error_of(s.head("v/none")); },
       "remote file not found: v/none"},
      {"missing file delete", nothing, [](auto& s) { return error_of(s.delete_file("v/none")); }, std::nullopt},
      {"placeholder get", [](const fs::path& r) { write_plain(r / "v" / ".blob.icloud", ""); },
       [](auto& s) { return error_of(s.get("v/blob")); },
       "backend unavailable: file not materialized yet (iCloud placeholder): v/blob"},
      {"placeholder head", [](const fs::path& r) { write_plain(r / "v" / ".blob.icloud", ""); },
       [](auto& s) { return error_of(s.head("v/blob")); },
       "backend unavailable: file not materialized yet (iCloud placeholder): v/blob"},
      {"delete of a folder", [](const fs::path& r) { fs::create_directories(r / "v" / "d"); },
       [](auto& s) { return error_of(s.delete_file("v/d")); }, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::testing::TempDir dir;
    c.arrange(dir.path());
    const LocalFolderStore store(dir.path());
    const auto error = c.act(store);
    if (c.io_error) {
      ASSERT_TRUE(error.has_value());
      EXPECT_TRUE(error->is<SyncError::Io>());
      // Moves on before the next check, which would otherwise read the absent error_text as an
      // expected success.
      continue;
    }
    if (!c.error_text) {
      EXPECT_FALSE(error.has_value()) << error->display();
      continue;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->display(), *c.error_text);
  }
}

// False is reserved for a path whose placeholder is present: "v/blob" is false because
// "v/.blob.icloud" exists. Absent, empty and refused paths all answer true, so true does not prove
// that a file exists.
TEST(LocalFolderStore, RefusedPathsAreMaterializedAndPlaceholdersAreNot) {
  base::testing::TempDir dir;
  write_plain(dir / "v" / ".blob.icloud", "");
  write_plain(dir / "v" / "here", "x");
  const LocalFolderStore store(dir.path());
  EXPECT_TRUE(store.is_materialized("/v/blob"));
  EXPECT_TRUE(store.is_materialized("v/../blob"));
  EXPECT_FALSE(store.is_materialized("v/blob"));
  EXPECT_TRUE(store.is_materialized("v/here"));
  EXPECT_TRUE(store.is_materialized("v/absent"));
  EXPECT_TRUE(store.is_materialized(""));
}

TEST(LocalFolderStore, PutTwoFoldersDeepCreatesThemAndLeavesNoTemporary) {
  base::testing::TempDir dir;
  // The root does not exist yet, so put has to create it along with both nested folders.
  const LocalFolderStore store(dir / "root");
  ASSERT_TRUE(store.put("a/b/c.item", bytes_of("content")).has_value());
  EXPECT_EQ(names_in(dir / "root" / "a" / "b"), std::vector<std::string>{"c.item"});
  EXPECT_EQ(*store.get("a/b/c.item"), bytes_of("content"));
  const auto meta = store.head("a/b/c.item");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->size, 7u);
  EXPECT_FALSE(meta->etag.has_value());
}

TEST(LocalFolderStore, DoubledAndTrailingSlashesNameTheSameFile) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  ASSERT_TRUE(store.put("v//items///x.item/", bytes_of("one")).has_value());
  EXPECT_EQ(*store.get("v/items/x.item"), bytes_of("one"));
  ASSERT_TRUE(store.put("v/items/x.item", bytes_of("two")).has_value());
  EXPECT_EQ(*store.get("v//items/x.item//"), bytes_of("two"));
  // One entry after two puts shows that both spellings reached the same file and that listings use
  // the normalized path.
  EXPECT_EQ(listed_paths(store), std::vector<std::string>{"v/items/x.item"});
}

TEST(LocalFolderStore, ListFiltersTemporariesAndPlaceholdersAndSortsByPath) {
  base::testing::TempDir dir;
  for (const char* name : {"b/.x.tmp", "b/.x.icloud", "b/.tmp", "b/.icloud", "b/.sync.manifest.enc.tmp.42.7", "b/x.tmp",
                           "b/.hidden", "b/z", "a", "b/sub/y", "ab"})
    write_plain(dir / name, "x");
  const LocalFolderStore store(dir.path());
  // A temporary or placeholder name needs the leading dot as well as its marker: "b/x.tmp" and
  // "b/.hidden" each have only one of the two and stay listed. Sorting compares whole paths, which
  // puts "b/sub/y" between files that sit directly in "b".
  EXPECT_EQ(listed_paths(store), (std::vector<std::string>{"a", "ab", "b/.hidden", "b/sub/y", "b/x.tmp", "b/z"}));
}

TEST(LocalFolderStore, FileDatedBefore1970ListsZero) {
  base::testing::TempDir dir;
  write_plain(dir / "old", "x");
  // The second element is the modification time, here one day before the epoch. Both list and head
  // must clamp it to 0 instead of returning a negative or wrapped value.
  const struct timeval times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(::utimes((dir / "old").c_str(), times), 0);
  const LocalFolderStore store(dir.path());
  auto entries = store.list();
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].modified_at, 0);
  EXPECT_EQ(store.head("old")->modified_at, 0);
}

// An absent root must not look like an empty store or a missing file, since a caller could take
// either for deleted data.
TEST(LocalFolderStore, MissingRootIsUnavailable) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir / "gone");
  const std::string text = "backend unavailable: sync folder not accessible: " + (dir / "gone").string();
  EXPECT_EQ(store.list().error().display(), text);
  EXPECT_EQ(store.get("v/x").error().display(), text);
  EXPECT_EQ(store.head("v/x").error().display(), text);
}

TEST(LocalFolderStore, LinkedFolderIsRefusedAndNotListed) {
  base::testing::TempDir dir;
  write_plain(dir / "outside" / "secret", "not shared");
  fs::create_directories(dir / "root" / "v");
  fs::create_directory_symlink(dir / "outside", dir / "root" / "v" / "link");
  // Both links point at existing targets, so the refusals below cannot be mistaken for a file that
  // was not found.
  fs::create_symlink(dir / "outside" / "secret", dir / "root" / "v" / "file_link");
  const LocalFolderStore store(dir / "root");
  for (const char* path : {"v/link/secret", "v/file_link"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(store.get(path).error().display(), refusal + path);
    EXPECT_EQ(store.head(path).error().display(), refusal + path);
  }
  EXPECT_EQ(store.put("v/link/new", bytes_of("x")).error().display(), refusal + "v/link/new");
  EXPECT_EQ(store.delete_file("v/link/secret").error().display(), refusal + "v/link/secret");
  // An error alone would not prove that nothing happened, so the link's target is checked for a
  // lost or an added file.
  EXPECT_TRUE(fs::exists(dir / "outside" / "secret"));
  EXPECT_FALSE(fs::exists(dir / "outside" / "new"));
  EXPECT_TRUE(listed_paths(store).empty());
}

TEST(LocalFolderStore, ConcurrentPutsToOnePathLeaveOneWholeVersion) {
  base::testing::TempDir dir;
  const LocalFolderStore store(dir.path());
  constexpr int writers = 16;
  std::vector<std::string> contents;
  // Each version repeats its own letter, 'a' to 'p', over 65536 bytes, so a file mixed from two
  // writers matches none of them.
  for (int i = 0; i < writers; ++i) contents.push_back(std::string(64 * 1024, static_cast<char>('a' + i)));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < writers; ++i)
    threads.emplace_back([&, i] {
      // The index is captured by value because the loop changes it while threads run; the rest is
      // shared by reference and outlives them through the joins below.
      if (!store.put("v/sync.manifest.enc", bytes_of(contents[i]))) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  const auto got = store.get("v/sync.manifest.enc");
  ASSERT_TRUE(got.has_value());
  const std::string text(got->begin(), got->end());
  // Any writer may finish last, so each complete version is accepted.
  EXPECT_NE(std::find(contents.begin(), contents.end(), text), contents.end());
  EXPECT_EQ(names_in(dir / "v"), std::vector<std::string>{"sync.manifest.enc"});
}

}  // namespace local_folder_store_test
