// `orbalen run` against the real core and its socket server (the test
// driver, a new vault at the client-minimum key cost).
#include <gtest/gtest.h>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"
#include "safecore/tests/driver/driver_process.hpp"

namespace run_end_to_end_test {

class RunEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.send_line("correct horse battery staple");
    const std::string ready = driver_.read_line();
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  }
  cli::testing::ProgramRun orbalen(const std::vector<std::string>& arguments) {
    auto env = cli::testing::clean_environment((dir_ / "config").string());
    env["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
    env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
    env["ORBALEN_LANG"] = "en";
    env["ORBALEN_CALLER"] = "human";
    env["ORBALEN_MCP_NO_WAKE"] = "1";
    return cli::testing::run_program(ORBALEN_BINARY_PATH, arguments, env);
  }

  base::testing::TempDir dir_{"orbalen-run-e2e"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  safecore::test::DriverProcess driver_;
};

// The driver's vault holds no items and the core does not yet create them
// for the command line, so the values themselves are shown against the
// scripted core; here the real core's answers to the requests `run` sends.
TEST_F(RunEndToEnd, AnItemTheVaultLacksStartsNothing) {
  const auto marker = dir_ / "started";
  const auto run = orbalen({"run", "Mail", "--", "touch", marker.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: item not found\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace run_end_to_end_test
