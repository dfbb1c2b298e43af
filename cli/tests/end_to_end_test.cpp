// Against the real core and its socket server, through the test driver.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/json/writer.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/ipc/transport.hpp"
#include "cli/ipc/wait.hpp"
#include "platform/ipc_endpoint.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/reply_records.hpp"
#include "safecore/socket_requests/cli_items.hpp"
#include "safecore/tests/driver/driver_process.hpp"

namespace end_to_end_test {

namespace ipc = cli::ipc;

using Driver = safecore::test::DriverProcess;

// Members are built top to bottom and destroyed bottom to top, so the folder exists before the two
// variables point into it and is removed only after both have their old values back. A test body
// starts its Driver after this setup, and the client in the test process reads the same variables,
// which is how both sides come to the same socket.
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
  // The ready line carries the socket's label after its six-character prefix, so substr(6) below
  // leaves just the label. Waiting for this line also keeps the first request from being sent
  // before the driver has reported itself ready.
  const std::string ready = driver.read_line();
  ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  EXPECT_EQ(ready.substr(6), ipc::endpoint_label()) << "the client finds the server's socket";

  auto status = ipc::send_request<ipc::StatusReply>(context_, ipc::endpoint_label(), ipc::GetStatus{}, "cli");
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->running && status->unlocked);
  EXPECT_EQ(status->protocol_version, 1u);
  EXPECT_FALSE(status->as_ai);
  // The same request on the same unlocked core, with only the caller name changed from "cli" to
  // "mcp", so a different as_ai can come only from that name.
  auto as_agent = ipc::send_request<ipc::StatusReply>(context_, ipc::endpoint_label(), ipc::GetStatus{}, "mcp");
  ASSERT_TRUE(as_agent) << as_agent.error();
  EXPECT_TRUE(as_agent->as_ai);

  // The answer "locked" is read before the next request goes out; without that wait the status
  // could still be asked of an unlocked core.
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
  ASSERT_TRUE(listed) << listed.error();
  // The temporary stream closes at the end of this statement, so the token file holds just a
  // newline before the next request starts. That request is the one that succeeded a moment ago,
  // which leaves the changed token as the reason for the refusal.
  std::ofstream(platform::ipc_endpoint::token_path().value(), std::ios::trunc) << "\n";
  listed = ipc::send_request<ipc::CliListReply>(context_, ipc::endpoint_label(), list, "cli");
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().starts_with("auth_required: ")) << listed.error();
}

// Needs no driver: the core's writer and the client's reader meet in this process. The test sets
// neither running nor protocol_version, yet expects true and 1 after reading, so changing what the
// writer sends for them shows up here.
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

// The one item record, written by the core and read by the client, in full
// and with every optional member absent.
TEST(ServerWriter, ItemDetailReadsBackAsItWasWritten) {
  // The quotes in the password and the line break in the notes have to be escaped in JSON, so the
  // round trip covers escaping as well as plain values.
  ipc::CliItemDetail full;
  full.id = "0190b5c4-7a2e-7c3d-9f00-1234567890ab";
  full.title = "GitHub";
  full.kind = "login";
  full.username = "octocat";
  full.password = "pw \"quoted\"";
  full.urls = {"https://github.com", "https://gist.github.com"};
  full.totp_seed = "JBSWY3DPEHPK3PXP";
  full.notes = "line\nnext";
  full.selected_field = "password";
  full.selected_field_value = "pw";
  full.body = base::json::Value(base::json::Object{});
  full.tags = {"work"};
  full.ai_readable = true;
  full.custom_fields = {{"PIN", "hidden", "1234", true}};
  ipc::CliItemDetail bare;
  bare.id = "i";
  bare.title = "Note";
  bare.kind = "secure_note";
  for (const ipc::CliItemDetail* written : {&full, &bare}) {
    base::SecretString text;
    {
      // The inner block ends the writer's life before the text it refers to is read.
      base::json::Writer writer(text, base::json::Layout::compact);
      safecore::socket_requests::write_detail(writer, *written);
    }
    SCOPED_TRACE(std::string(text.view()));
    auto read = ipc::read_record<ipc::CliItemDetail>(text.view());
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ(read->username, written->username);
    EXPECT_EQ(read->urls, written->urls);
    EXPECT_EQ(read->selected_field_value, written->selected_field_value);
    EXPECT_EQ(read->custom_fields.size(), written->custom_fields.size());
    EXPECT_FALSE(read->selected_value_secret) << "never on the wire";
    // Written again as the core writes it, the record is the same.
    base::SecretString again;
    {
      base::json::Writer writer(again, base::json::Layout::compact);
      safecore::socket_requests::write_detail(writer, *read);
    }
    // Comparing the whole text also covers members not compared one by one above, such as notes,
    // tags and totp_seed.
    EXPECT_EQ(again.view(), text.view());
  }
}

}  // namespace end_to_end_test
