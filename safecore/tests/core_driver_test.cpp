// The stand-in desktop program that the client tests run against.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ipc_endpoint.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/socket_test_client.hpp"

extern char** environ;

namespace core_driver_test {

namespace fs = std::filesystem;

// The driver with its standard input and output on pipes.
class Driver {
 public:
  Driver() {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(ORBALEN_CORE_DRIVER_PATH), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, ORBALEN_CORE_DRIVER_PATH, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
  }
  ~Driver() {
    finish();
    if (output_ != nullptr) std::fclose(output_);
  }

  void send_line(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line of its output without the line end; empty at the end.
  std::string read_line() {
    char buffer[4096];
    if (std::fgets(buffer, sizeof buffer, output_) == nullptr) return {};
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Ends its input and waits: the exit status.
  int finish() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0 && ::waitpid(pid_, &status_, 0) == pid_) pid_ = 0;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  std::FILE* output_ = nullptr;
  int status_ = 0;
};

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
  EXPECT_EQ(wrong.read_line(), "");
  EXPECT_EQ(wrong.finish(), 1);
}

}  // namespace core_driver_test
