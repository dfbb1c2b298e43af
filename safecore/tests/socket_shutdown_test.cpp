// The end of a program that serves the local socket: after the core's end
// (lifecycle::shut_down_core) no connection's thread runs on, however many
// clients connected and left their connections open.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/socket_test_client.hpp"

namespace safecore::test {
namespace socket_shutdown_test {

namespace native = safecore::native_socket;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SocketAtTheEnd, TheCoresEndJoinsTheThreadOfEveryConnectionLeftOpen) {
  TempDir dir;
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "run").c_str()};
  ScopedEnv data{"ORBALEN_DATA_DIR", (dir / "data").c_str()};
  auto state = std::make_shared<native::NativeSocketState>();
  auto server = native::start_server(state);
  ASSERT_TRUE(server) << server.error().message;
  const std::string token = read_text(server->endpoint().token);
  // Churn, then a few connections that showed the token and stay open: their
  // threads wait for the next request with no time limit.
  for (int i = 0; i < 16; ++i) {
    SocketClient passing(server->endpoint().socket);
    ASSERT_TRUE(passing.request(with_token(token, R"({"id":"cli","type":"get_status"})")));
  }
  std::vector<std::unique_ptr<SocketClient>> open;
  for (int i = 0; i < 4; ++i) {
    open.push_back(std::make_unique<SocketClient>(server->endpoint().socket));
    ASSERT_TRUE(open.back()->request(with_token(token, R"({"id":"cli","type":"get_status"})")));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (state->client_count() != open.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(state->client_count(), open.size());

  native::stop_server(*server);  // as a program ends: its server first, then the core
  lifecycle::shut_down_core();
  EXPECT_EQ(state->client_count(), 0u) << "a connection's thread still runs";
}

}  // namespace socket_shutdown_test
}  // namespace safecore::test
