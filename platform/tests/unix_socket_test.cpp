#include "platform/unix_socket.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "platform/process_identity.hpp"

namespace unix_socket_test {

namespace fs = std::filesystem;
namespace us = platform::unix_socket;

class SocketFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = base::testing::make_temp_dir("unix-socket");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path socket() const { return folder_ / "s"; }
  fs::path lock() const { return folder_ / "s.lock"; }

  fs::path folder_;
};

// A socket file that no process listens on any more, as a crashed server leaves it.
void leave_stale_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(SocketFolder, ListenerIsAPrivateSocketThatReportsItsPeer) {
  auto listener = us::listen_at(socket(), lock());
  ASSERT_TRUE(listener) << listener.error().describe();
  struct stat info {};
  ASSERT_EQ(::lstat(socket().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto client = us::connect_to(socket());
  ASSERT_TRUE(client) << client.error().describe();
  auto accepted = us::accept_from(listener->fd.get());
  ASSERT_TRUE(accepted);
  const auto peer = us::peer_credentials(accepted->get()).value();
  EXPECT_EQ(peer.pid, ::getpid());
  EXPECT_EQ(peer.uid, ::geteuid());
}

TEST_F(SocketFolder, StaleSocketIsTakenOverAndALiveOneIsNot) {
  leave_stale_socket(socket());
  auto first = us::listen_at(socket(), lock());
  ASSERT_TRUE(first) << first.error().describe();

  auto second = us::listen_at(socket(), lock());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().os_error, EADDRINUSE);
  EXPECT_TRUE(us::connect_to(socket())) << "the live server keeps its socket";
}

TEST_F(SocketFolder, SomethingElseAtThePathIsLeftAlone) {
  { std::ofstream(socket()) << "not a socket"; }
  auto listener = us::listen_at(socket(), lock());
  ASSERT_FALSE(listener);
  std::ifstream in(socket());
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "not a socket");
}

TEST_F(SocketFolder, OnlyOurOwnSocketFileIsRemoved) {
  auto first = us::listen_at(socket(), lock()).value();
  us::remove_socket_file(socket(), lock(), first.socket_file);
  EXPECT_FALSE(fs::exists(socket()));

  auto successor = us::listen_at(socket(), lock()).value();
  us::remove_socket_file(socket(), lock(), first.socket_file);
  EXPECT_TRUE(fs::exists(socket())) << "a successor's socket stays";
  EXPECT_TRUE(us::connect_to(socket()));
}

TEST(UnixSocket, WritesWholePartsAndReadsToTheEnd) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  us::UniqueFd writer(pair[0]), reader(pair[1]);
  // Far more than a socket buffer, so the kernel takes each write in pieces.
  const std::vector<std::uint8_t> head{1, 2, 3, 4}, body(3 << 20, 0x5a), tail{9};
  std::vector<std::uint8_t> received(head.size() + body.size() + tail.size());
  std::thread reading([&] { EXPECT_EQ(us::read_exact(reader.get(), received).value(), us::ReadEnd::complete); });
  const std::span<const std::uint8_t> parts[] = {head, body, tail};
  ASSERT_TRUE(us::write_all(writer.get(), parts));
  reading.join();
  std::vector<std::uint8_t> expected = head;
  expected.insert(expected.end(), body.begin(), body.end());
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(received, expected);

  writer.reset();
  std::uint8_t more[8];
  EXPECT_EQ(us::read_exact(reader.get(), more).value(), us::ReadEnd::end_of_file);
}

TEST(ProcessIdentity, StatFieldsSurviveOddCommandNames) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> start_time;
    std::optional<pid_t> session;
    std::optional<int> terminal;
    std::optional<pid_t> parent;
  };
  const std::string tail = " 0 0 0 0 20 0 1 0 987654 0 0\n";
  const std::string plain = "42 (orbalen) S 1 42 40 34817 42 4194304 0 0 0 0" + tail;
  const std::string odd = "42 (a) b (c) d) S 1 42 40 34817 42 4194304 0 0 0 0" + tail;
  const Case cases[] = {
      {plain.c_str(), 987654, 40, 34817, 1},
      {odd.c_str(), 987654, 40, 34817, 1},
      {"42 (cut short) S 1 42 40", std::nullopt, 40, std::nullopt, 1},
      {"no parentheses", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto fields = platform::parse_proc_stat(c.text);
    EXPECT_EQ(fields.start_time, c.start_time);
    EXPECT_EQ(fields.session, c.session);
    EXPECT_EQ(fields.terminal, c.terminal);
    EXPECT_EQ(fields.parent, c.parent);
  }
}

TEST(ProcessIdentity, OwnProcessIsDescribedFromProc) {
  const auto self = platform::read_process_identity(::getpid(), ::geteuid());
  EXPECT_EQ(self.executable, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(self.session, ::getsid(0));
  EXPECT_EQ(self.parent, ::getppid());
  EXPECT_TRUE(self.start_time);
  EXPECT_TRUE(self.terminal);

  const auto gone = platform::read_process_identity(0, 0);
  EXPECT_FALSE(gone.executable);
  EXPECT_FALSE(gone.start_time);
}

}  // namespace unix_socket_test
