// `orbalen run` against the real core and its socket server (the test
// driver, a new vault at the client-minimum key cost, with its fixture
// items seeded where a test needs values).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/driver/fixture_items.hpp"

namespace run_end_to_end_test {

namespace fixture = safecore::test::driver;

class RunEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.send_line("correct horse battery staple");
    const std::string ready = driver_.read_line();
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  }
  cli::testing::ProgramRun orbalen(const std::vector<std::string>& arguments, const std::string& caller = "human") {
    auto env = cli::testing::clean_environment((dir_ / "config").string());
    env["XDG_RUNTIME_DIR"] = (dir_ / "run").string();
    env["ORBALEN_DATA_DIR"] = (dir_ / "data").string();
    env["ORBALEN_LANG"] = "en";
    env["ORBALEN_CALLER"] = caller;
    env["ORBALEN_MCP_NO_WAKE"] = "1";
    return cli::testing::run_program(ORBALEN_BINARY_PATH, arguments, env);
  }

  base::testing::TempDir dir_{"orbalen-run-e2e"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  safecore::test::DriverProcess driver_;
};

TEST_F(RunEndToEnd, AnItemTheVaultLacksStartsNothing) {
  const auto marker = dir_ / "started";
  const auto run = orbalen({"run", "Mail", "--", "touch", marker.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: item not found\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// The child prints its variable and what the kernel holds as its parent's
// (orbalen's) start environment: the value is in the first, not the second.
TEST_F(RunEndToEnd, ASeededSecretReachesTheChildOnly) {
  driver_.seed();
  const auto run = orbalen({"run", "GitHub", "--", "sh", "-c",
                            "printf '%s\\n' \"$ORBALEN_VAULT_SECRET\"; tr '\\0' '\\n' < /proc/$PPID/environ"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(std::string(fixture::github_password) + "\n")) << run.out;
  EXPECT_EQ(run.out.find(fixture::github_password, 1), std::string::npos);
  EXPECT_TRUE(driver_.answered().empty()) << "an item open to AI with its values shown is not asked for";
}

TEST_F(RunEndToEnd, EnvFileReferencesResolveInTheCore) {
  driver_.seed();
  const auto file = dir_ / "app.env";
  std::ofstream(file) << "GH_PASS=op://GitHub/password\nDB_PASS=project://shop/prod/DB_PASSWORD\n";
  const auto run =
      orbalen({"run", "--env-file", file.string(), "--", "sh", "-c", "printf '%s|%s' \"$GH_PASS\" \"$DB_PASS\""});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(fixture::github_password) + "|" + fixture::shop_db_password);
}

// An AI caller's child gets the value, but its output reaches the caller
// with the value masked.
TEST_F(RunEndToEnd, AnAiCallersOutputIsMasked) {
  driver_.seed();
  const auto run =
      orbalen({"run", "GitHub", "--", "sh", "-c",
               "printf '%s\\n' \"$ORBALEN_VAULT_SECRET\"; printf '%s\\n' \"${#ORBALEN_VAULT_SECRET}\" >&2"},
              "agent");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "****(ORBALEN_VAULT_SECRET)\n");
  EXPECT_NE(run.err.find(std::to_string(std::string_view(fixture::github_password).size()) + "\n"), std::string::npos)
      << "the child had the whole value: " << run.err;
  EXPECT_EQ(run.err.find(fixture::github_password), std::string::npos);
}

// "Mail" is closed to AI clients, so a terminal's read of it waits for the
// desktop user: the driver approves the first and denies the second.
TEST_F(RunEndToEnd, AClosedItemWaitsForTheDesktopAnswer) {
  driver_.seed();
  driver_.script("approve next");
  driver_.script("deny next");
  const auto approved = orbalen({"run", "Mail", "--", "sh", "-c", "printf '%s' \"$ORBALEN_VAULT_SECRET\""});
  EXPECT_EQ(approved.status, 0) << approved.err;
  EXPECT_EQ(approved.out, fixture::mail_password);
  const auto marker = dir_ / "started";
  const auto denied = orbalen({"run", "Mail", "--", "touch", marker.string()});
  EXPECT_EQ(denied.status, 1);
  EXPECT_FALSE(denied.err.empty());
  EXPECT_FALSE(std::filesystem::exists(marker)) << "a denied read starts nothing";
  const auto lines = driver_.answered();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("confirm read approved: ")) << lines[0];
  EXPECT_NE(lines[0].find("Mail"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("confirm read denied: ")) << lines[1];
}

// The child ends when the desktop locks, well before its own 30 s.
TEST_F(RunEndToEnd, StopOnLockEndsTheChildWhenTheDriverLocks) {
  driver_.seed();
  const auto marker = dir_ / "started";
  cli::testing::ProgramRun run;
  std::thread running([&] {
    run = orbalen({"run", "GitHub", "--stop-on-lock", "--", "sh", "-c",
                   "touch '" + marker.string() + "'; sleep 30 & sleep 30; wait"});
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool started = std::filesystem::exists(marker);
  const auto locked_at = std::chrono::steady_clock::now();
  driver_.send_line("lock");
  EXPECT_EQ(driver_.read_line(), "locked");
  running.join();
  const std::chrono::duration<double> after_lock = std::chrono::steady_clock::now() - locked_at;
  ASSERT_TRUE(started) << run.err;
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_EQ(run.err, "[orbalen] The vault locked or Orbalen quit: stopping this command\n");
  EXPECT_LT(after_lock.count(), 20.0) << "ended by the lock, not by the child's own end";
}

// A field the command needs that holds nothing: the empty-field text and
// status 2, as the manual page says, and nothing starts.
TEST_F(RunEndToEnd, AnEmptyFieldStartsNothingAndExitsWithTwo) {
  driver_.seed();
  const auto marker = dir_ / "started";
  const auto run = orbalen({"run", "GitHub", "--field", "notes", "--", "touch", marker.string()});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "orbalen: Field notes is empty\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A SIGINT sent to `orbalen run` itself (not the terminal's Ctrl-C, which
// reaches the child's group anyway) is passed on, as SIGTERM and SIGHUP are.
TEST_F(RunEndToEnd, ASigintSentToRunReachesTheChild) {
  driver_.seed();
  const auto started = dir_ / "started";
  const auto interrupted = dir_ / "interrupted";
  cli::testing::ProgramRun run;
  std::thread running([&] {
    run = orbalen({"run", "GitHub", "--", "sh", "-c",
                   "trap 'touch \"" + interrupted.string() + "\"; exit 7' INT; echo $PPID > \"" + started.string() +
                       ".tmp\"; mv \"" + started.string() + ".tmp\" \"" + started.string() +
                       "\"; i=0; while [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; exit 3"});
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string pid;
  std::ifstream(started) >> pid;
  if (!pid.empty()) EXPECT_EQ(::kill(static_cast<pid_t>(std::stoi(pid)), SIGINT), 0);
  running.join();
  ASSERT_FALSE(pid.empty()) << run.err;
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_TRUE(std::filesystem::exists(interrupted));
}

}  // namespace run_end_to_end_test
