// Against the real core and its socket server, through the test driver.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/ipc/transport.hpp"
#include "cli/ipc/wait.hpp"
#include "platform/ipc_endpoint.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/reply_records.hpp"
#include "safecore/tests/driver/driver_process.hpp"

namespace end_to_end_test {

namespace ipc = cli::ipc;

using Driver = safecore::test::DriverProcess;

class EndToEnd : public ::testing::Test {
 protected:
  base::testing::TempDir dir_{"orbalen-e2e"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  ipc::ClientContext context_{ipc::Lang::en};
};

TEST_F(EndToEnd, StatusFollowsTheLockState) {
  Driver driver;
  driver.send_line("correct horse battery staple");
  const std::string ready = driver.read_line();
  ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  EXPECT_EQ(ready.substr(6), ipc::endpoint_label()) << "the client finds the server's socket";

  auto status = ipc::send_request<ipc::StatusReply>(context_, ipc::endpoint_label(), ipc::GetStatus{}, "cli");
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->running && status->unlocked);
  EXPECT_EQ(status->protocol_version, 1u);
  EXPECT_FALSE(status->as_ai);
  auto as_agent = ipc::send_request<ipc::StatusReply>(context_, ipc::endpoint_label(), ipc::GetStatus{}, "mcp");
  ASSERT_TRUE(as_agent) << as_agent.error();
  EXPECT_TRUE(as_agent->as_ai);

  driver.send_line("lock");
  EXPECT_EQ(driver.read_line(), "locked");
  status = ipc::send_request<ipc::StatusReply>(context_, ipc::endpoint_label(), ipc::GetStatus{}, "cli");
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status->unlocked);
}

TEST_F(EndToEnd, ListingCarriesTheTokenTheCoreWrote) {
  Driver driver;
  driver.send_line("correct horse battery staple");
  ASSERT_TRUE(driver.read_line().starts_with("ready "));
  const ipc::CliRequest list = ipc::CliList{};
  auto listed = ipc::send_request<ipc::CliListReply>(context_, ipc::endpoint_label(), list, "cli");
  // Past the token check; the listing itself is the core's to serve.
  if (!listed) {
    EXPECT_FALSE(listed.error().starts_with("auth_required")) << listed.error();
    EXPECT_EQ(listed.error(), safecore::native_socket::not_available_error);
  }
  std::ofstream(platform::ipc_endpoint::token_path().value(), std::ios::trunc) << "\n";
  listed = ipc::send_request<ipc::CliListReply>(context_, ipc::endpoint_label(), list, "cli");
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().starts_with("auth_required: ")) << listed.error();
}

TEST(ServerWriter, StatusReadsBackAsTheClientsRecord) {
  safecore::native_socket::StatusReply written;
  written.unlocked = true;
  written.as_ai = true;
  const auto text = safecore::native_socket::write_reply(std::string("mcp"), written);
  auto read = ipc::decode_reply<ipc::StatusReply>(text.view());
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->id, "mcp");
  ASSERT_TRUE(read->data);
  EXPECT_TRUE(read->data->running && read->data->unlocked && read->data->as_ai);
  EXPECT_EQ(read->data->protocol_version, 1u);
}

}  // namespace end_to_end_test
