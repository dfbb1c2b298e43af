// One data folder, one process: two real core processes whose runtime
// folders differ (two sessions, two machines sharing a home folder) on one
// data folder. Only one has it unlocked at a time; the other is refused with
// its own kind of error until the first locks or dies.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/driver/driver_process.hpp"

namespace data_folder_lock_test {

namespace fs = std::filesystem;
using Driver = safecore::test::DriverProcess;

const std::string password = "correct horse battery staple";
const std::string refused = "open-error DataFolderInUse";

class DataFolderLock : public ::testing::Test {
 protected:
  // A core process of its own session (runtime folder) on the shared data folder.
  std::unique_ptr<Driver> start(const std::string& session) {
    safecore::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir_ / session).c_str()};
    auto driver = std::make_unique<Driver>();
    driver->send_line(password);
    return driver;
  }
  static bool ready(Driver& driver, std::string* line = nullptr) {
    const std::string first = driver.read_line();
    if (line != nullptr) *line = first;
    return first.starts_with("ready ");
  }
  static void add_item(Driver& driver) {
    driver.send_line("seed hidden");
    EXPECT_EQ(driver.read_line(), "seeded hidden");
  }
  // The vault exists and is locked: a first process made it and stopped.
  void make_vault() {
    auto maker = start("maker");
    ASSERT_TRUE(ready(*maker));
    ASSERT_EQ(maker->finish(), 0);
  }

  safecore::test::TempDir dir_;
  safecore::test::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
};

TEST_F(DataFolderLock, ASecondProcessIsRefusedUntilTheFirstLocksOrDies) {
  auto first = start("session-1");
  ASSERT_TRUE(ready(*first));
  first->seed();

  // Another session's program: refused before it reads or writes anything.
  auto second = start("session-2");
  EXPECT_EQ(second->read_line(), refused);
  EXPECT_EQ(second->finish(), 1);

  // Locked, the folder is free; the first is then refused in its turn.
  first->send_line("lock");
  ASSERT_EQ(first->read_line(), "locked");
  auto third = start("session-3");
  std::string line;
  ASSERT_TRUE(ready(*third, &line)) << line;
  add_item(*third);
  first->send_line("unlock");
  EXPECT_EQ(first->read_line(), "refused DataFolderInUse");

  // A process that dies holds nothing: the kernel let its lock go.
  third->kill();
  first->send_line("unlock");
  EXPECT_EQ(first->read_line(), "unlocked");
  EXPECT_EQ(first->finish(), 0);

  // Every write of both stands, and the vault opens.
  auto last = start("session-4");
  ASSERT_TRUE(ready(*last, &line)) << line;
  EXPECT_EQ(last->finish(), 0);
}

class DataFolderLockRace : public DataFolderLock {
 protected:
  // Two processes start on the folder at once, again and again: exactly one
  // unlocks and writes, the other is refused, and the vault stays whole.
  void race(int runs) {
    make_vault();
    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      std::vector<std::unique_ptr<Driver>> drivers;
      drivers.push_back(start("a"));
      drivers.push_back(start("b"));
      std::vector<std::string> lines(2);
      {
        std::jthread other([&] { lines[1] = drivers[1]->read_line(); });
        lines[0] = drivers[0]->read_line();
      }
      int winners = 0;
      for (std::size_t i = 0; i < 2; ++i) {
        if (lines[i].starts_with("ready ")) {
          ++winners;
          add_item(*drivers[i]);
        } else {
          EXPECT_EQ(lines[i], refused);
        }
      }
      EXPECT_EQ(winners, 1) << lines[0] << " / " << lines[1];
      // Every other run the winner dies part way instead of stopping.
      for (auto& driver : drivers)
        if (run % 2 == 0)
          driver->kill();
        else
          driver->finish();
      if (HasFailure()) return;
    }
    auto check = start("check");
    std::string line;
    EXPECT_TRUE(ready(*check, &line)) << line;
    EXPECT_EQ(check->finish(), 0);
  }
};
class DataFolderLockRaceLong : public DataFolderLockRace {};

TEST_F(DataFolderLockRace, TwoProcessesStartingAtOnceNeverBothUnlock) { race(4); }
TEST_F(DataFolderLockRaceLong, TwoProcessesStartingAtOnceNeverBothUnlock) { race(24); }

}  // namespace data_folder_lock_test
