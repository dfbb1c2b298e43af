// The stand-in desktop program that the client tests run against.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/ipc_endpoint.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/socket_test_client.hpp"

namespace core_driver_test {

namespace fs = std::filesystem;

using Driver = safecore::test::DriverProcess;

bool unlocked_in(const std::optional<std::string>& reply) {
  return reply && nlohmann::json::parse(*reply)["data"]["unlocked"] == true;
}

class CoreDriver : public ::testing::Test {
 protected:
  safecore::test::TempDir dir_;
  safecore::test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  safecore::test::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
};

TEST_F(CoreDriver, ServesTheRealCoreAndLocksOnCommand) {
  Driver driver;
  driver.send_line("correct horse battery staple");
  const std::string ready = driver.read_line();
  ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  const fs::path socket = ready.substr(6);
  EXPECT_EQ(socket, platform::ipc_endpoint::current_endpoint().value().socket) << "the clients' endpoint";
  const fs::path token_file = platform::ipc_endpoint::token_path().value();
  const std::string token = safecore::test::read_text(token_file);
  const std::string status = safecore::test::with_token(token, R"({"id":"cli","type":"get_status"})");

  safecore::test::SocketClient client(socket);
  EXPECT_TRUE(unlocked_in(client.request(status))) << "a new vault is created unlocked";
  driver.send_line("lock");
  EXPECT_EQ(driver.read_line(), "locked");
  EXPECT_EQ(client.read_frame(), R"({"event":"vault_locked","id":null,"ok":true,"type":"event"})");
  EXPECT_FALSE(unlocked_in(client.request(status)));
  driver.send_line("unlock");
  EXPECT_EQ(driver.read_line(), "unlocked");
  EXPECT_TRUE(unlocked_in(client.request(status)));

  EXPECT_EQ(driver.finish(), 0);
  EXPECT_FALSE(fs::exists(token_file));
}

// The real core's own inbox: a write an AI client asks for while locked is
// queued, and the unlock has it carried out (on the inbox's own thread).
TEST_F(CoreDriver, AnAiWriteWhileLockedIsCarriedOutAfterTheUnlock) {
  Driver driver;
  driver.send_line("correct horse battery staple");
  const std::string ready = driver.read_line();
  ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  const std::string token = safecore::test::read_text(platform::ipc_endpoint::token_path().value());
  safecore::test::SocketClient client(fs::path(ready.substr(6)));
  const std::string listing = safecore::test::with_token(token, R"({"id":"cli","type":"cli_list"})");
  const auto listed = [&] {
    return client.request(listing).value_or("").find("Queued while locked") != std::string::npos;
  };

  EXPECT_FALSE(listed());
  driver.send_line("lock");
  ASSERT_EQ(driver.read_line(), "locked");
  // Replies skip the events pushed meanwhile.
  const auto queued = client.request(safecore::test::with_token(
      token, R"({"id":"mcp","client":"agent","type":"cli_create","title":"Queued while locked","username":"u"})"));
  ASSERT_TRUE(queued);
  EXPECT_TRUE(nlohmann::json::parse(*queued)["error"].get<std::string>().starts_with("queued:")) << *queued;
  driver.send_line("unlock");
  ASSERT_EQ(driver.read_line(), "unlocked");
  bool carried_out = false;
  for (int tries = 0; tries < 200 && !carried_out; ++tries) {
    carried_out = listed();
    if (!carried_out) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(carried_out);
  EXPECT_EQ(driver.finish(), 0);
}

TEST_F(CoreDriver, UnlocksAnExistingVaultAndRefusesAWrongPassword) {
  {
    Driver first;
    first.send_line("correct horse battery staple");
    ASSERT_TRUE(first.read_line().starts_with("ready "));
  }
  Driver again;
  again.send_line("correct horse battery staple");
  EXPECT_TRUE(again.read_line().starts_with("ready "));
  EXPECT_EQ(again.finish(), 0);

  Driver wrong;
  wrong.send_line("not the password");
  EXPECT_EQ(wrong.read_line(), "open-error InvalidCredentials");
  EXPECT_EQ(wrong.read_line(), "");
  EXPECT_EQ(wrong.finish(), 1);
}

// A program that ends while the unlock's index warming still decrypts on
// its own thread stops and joins it first: exit() never tears down the
// crypto libraries under it, so every one of these exits is clean.
TEST_F(CoreDriver, EndingWhileTheIndexWarmsExitsCleanly) {
  {
    Driver seeding;
    seeding.send_line("correct horse battery staple");
    ASSERT_TRUE(seeding.read_line().starts_with("ready "));
    seeding.send_line("seed many 3000");
    ASSERT_EQ(seeding.read_line(), "seeded many");
    seeding.send_line("stop");
    ASSERT_EQ(seeding.finish(), 0);
  }
  for (int run = 0; run < 6; ++run) {
    Driver driver;
    driver.send_line("correct horse battery staple");
    ASSERT_TRUE(driver.read_line().starts_with("ready ")) << "run " << run;
    // The unlock has just started the warming of 3000 items.
    driver.send_line("stop");
    EXPECT_EQ(driver.finish(), 0) << "run " << run;
  }
}

}  // namespace core_driver_test
