// orbalen-native-host as the browser runs it, against the scripted fake
// core: the byte-level behaviour of both directions and of the fallback.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "platform/frame_io.hpp"
#include "platform/tests/fake_core.hpp"
#include "platform/tests/framed_process.hpp"

namespace host_program_test {

using platform::testing::Answer;
using platform::testing::FakeCore;
using platform::testing::FramedProcess;

// The relay test's expected JSON spells this value out, so a change here must be made there too.
constexpr const char* token = "7f3a9c0b";

// Answers each request with its "id" echoed.
Answer echo(std::string_view request) {
  // With exceptions turned off, text that is not JSON gives a discarded value instead of throwing.
  // It is no object, so "not json" and an empty request are both reported as "other".
  auto parsed = nlohmann::json::parse(request, nullptr, false);
  nlohmann::json reply = {{"ok", true}, {"seen", parsed.is_object() ? "object" : "other"}};
  // A request without an "id", or one that is no object, is answered with null.
  reply["id"] = parsed.is_object() && parsed.contains("id") ? parsed["id"] : nlohmann::json();
  // nlohmann::json keeps object keys sorted, so the text is "id", "ok", "seen" in that order,
  // whatever the order above. The tests compare replies as exact text and rely on it.
  return Answer{reply.dump()};
}

// A JSON string literal of exactly `size` bytes: not an object, so it
// passes unchanged.
std::string literal_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Gives each test its own runtime folder, where host and core meet. Tests that start no core
// exercise the host's own answers. Those that queue an Answer get it back in place of the echo.
class HostProgram : public ::testing::Test {
 protected:
  std::unique_ptr<FakeCore> start_core() {
    auto core = std::make_unique<FakeCore>(token);
    core->keep_connections(true);
    core->set_script(echo);
    return core;
  }
  std::unique_ptr<FramedProcess> start_host() { return std::make_unique<FramedProcess>(ORBALEN_NATIVE_HOST_PATH); }
  // Nothing here creates this folder. It exists once a core has started; a test that binds a
  // socket of its own must make it first.
  std::filesystem::path folder() const { return dir_.path() / "orbalen"; }

