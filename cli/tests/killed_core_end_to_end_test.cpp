// The real core behind its socket killed (SIGKILL) while real `orbalen`
// writers create, edit and delete: the fresh core's first listing and
// reads agree with each other and with what the full check behind the
// first rows later makes of the vault. Nothing is listed or read from a
// state the repair of what the kill left has not reached.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"
#include "safecore/tests/driver/driver_process.hpp"

namespace killed_core_end_to_end_test {

using cli::testing::ProgramRun;
using Driver = safecore::test::DriverProcess;

class KilledCore : public ::testing::Test {
 protected:
  // One run: a new vault, three writers, the core killed after a few of
  // their writes, then a fresh core on the same folder.
  void run_once(std::mt19937& random) {
    base::testing::TempDir dir{"orbalen-killed-core"};
    base::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "run").c_str()};
    base::testing::ScopedEnv data{"ORBALEN_DATA_DIR", (dir / "data").c_str()};
    env_ = cli::testing::clean_environment((dir / "config").string());
    env_["XDG_RUNTIME_DIR"] = (dir / "run").string();
    env_["ORBALEN_DATA_DIR"] = (dir / "data").string();
    env_["ORBALEN_LANG"] = "en";
    env_["ORBALEN_CALLER"] = "human";
    env_["ORBALEN_MCP_NO_WAKE"] = "1";

    auto core = start();
    if (!core) return;
    const int kill_after = std::uniform_int_distribution<int>(2, 14)(random);
    std::atomic<int> written{0};
    {
      std::vector<std::jthread> writers;
      for (int w = 0; w < 3; ++w)
        writers.emplace_back([this, w, &written](const std::stop_token& stop) { write(w, written, stop); });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (written.load() < kill_after && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      core->kill();
      for (auto& writer : writers) writer.request_stop();
    }  // each writer ends at its next refused request

    auto fresh = start();
    if (!fresh) return;
    const auto first = listed();
    // Each writer's first item was made before the kill and is never deleted.
    EXPECT_FALSE(first.empty());
    for (const auto& [id, title] : first) {
      const auto read = orbalen({"get", id, "--json"});
      ASSERT_EQ(read.status, 0) << title << " is listed and does not read: " << read.err;
      EXPECT_EQ(nlohmann::json::parse(read.out)["title"], title) << id;
    }
    fresh->send_line("upkeep");
    ASSERT_EQ(fresh->read_line(), "upkept");
    EXPECT_EQ(listed(), first) << "the full check behind the first rows changed what they showed";
    EXPECT_EQ(fresh->finish(), 0);
  }

  std::unique_ptr<Driver> start() {
    auto driver = std::make_unique<Driver>();
    driver->send_line("correct horse battery staple");
    const std::string ready = driver->read_line();
    EXPECT_TRUE(ready.starts_with("ready ")) << ready;
    if (!ready.starts_with("ready ")) return nullptr;
    driver->script("approve all");
    return driver;
  }

  ProgramRun orbalen(const std::vector<std::string>& arguments) {
    return cli::testing::run_program(ORBALEN_BINARY_PATH, arguments, env_);
  }

  // Creates, edits and deletes items of its own until a request is refused
  // (the core is gone) or it is told to stop.
  void write(int writer, std::atomic<int>& written, const std::stop_token& stop) {
    for (int n = 0; !stop.stop_requested(); ++n) {
      const std::string title = "Writer " + std::to_string(writer) + " item " + std::to_string(n);
      const auto made = orbalen({"--json", "create", title, "--username", "first", "--password", "pw"});
      if (made.status != 0) return;
      ++written;
      const std::string id = nlohmann::json::parse(made.out)["id"];
      if (orbalen({"edit", id, "username", "second"}).status != 0) return;
      ++written;
      if (n % 2 == 1) {
        if (orbalen({"delete", id}).status != 0) return;
        ++written;
      }
    }
  }

  // The listing, title by id.
  std::map<std::string, std::string> listed() {
    const auto run = orbalen({"list", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> titles;
    if (run.status != 0) return titles;
    for (const auto& row : nlohmann::json::parse(run.out)) titles[row["id"]] = row["title"];
    return titles;
  }

  void kill_again_and_again(int runs) {
    std::mt19937 random(std::random_device{}());
    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      run_once(random);
      if (HasFailure()) return;
    }
  }

  // The checks behind the first rows wait for the test's word.
  base::testing::ScopedEnv upkeep_wait_{"ORBALEN_DRIVER_UPKEEP_WAIT_MS", "3600000"};
  std::map<std::string, std::string> env_;
};
class KilledCoreLong : public KilledCore {};

TEST_F(KilledCore, TheFirstListingAndReadsAfterTheRestartAgreeWithTheItemFiles) { kill_again_and_again(3); }
TEST_F(KilledCoreLong, TheFirstListingAndReadsAfterTheRestartAgreeWithTheItemFiles) { kill_again_and_again(40); }

}  // namespace killed_core_end_to_end_test
