#include "base/small_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/tests/temp_dir.hpp"

namespace small_file_test {

// A read that fails after the open succeeded (a directory here; another
// process's /proc entry once it has exited) gives no text. A stream threw
// from its buffer instead, which ended the process that served the socket.
TEST(SmallFile, AReadThatFailsAfterTheOpenGivesNoText) {
  base::testing::TempDir dir;
  EXPECT_EQ(base::read_small_file(dir.path().string()), std::nullopt);
  EXPECT_EQ(base::read_small_file("/proc/self"), std::nullopt);
}

TEST(SmallFile, ReadsWholeFilesWithinTheLimitOnly) {
  base::testing::TempDir dir;
  const auto path = (dir.path() / "text").string();
  std::ofstream(path) << std::string(10'000, 'x');
  EXPECT_EQ(base::read_small_file(path), std::string(10'000, 'x'));
  EXPECT_EQ(base::read_small_file(path, 9'999), std::nullopt);
  EXPECT_EQ(base::read_small_file((dir.path() / "missing").string()), std::nullopt);
  // A /proc file, whose size reads as 0, comes whole.
  const auto own = base::read_small_file("/proc/self/stat");
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->starts_with(std::to_string(::getpid()) + " (")) << *own;
}

}  // namespace small_file_test