  base::testing::TempDir dir_{"orbalen-nh"};
  // Must stay declared after dir_, whose path it reads while the members are being initialised.
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", nullptr};
};

TEST_F(HostProgram, RelaysBrowserMessagesWithTheTokenAndWithoutCallerKeys) {
  auto core = start_core();
  auto host = start_host();
  const char* message = R"({"id":"m1","type":"get_candidates","host":"example.com","_peer":"p","client":"c",)"
                        R"("term":"t","project":"x"})";
  ASSERT_TRUE(host->send(message));
  ASSERT_EQ(host->receive(), R"({"id":"m1","ok":true,"seen":"object"})");
  ASSERT_EQ(core->requests().size(), 1u);
  // Compared as parsed JSON, so key order is free, while a key left in by mistake still fails:
  // "_peer", "client", "term" and "project" must be gone.
  EXPECT_EQ(nlohmann::json::parse(core->requests()[0]),
            nlohmann::json::parse(R"({"id":"m1","type":"get_candidates","host":"example.com","token":"7f3a9c0b"})"));
  // One connection serves the whole session.
  ASSERT_TRUE(host->send(R"({"id":"m2","type":"popup_lock"})"));
  EXPECT_EQ(host->receive(), R"({"id":"m2","ok":true,"seen":"object"})");
  EXPECT_EQ(host->finish(), 0);
  // An exact match: a session that ends while connected logs no "stdin closed" line, unlike one
  // that ends in the fallback.
  EXPECT_EQ(host->errors(), "[orbalen-native-host] parent verify: not macOS\n");
}

TEST_F(HostProgram, DesktopFramesPassByteForByteWithPushedEvents) {
  auto core = start_core();
  // The odd spacing and the line break would be lost if the host parsed the answer and wrote it
  // anew.
  Answer answer{"{ \"id\" : \"e\",\n \"ok\":true }"};
  answer.pushed = {platform::testing::event_frame("vault_locked"), R"({"type":"event","event":"pending_fill"})"};
  core->queue(answer);
  auto host = start_host();
  ASSERT_TRUE(host->send(R"({"id":"e","type":"get_pending_fill"})"));
  EXPECT_EQ(host->receive(), platform::testing::event_frame("vault_locked"));
  EXPECT_EQ(host->receive(), R"({"type":"event","event":"pending_fill"})");
  EXPECT_EQ(host->receive(), "{ \"id\" : \"e\",\n \"ok\":true }");
}

TEST_F(HostProgram, NonObjectFramesPassUnchanged) {
  auto core = start_core();
  auto host = start_host();
  for (std::string message : {std::string("not json"), std::string("[1]"), std::string()}) {
    ASSERT_TRUE(host->send(message));
    EXPECT_EQ(host->receive(), R"({"id":null,"ok":true,"seen":"other"})") << message;
  }
  // The core sees the very bytes sent, the empty frame included, with no token added.
  EXPECT_EQ(core->requests(), (std::vector<std::string>{"not json", "[1]", ""}));
}

TEST_F(HostProgram, RefusesOtherRequestTypesItself) {
  auto core = start_core();
  auto host = start_host();
  // The second type is a number: only wire names count as browser requests.
  for (const char* message : {R"({"id":"r","type":"cli_get","query":"bank"})", R"({"id":"r","type":16})"}) {
    ASSERT_TRUE(host->send(message));
    EXPECT_EQ(host->receive(), R"({"id":"r","ok":false,"error":"permission_denied"})") << message;
  }
  ASSERT_TRUE(host->send(R"({"id":"s","type":"get_status"})"));
  EXPECT_EQ(host->receive(), R"({"id":"s","ok":true,"seen":"object"})");
  // Neither refused request reached the core, and the session went on after them.
  EXPECT_EQ(core->request_types(), (std::vector<std::string>{"get_status"}));
}

TEST_F(HostProgram, FrameSizeLimitFromTheBrowser) {
  auto core = start_core();
  auto host = start_host();
  ASSERT_TRUE(host->send(literal_of_size(platform::frame_io::max_frame_bytes)));
  EXPECT_TRUE(host->receive().has_value());
  ASSERT_EQ(core->requests().size(), 1u);
  EXPECT_EQ(core->requests()[0].size(), platform::frame_io::max_frame_bytes);
  (void)host->send(literal_of_size(platform::frame_io::max_frame_bytes + 1));
  // The host ends without being told to, and the core's count stays at the one frame that fitted.
  EXPECT_EQ(host->wait_for_exit(), 0);
  EXPECT_EQ(core->requests().size(), 1u);
}

TEST_F(HostProgram, FrameSizeLimitFromTheDesktop) {
  auto core = start_core();
  Answer largest{literal_of_size(platform::frame_io::max_frame_bytes)};
  core->queue(largest);
  Answer too_large;
  too_large.pushed = {literal_of_size(platform::frame_io::max_frame_bytes + 1)};
  too_large.end = Answer::End::hang;  // the host must end by itself
  core->queue(too_large);
  auto host = start_host();
  ASSERT_TRUE(host->send(R"({"id":"1","type":"get_status"})"));
  EXPECT_EQ(host->receive(), literal_of_size(platform::frame_io::max_frame_bytes));
  ASSERT_TRUE(host->send(R"({"id":"2","type":"get_status"})"));
  // No frame at all: the oversized event is not passed on, not even cut short.
  EXPECT_EQ(host->receive(), std::nullopt);
  EXPECT_EQ(host->wait_for_exit(), 0);
}

TEST_F(HostProgram, EndsWithStatusZeroWhenTheDesktopCloses) {
  auto core = start_core();
  core->queue(Answer{"", Answer::End::close});
  auto host = start_host();
  ASSERT_TRUE(host->send(R"({"id":"1","type":"get_status"})"));
  // Losing the desktop in mid-request ends the host; it does not turn to answering
  // "vault_unavailable" itself.
  EXPECT_EQ(host->receive(), std::nullopt);
  EXPECT_EQ(host->wait_for_exit(), 0);
}

TEST_F(HostProgram, AnswersItselfWhileTheDesktopIsNotRunning) {
  auto host = start_host();
  struct Case {
    std::string message;
    const char* reply;
  };
  // The fallback returns an id only when it is a string, so 7 becomes null, although a connected
  // host passes on whatever the core echoes.
  const Case cases[] = {
      {R"({"id":"7","type":"get_status"})", R"({"id":"7","ok":false,"error":"vault_unavailable"})"},
      {R"({"id":7,"type":"get_status"})", R"({"id":null,"ok":false,"error":"vault_unavailable"})"},
      {"no json", R"({"id":null,"ok":false,"error":"vault_unavailable"})"},
      {"", R"({"id":null,"ok":false,"error":"vault_unavailable"})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(host->send(c.message));
    EXPECT_EQ(host->receive(), c.reply) << c.message;
  }
  EXPECT_EQ(host->finish(), 0);
  EXPECT_EQ(host->errors(),
            "[orbalen-native-host] parent verify: not macOS\n[orbalen-native-host] stdin closed: end of input\n");
}

TEST_F(HostProgram, UpgradesOnceWhenTheDesktopStartsBetweenMessages) {
  auto host = start_host();
  ASSERT_TRUE(host->send(R"({"id":"1","type":"get_status"})"));
  EXPECT_EQ(host->receive(), R"({"id":"1","ok":false,"error":"vault_unavailable"})");
  auto core = start_core();
  ASSERT_TRUE(host->send(R"({"id":"2","type":"get_status"})"));
  EXPECT_EQ(host->receive(), R"({"id":"2","ok":true,"seen":"object"})");
  ASSERT_TRUE(host->send(R"({"id":"3","type":"get_status"})"));
  EXPECT_EQ(host->receive(), R"({"id":"3","ok":true,"seen":"object"})");
  EXPECT_EQ(host->finish(), 0);
  EXPECT_EQ(count_of(host->errors(), "app socket back \u2014 upgrading to pump\n"), 1u);
  // Two, not three: the message answered before the core started is not sent again.
  EXPECT_EQ(core->requests().size(), 2u);
}

TEST_F(HostProgram, RefusedSocketIsUnavailable) {
  ASSERT_TRUE(std::filesystem::create_directory(folder()));
  // A folder made under the common umask 022 has mode 755, which others may enter. The host would
  // then answer "permission_denied" and never get as far as the socket.
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
  // A socket file that nobody listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder() / ("orbalen-" + std::to_string(::geteuid()) + "-default")).string();
  // copy() adds no terminator. The structure starts zeroed and the last byte is left alone, so the
  // path stays terminated.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  auto host = start_host();
  ASSERT_TRUE(host->send(R"({"id":"1","type":"get_status"})"));
  EXPECT_EQ(host->receive(), R"({"id":"1","ok":false,"error":"vault_unavailable"})");
  ::close(fd);
}

TEST_F(HostProgram, FolderOpenToOthersIsRefused) {
  auto core = start_core();
  // Comes after start_core(), which makes the folder. The mode becomes 0701: one execute bit for
  // others is enough for a refusal, though a core is listening.
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  auto host = start_host();
  ASSERT_TRUE(host->send(R"({"id":"1","type":"get_status"})"));
  EXPECT_EQ(host->receive(), R"({"id":"1","ok":false,"error":"permission_denied"})");
  EXPECT_TRUE(core->requests().empty());
}

// The socket's owner is whoever listened on it: a child binds where our
// desktop program would, becomes another user and listens, as a server of
// another account would. Only root can become another user.
TEST_F(HostProgram, ServerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  ASSERT_TRUE(std::filesystem::create_directory(folder()));
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Built before the fork, so it carries this process's user id, as in "orbalen-0-default", and
  // not the child's.
  const std::string path = (folder() / ("orbalen-" + std::to_string(::geteuid()) + "-default")).string();
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The child writes to this pipe once it listens. A host started sooner could find the connection
  // refused and answer "vault_unavailable" instead.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t server = ::fork();
  if (server == 0) {
    constexpr uid_t nobody = 65534;
    // The group goes first: after giving up user 0 the process may no longer change it. _exit
    // keeps the child from running the test program's own cleanup.
    if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0) ::_exit(2);
    if (::listen(fd, 4) != 0) ::_exit(3);
    (void)!::write(ready[1], "r", 1);
    for (;;) {
      const int client = ::accept(fd, nullptr, nullptr);
      if (client >= 0) ::close(client);
    }
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its writing end, so a child that failed early makes this read return 0
  // instead of blocking.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  auto host = start_host();
  ASSERT_TRUE(host->send(R"({"id":"1","type":"get_status"})"));
  EXPECT_EQ(host->receive(), R"({"id":"1","ok":false,"error":"permission_denied"})");
  EXPECT_EQ(host->finish(), 0);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  ::close(fd);
}

TEST_F(HostProgram, OversizedMessageEndsTheFallback) {
  auto host = start_host();
  // The length is little-endian: 01 00 10 00 is 0x00100001, or 1048577. No body follows, so the
  // length alone ends the host. The count of 4 is needed because the bytes include zeros.
  ASSERT_TRUE(host->send_raw(platform::testing::frame_of("").replace(0, 4, "\x01\x00\x10\x00", 4)));
  EXPECT_EQ(host->wait_for_exit(), 0);
  EXPECT_NE(host->errors().find("[orbalen-native-host] stdin closed: message too large: 1048577 bytes\n"),
            std::string::npos);
}

TEST_F(HostProgram, InputEndingInsideABodyEndsTheFallback) {
  auto host = start_host();
  // The header promises 16 bytes but only 5 follow, making 9 with the header. finish() then ends
  // the input 11 bytes short, which is logged differently from an end between messages.
  ASSERT_TRUE(host->send_raw(std::string("\x10\x00\x00\x00{\"id\"", 9)));
  EXPECT_EQ(host->finish(), 0);
  EXPECT_NE(host->errors().find("stdin closed: end of input inside a message\n"), std::string::npos);
}

}  // namespace host_program_test
