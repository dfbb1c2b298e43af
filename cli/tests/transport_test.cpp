/*
 * Runs the client side of the IPC against a fake core on a real socket, from the choice of
 * endpoint to the decoded reply. Most tests queue an answer or set a script on the core, send a
 * status request through the fixture's context, then look at the reply, the error text or the
 * requests the core recorded. The endpoint is worked out anew for each call, so a change to the
 * environment or the runtime folder takes effect at the next one. Answers must be in place before
 * the call that needs them, and refusals also check that nothing reached the core.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/ipc/identity.hpp"
#include "cli/tests/client_fixture.hpp"
#include "platform/ipc_endpoint.hpp"
#include "platform/tests/fake_core.hpp"

namespace transport_test {

namespace ipc = cli::ipc;

constexpr std::string_view status_data = R"({"running":true,"unlocked":true,"protocol_version":1})";

class Transport : public cli::testing::ClientFixture {
 protected:
  std::expected<ipc::StatusReply, std::string> status(std::string_view source = ipc::source_cli) {
    return ipc::send_request<ipc::StatusReply>(context_, ipc::endpoint_label(), ipc::GetStatus{}, source);
  }
  // For calls that must fail. A success is recorded as a test failure and gives an empty string,
  // so the caller's check of the text fails too instead of reading an error that isn't there.
  std::string status_error() {
    auto reply = status();
    EXPECT_FALSE(reply);
    return reply ? std::string() : reply.error();
  }
};

TEST_F(Transport, EndpointNamesFollowTheDataFolderAsTheServersDo) {
  const std::string uid = platform::ipc_endpoint::current_user_id();
  // An unset variable and an empty one both mean the default data folder.
  for (const char* data_dir : {static_cast<const char*>(nullptr), ""}) {
    base::testing::ScopedEnv data("ORBALEN_DATA_DIR", data_dir);
    EXPECT_EQ(ipc::endpoint_label(), (dir_ / "orbalen" / ("orbalen-" + uid + "-default")).string());
    EXPECT_EQ(platform::ipc_endpoint::token_path().value(), dir_ / "orbalen" / "cli.token");
  }
  base::testing::ScopedEnv data("ORBALEN_DATA_DIR", "abc");
  // Another data folder gets a suffix of its own, shared by the socket and the token file, so that
  // a client with that folder finds the matching pair. In the default case the socket ends in
  // "-default" while the token file has no suffix.
  EXPECT_EQ(ipc::endpoint_label(), (dir_ / "orbalen" / ("orbalen-" + uid + "-e25ef552")).string());
  EXPECT_EQ(platform::ipc_endpoint::token_path().value(), dir_ / "orbalen" / "cli-e25ef552.token");
  platform::testing::FakeCore core;  // the server side resolves the same names
  EXPECT_EQ(core.endpoint().socket.string(), ipc::endpoint_label());
}

TEST_F(Transport, SendsTheEnvelopeAndReadsTheRecord) {
  // The spaces and the newline around the token are trimmed before it is sent, as the exact text
  // below shows.
  platform::testing::FakeCore core("  7f3a9c0b\n");
  core.queue(platform::testing::reply_data(status_data));
  auto reply = status();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->unlocked);
  ASSERT_EQ(core.requests().size(), 1u);
  // The request is compared as text, so the order of the members is fixed here as well. The
  // terminal label is pasted in unescaped, which holds as long as it contains nothing that JSON
  // has to escape.
  EXPECT_EQ(core.requests()[0], R"({"id":"cli","token":"7f3a9c0b","term":")" + ipc::terminal_label() +
                                    R"(","lang":"en","type":"get_status"})");
}

TEST_F(Transport, AnAgentSendsItsNameAndFolderInstead) {
  platform::testing::FakeCore core;
  core.queue(platform::testing::reply_data(status_data));
  // The first name given stays; a later one does not replace it.
  context_.set_caller_name("Cursor");
  context_.set_caller_name("ignored");
  ASSERT_TRUE(status(ipc::source_mcp));
  const auto sent = nlohmann::json::parse(core.requests().at(0));
  EXPECT_EQ(sent["id"], "mcp");
  EXPECT_EQ(sent["client"], "Cursor");
  // The project is the name of this process's own working folder, so the expected value is
  // computed, not written down.
  EXPECT_EQ(sent["project"], ipc::working_folder_name().value());
  EXPECT_FALSE(sent.contains("term"));
}

TEST_F(Transport, AnEmptyTokenFileSendsNoToken) {
  platform::testing::FakeCore core(" \n\t");
  core.queue(platform::testing::reply_data(status_data));
  ASSERT_TRUE(status());
  // A token file with nothing but white space leaves the member out altogether, rather than
  // sending an empty string.
  EXPECT_FALSE(nlohmann::json::parse(core.requests().at(0)).contains("token"));
}

TEST_F(Transport, AnUnsafeFolderIsRefusedBeforeAnythingIsSent) {
  platform::testing::FakeCore core;
  // A script, not one queued answer: if a refused call got through after all, it would receive a
  // good reply and status_error would report it.
  core.set_script([](std::string_view) { return platform::testing::reply_data(status_data); });
  const auto folder = core.endpoint().folder;
  // Each mode opens the folder to someone else by at least one bit. 0701 and 0710 grant a bare
  // search permission, to others and to the group, and even that is enough for a refusal.
  for (const mode_t mode : {0755, 0750, 0701, 0710}) {
    // The trace prints the mode in decimal: 0755 appears as 493 and 0701 as 449.
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    const std::string error = status_error();
    EXPECT_TRUE(error.starts_with("Can't connect to Orbalen (")) << error;
    EXPECT_NE(error.find("insecure IPC directory"), std::string::npos) << error;
  }
  // The mode is put right first, so that the link is the one thing left to object to.
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  // The folder as a link to a private folder holding the live socket.
  const auto real = dir_ / "real";
  // Renaming the folder leaves the socket in it alive, and the link makes the old path lead there
  // again. A connection would succeed, so the refusal must come from looking at the link itself,
  // not at the private folder behind it.
  std::filesystem::rename(folder, real);
  std::filesystem::create_directory_symlink(real, folder);
  EXPECT_NE(status_error().find("insecure IPC directory"), std::string::npos);
  // Checked before the folder is restored, because the last call of this test does reach the core.
  EXPECT_TRUE(core.requests().empty());
  // This removes the link, not the folder behind it. It has to go first, since a folder can't be
  // renamed over a link.
  std::filesystem::remove(folder);
  std::filesystem::rename(real, folder);
  EXPECT_TRUE(status());
}

TEST_F(Transport, AFolderOfAnotherOwnerIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  platform::testing::FakeCore core;
  core.set_script([](std::string_view) { return platform::testing::reply_data(status_data); });
  const auto folder = core.endpoint().folder;
  // Root may enter the folder whoever owns it, so the connection would work; the check of the
  // owner is what stops it. Any user id but our own would do here.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_NE(status_error().find("insecure IPC directory"), std::string::npos);
  ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
  EXPECT_TRUE(core.requests().empty());
  EXPECT_TRUE(status());
}

TEST_F(Transport, ConnectFailuresNameTheEndpoint) {
  const std::string error = status_error();  // nobody serves
  EXPECT_TRUE(error.starts_with("Can't connect to Orbalen (" + ipc::endpoint_label() + "): ")) << error;
  // The cause given by the system stands between the two checked ends and may differ between
  // platforms.
  EXPECT_TRUE(error.ends_with(" \u2014 is Orbalen running?")) << error;

  // A socket address has room for a path of about a hundred bytes. The folder name of 100
  // characters uses that up before the rest of the path is added, so the length has to be caught
  // before connecting.
  const std::string deep = (dir_ / std::string(100, 'd')).string();
  std::filesystem::create_directories(deep);
  base::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", deep.c_str());
  EXPECT_NE(status_error().find("IPC socket path too long"), std::string::npos);
}

TEST_F(Transport, AServerOfAnotherUserIsRefused) {
  // The ids are passed in directly, so the rule can be tested without a second user. Equal ids
  // pass, and 0 against 1000 is refused: root gets no exception.
  EXPECT_TRUE(platform::ipc_endpoint::check_server_owner(1000, 1000));
  auto other = platform::ipc_endpoint::check_server_owner(0, 1000);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Orbalen named pipe is served by another user's process; refusing to talk to it");
}

// A reply payload of exactly `size` bytes, padded in an unknown member.
std::string reply_of_size(std::size_t size) {
  const std::string head = R"({"ok":true,"data":{"running":true,"unlocked":false,"protocol_version":1},"pad":")";
  // The 2 stands for the closing quote and brace, so head, padding and end add up to `size`.
  // `size` must be at least head.size() + 2, or the unsigned subtraction wraps round to a huge
  // length.
  return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

TEST_F(Transport, ReplyLengthLimit) {
  platform::testing::FakeCore core;
  // The limit is inclusive: a reply of exactly max_reply_bytes, 4194304, is read, and one byte
  // more is refused with its size in the message.
  core.queue(platform::testing::Answer{reply_of_size(ipc::max_reply_bytes)});
  EXPECT_TRUE(status());
  core.queue(platform::testing::Answer{reply_of_size(ipc::max_reply_bytes + 1)});
  EXPECT_EQ(status_error(), "Orbalen's reply is too large: 4194305 bytes");
}

TEST_F(Transport, FramesAndEnvelopes) {
  platform::testing::FakeCore core;
  struct Case {
    platform::testing::Answer answer;
    std::optional<std::string> error;  // none: the record arrives
  };
  platform::testing::Answer with_events = platform::testing::reply_data(status_data);
  with_events.pushed = {platform::testing::event_frame("vault_locked"), platform::testing::event_frame("pending_fill"),
                        R"({"ok":true,"t\u0079pe":"event"})"};
  // An id that differs from the request's is accepted, and so is a "type" other than "event". With
  // ok true, data decides: null or absent gives the empty reply error even beside an "error"
  // member. An empty frame is a parsing failure, whereas a connection closed before or inside a
  // frame is a reading failure with its own text for each.
  const Case cases[] = {
      {with_events, std::nullopt},
      {platform::testing::Answer{
           R"({"id":"other","ok":true,"data":{"running":true,"unlocked":true,"protocol_version":1}})"},
       std::nullopt},
      {platform::testing::Answer{""},
       "Couldn't understand Orbalen's reply: EOF while parsing a value at line 1 column 1"},
      {platform::testing::Answer{R"({"id":"cli","ok":true,"data":null})"}, "Orbalen sent an empty reply"},
      {platform::testing::Answer{R"({"ok":true,"error":"vault_locked"})"}, "Orbalen sent an empty reply"},
      {platform::testing::Answer{R"({"ok":false})"}, "Unknown error"},
      {platform::testing::reply_error("vault_locked"), "vault_locked"},
      {platform::testing::Answer{
           R"({"ok":true,"type":"reply","data":{"running":true,"unlocked":true,"protocol_version":1}})"},
       std::nullopt},
      {platform::testing::Answer{"", platform::testing::Answer::End::close},
       "Couldn't read Orbalen's reply: the connection closed before the reply"},
      {platform::testing::Answer{std::string(status_data), platform::testing::Answer::End::close_in_body},
       "Couldn't read Orbalen's reply: the connection closed inside the reply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.reply);
    core.queue(c.answer);
    auto reply = status();
    ASSERT_EQ(reply.has_value(), !c.error.has_value()) << (reply ? "" : reply.error());
    if (c.error) {
      EXPECT_EQ(reply.error(), *c.error);
    }
  }
}

TEST_F(Transport, AHungServerEndsInAReadFailure) {
  platform::testing::FakeCore core;
  core.queue(platform::testing::Answer{"", platform::testing::Answer::End::hang});
  // The core holds the connection open without answering, so the timeout is the way out; it is cut
  // to 100 ms to keep the test short. The status request has a timeout of its own.
  context_.read_timeouts().status = std::chrono::milliseconds(100);
  EXPECT_EQ(status_error(), "Couldn't read Orbalen's reply: timed out waiting for the reply");
}

// A request larger than the socket's buffers is still being written when the
// core ends the connection unread, so the write itself fails (a broken pipe
// or a reset): what the core wrote before closing is the answer, and
// without one the user is told the request was not taken, never "Broken pipe".
TEST_F(Transport, ACoreThatClosesWithoutReadingGivesItsReplyOrSaysSo) {
  platform::testing::FakeCore core;
  ipc::CliCreate create;
  create.title = "t";
  create.notes = base::SecretString(std::string(900'000, 'n'));
  const ipc::CliRequest request = create;
  // exchange hands back the reply's text undecoded, so a reply with ok false is still a success at
  // this level and must come back byte for byte.
  const std::string refusal = R"({"id":"cli","ok":false,"error":"message too large"})";
  struct Case {
    const char* what;
    ipc::Lang lang;
    std::string written_first;
    std::expected<std::string, std::string> expected;
  };
  // An event written before the close is not an answer, so that case ends like the silent one.
  const Case cases[] = {
      {"silent", ipc::Lang::en, "",
       std::unexpected(std::string("Orbalen closed the connection before it took the request; try again"))},
      {"silent, in Chinese", ipc::Lang::zh, "", std::unexpected(std::string("Orbalen 没收下请求就断开了连接,请重试"))},
      {"an event only", ipc::Lang::en, platform::testing::event_frame("vault_locked"),
       std::unexpected(std::string("Orbalen closed the connection before it took the request; try again"))},
      {"a reply first", ipc::Lang::en, refusal, refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Has to be set before the exchange, since it governs how the core treats the next connection.
    core.close_next_unread(c.written_first);
    const ipc::ClientContext context{c.lang, clock_};
    auto reply = ipc::exchange(context, ipc::endpoint_label(), request, ipc::source_cli);
    ASSERT_EQ(reply.has_value(), c.expected.has_value()) << (reply ? std::string(reply->view()) : reply.error());
    if (reply)
      EXPECT_EQ(reply->view(), *c.expected);
    else
      EXPECT_EQ(reply.error(), c.expected.error());
  }
  EXPECT_TRUE(core.requests().empty()) << "the core never read a request";
}

TEST_F(Transport, EventFrames) {
  EXPECT_TRUE(ipc::is_event_frame(R"({"id":null,"ok":true,"type":"event","event":"vault_locked"})"));
  EXPECT_TRUE(ipc::is_event_frame(R"({"type":"\u0065vent"})"));
  EXPECT_FALSE(ipc::is_event_frame(R"({"type":"Event"})"));
  EXPECT_FALSE(ipc::is_event_frame(R"({"type":["event"]})"));
  EXPECT_FALSE(ipc::is_event_frame(R"(["event"])"));
  EXPECT_FALSE(ipc::is_event_frame(R"({"type":"event")"));
  EXPECT_FALSE(ipc::is_event_frame(""));
}

}  // namespace transport_test
