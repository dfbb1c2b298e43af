#include "base/staged_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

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
  EXPECT_NE(written.error().message.find("a.item"), std::string::npos);
}

}  // namespace staged_file_test
