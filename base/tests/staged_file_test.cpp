#include "base/staged_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/io_fault.hpp"
#include "base/tests/temp_dir.hpp"

namespace fs = std::filesystem;

namespace staged_file_test {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

TEST(StagedFile, ShorterContentLeavesNothingOfTheOld) {
  base::testing::TempDir dir;
  const auto target = dir.path() / "a.item";
  write(target, "a much longer old content");
  ASSERT_TRUE(base::overwrite_staged_file(target, bytes_of("new")));
  EXPECT_EQ(read(target), "new");
}

TEST(StagedFile, KeepsTheFileItselfAndAddsNoOther) {
  base::testing::TempDir dir;
  const auto target = dir.path() / "a.sig";
  write(target, "old");
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  ASSERT_TRUE(base::overwrite_staged_file(target, bytes_of("signature")));
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(StagedFile, NewFileIsPrivate) {
  base::testing::TempDir dir;
  const auto target = dir.path() / "new.item";
  ASSERT_TRUE(base::overwrite_staged_file(target, bytes_of("x")));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(StagedFile, NeverWritesThroughALink) {
  base::testing::TempDir dir;
  const auto outside = dir.path() / "outside";
  write(outside, "keep");
  const auto link = dir.path() / "a.item";
  fs::create_symlink(outside, link);
  auto written = base::overwrite_staged_file(link, bytes_of("new"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().os_error, ELOOP);
  EXPECT_EQ(read(outside), "keep");
}

TEST(StagedFile, InjectedFaultFailsBeforeTouchingTheFile) {
  base::testing::TempDir dir;
  const auto target = dir.path() / "a.item";
  write(target, "old");
  base::testing::ScopedIoFault fault(1);
  auto written = base::overwrite_staged_file(target, bytes_of("new"));
  ASSERT_FALSE(written);
  EXPECT_TRUE(fault.fired());
  EXPECT_EQ(written.error().os_error, EIO);
  EXPECT_EQ(read(target), "old");
}

TEST(StagedFile, MissingFolderIsAnError) {
  base::testing::TempDir dir;
  auto written = base::overwrite_staged_file(dir.path() / "none" / "a.item", bytes_of("x"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().os_error, ENOENT);
  EXPECT_NE(written.error().what.find("a.item"), std::string::npos);
}

TEST(StagedFile, OverwritingAHardLinkLeavesTheOtherNameAsItWas) {
  base::testing::TempDir dir;
  const auto live = dir.path() / "live.item";
  const auto staged = dir.path() / "staged.item";
  write(live, "live content");
  fs::create_hard_link(live, staged);
  ASSERT_TRUE(base::overwrite_staged_file(staged, bytes_of("new")));
  EXPECT_EQ(read(live), "live content");
  EXPECT_EQ(read(staged), "new");
  EXPECT_EQ(fs::hard_link_count(live), 1u);
}

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class StagedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source / "a" / "b");
    fs::create_directories(source / "empty");
    fs::create_directories(source / "out" / "deep");
    write(source / "a" / "b" / "x", "x");
    write(source / "a" / "left", "left");
    write(source / "y", "y");
    write(source / "out" / "deep" / "z", "z");
  }
  base::testing::TempDir dir;
  fs::path source = dir.path() / "source";
  fs::path target = dir.path() / "target";
  std::vector<fs::path> left_out{"out", "a/left"};
};

TEST_F(StagedTree, MirrorsTheFoldersAndLinksWhatWasNotRewritten) {
  auto files = base::stage_folder_tree(source, target, left_out);
  ASSERT_TRUE(files) << files.error().describe();
  std::sort(files->begin(), files->end());
  EXPECT_EQ(*files, (std::vector<fs::path>{"a/b/x", "y"}));
  EXPECT_TRUE(fs::is_directory(target / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  EXPECT_FALSE(fs::exists(target / "out"));

  ASSERT_TRUE(base::overwrite_staged_file(target / "y", bytes_of("rewritten")));
  ASSERT_TRUE(base::link_unstaged_files(source, target, *files));
  EXPECT_EQ(inode_of(target / "a" / "b" / "x"), inode_of(source / "a" / "b" / "x"));
  EXPECT_EQ(read(target / "y"), "rewritten");
  EXPECT_EQ(read(source / "y"), "y");
  EXPECT_FALSE(fs::exists(target / "a" / "left"));
}

TEST_F(StagedTree, InjectedFaultsFailBeforeAnythingIsMade) {
  {
    base::testing::ScopedIoFault fault(1);
    auto files = base::stage_folder_tree(source, target, left_out);
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error().os_error, EIO);
    EXPECT_FALSE(fs::exists(target));
  }
  auto files = base::stage_folder_tree(source, target, left_out);
  ASSERT_TRUE(files);
  base::testing::ScopedIoFault fault(1);
  auto linked = base::link_unstaged_files(source, target, *files);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().os_error, EIO);
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(target), fs::recursive_directory_iterator()), 3);
}

TEST_F(StagedTree, AMissingSourceIsAnError) {
  auto files = base::stage_folder_tree(dir.path() / "none", target, {});
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().os_error, ENOENT);
  EXPECT_EQ(files.error().kind, base::IoError::Kind::NotFound);
  // The system's reason once, after the operation and the path.
  const std::string text = files.error().describe();
  const std::string reason = std::strerror(ENOENT);
  EXPECT_TRUE(text.starts_with("list " + (dir.path() / "none").string())) << text;
  EXPECT_TRUE(text.ends_with(": " + reason)) << text;
  EXPECT_EQ(text.find(reason), text.rfind(reason)) << text;
}

}  // namespace staged_file_test
