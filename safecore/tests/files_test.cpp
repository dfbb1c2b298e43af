/*
 * Runs the atomic write, the read and the recursive copy on real files, with a new temporary
 * folder for each test. Besides the returned result, the tests look at what is left on disk, since
 * a failed write must leave neither a changed target nor stray files.
 */
#include "safecore/files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "safecore/tests/core_test_support.hpp"

namespace safecore {
namespace files_test {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// Sorted because a directory iterator gives no fixed order. Subfolders and hidden files are listed
// too, so a forgotten temporary would show up.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomic, CreatesMissingParentsAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir / "a/b/c/account.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("{}")));
  EXPECT_EQ(read_text(target), "{}");
  // The second write covers a target that already exists, which must be replaced whole.
  ASSERT_TRUE(write_file_atomic(target, std::string_view("{\"x\": 1}")));
  EXPECT_EQ(read_text(target), "{\"x\": 1}");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"account.json"});
}

TEST(WriteFileAtomic, PathsWithoutParentOrNameFailBeforeAnythingIsCreated) {
  TempDir dir;
  struct Case {
    fs::path target;
    const char* text;
  };
  // The last two paths do have a parent, but end in a slash or in "..", so no file name is left to
  // write to.
  const Case cases[] = {
      {"", "path has no parent directory"},
      {"/", "path has no parent directory"},
      {dir / "new/", "path has no file name"},
      {dir / "new/..", "path has no file name"},
  };
  for (const auto& c : cases) {
    auto written = write_file_atomic(c.target, std::string_view("x"));
    ASSERT_FALSE(written) << c.target;
    EXPECT_EQ(written.error(), base::IoError::invalid_input(c.text)) << c.target;
  }
  // Had the parents been created before the path was checked, this folder would exist.
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST(WriteFileAtomic, AFailedRenameKeepsTheOldTargetAndRemovesTheTemporary) {
  TempDir dir;
  // A folder in the target's place cannot be replaced by a file.
  fs::create_directories(dir / "target/inner");
  auto written = write_file_atomic(dir / "target", std::string_view("new"));
  ASSERT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(dir / "target/inner"));
  // A temporary left beside the target would appear here as a second name.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
}

TEST(ReadFile, MissingFileIsNotFound) {
  TempDir dir;
  auto text = read_file(dir / "absent");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, base::IoError::Kind::NotFound);
}

// The name lan-share is skipped both at the top and inside items. Empty folders are still copied,
// and the missing parent "out" is created.
TEST(CopyDirRecursive, CopiesTheTreeWithoutLanShareAtAnyDepth) {
  TempDir dir;
  const fs::path source = dir / "src";
  write_text(source / "vault.json", "doc");
  write_text(source / "items/one.item", "1");
  write_text(source / "lan-share/served", "s");
  write_text(source / "items/lan-share/deeper", "d");
  fs::create_directories(source / "empty");
  ASSERT_TRUE(copy_dir_recursive(source, dir / "out/copy"));
  const fs::path copy = dir / "out/copy";
  EXPECT_EQ(names_in(copy), (std::vector<std::string>{"empty", "items", "vault.json"}));
  EXPECT_EQ(names_in(copy / "items"), std::vector<std::string>{"one.item"});
  EXPECT_EQ(read_text(copy / "items/one.item"), "1");
}

// Copying into an existing folder overwrites. The old text differs from the new one, so a skipped
// file would be noticed.
TEST(CopyDirRecursive, ReplacesFilesOfTheSameNameAndStopsAtAMissingSource) {
  TempDir dir;
  write_text(dir / "src/a", "new");
  write_text(dir / "dst/a", "old");
  ASSERT_TRUE(copy_dir_recursive(dir / "src", dir / "dst"));
  EXPECT_EQ(read_text(dir / "dst/a"), "new");
  auto missing = copy_dir_recursive(dir / "nothing", dir / "dst2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, base::IoError::Kind::NotFound);
}

TEST(CopyDirRecursive, ALinkToAFolderIsNotDescended) {
  TempDir dir;
  // This folder lies outside the source, so its file could reach the copy only through the link.
  write_text(dir / "outside/secret", "x");
  write_text(dir / "src/file", "f");
  fs::create_directory_symlink(dir / "outside", dir / "src/link");
  auto copied = copy_dir_recursive(dir / "src", dir / "dst");
  EXPECT_FALSE(fs::exists(dir / "dst/link/secret"));
  EXPECT_FALSE(copied);  // the file copy of a link to a folder fails, and stops the copy
}

}  // namespace files_test
}  // namespace safecore
