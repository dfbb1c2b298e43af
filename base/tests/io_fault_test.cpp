#include "base/io_fault.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/tests/temp_dir.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/atomic_file.hpp"

namespace fs = std::filesystem;

namespace io_fault_test {

class IoFault : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = base::testing::make_temp_dir("orbalen-io-fault");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t entries() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
  }

  fs::path dir;
};

TEST_F(IoFault, UnarmedNothingFails) {
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(base::io_fault::should_fail());
  ASSERT_TRUE(base::write_file_atomic(dir / "a", "one"));
  EXPECT_EQ(read(dir / "a"), "one");
}

TEST_F(IoFault, TheChosenAtomicWriteFailsOnceAndLeavesTheTargetAsItWas) {
  ASSERT_TRUE(base::write_file_atomic(dir / "a", "old"));
  base::testing::ScopedIoFault fault(2);
  ASSERT_TRUE(base::write_file_atomic(dir / "a", "first"));
  EXPECT_FALSE(fault.fired());

  auto failed = base::write_file_atomic(dir / "a", "second");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().os_error, EIO);
  EXPECT_TRUE(fault.fired());
  EXPECT_EQ(read(dir / "a"), "first");
  EXPECT_EQ(entries(), 1u);  // no temporary left beside it

  ASSERT_TRUE(base::write_file_atomic(dir / "a", "third"));  // only once
  EXPECT_EQ(read(dir / "a"), "third");
  EXPECT_EQ(fault.operations(), 3u);
}

TEST_F(IoFault, OnlyTheArmingThreadIsCountedAndTheSeamEndsWithItsScope) {
  {
    base::testing::ScopedIoFault fault(1);
    std::thread other([&] { EXPECT_TRUE(base::write_file_atomic(dir / "other", "x")); });
    other.join();
    EXPECT_EQ(fault.operations(), 0u);
    EXPECT_FALSE(base::write_file_atomic(dir / "mine", "x"));
  }
  EXPECT_FALSE(base::io_fault::should_fail());
  EXPECT_TRUE(base::write_file_atomic(dir / "mine", "x"));
}

TEST_F(IoFault, AnInnerSeamStandsInForTheOuterOne) {
  base::testing::ScopedIoFault outer(1);
  {
    base::testing::ScopedIoFault inner(2);
    EXPECT_FALSE(base::io_fault::should_fail());
    EXPECT_TRUE(base::io_fault::should_fail());
  }
  EXPECT_EQ(outer.operations(), 0u);
  EXPECT_TRUE(base::io_fault::should_fail());
}

}  // namespace io_fault_test
