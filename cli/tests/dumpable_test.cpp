// `orbalen` keeps its memory from the user's other processes: once started,
// another process of the same user can no longer open its /proc files that
// need the right to trace it. Checked as an unprivileged user, for whom
// the system enforces this (root may read any process).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dumpable.hpp"

namespace dumpable_test {

TEST(Dumpable, OrbalenIsNotReadableByAnotherProcessOfItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run both processes as another user";
  const pid_t checker = ::fork();
  if (checker == 0) {
    // 0: refused as it should be; 1: still readable after ten seconds; 2: could not start; 3: it ended.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int input[2];
    if (::pipe(input) != 0) ::_exit(2);
    const pid_t program = ::fork();
    if (program == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::close(input[1]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl(ORBALEN_BINARY_PATH, ORBALEN_BINARY_PATH, "mcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    const std::string file = "/proc/" + std::to_string(program) + "/environ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Until the exec, the child is a copy of this process, which its change
    // of user left unreadable; the command line (readable by all) shows the exec.
    const std::string command_line = "/proc/" + std::to_string(program) + "/cmdline";
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(command_line, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(std::string("mcp") + '\0') != std::string::npos) break;
      ::usleep(1000);
    }
    int verdict = 1;
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (fd < 0) {
        verdict = errno == EACCES ? 0 : 3;
        break;
      }
      ::close(fd);
      ::usleep(1000);  // the program is still starting
    }
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ::_exit(verdict);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(checker, &status, 0), checker);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: still readable; 2: could not start; 3: the program ended";
}

TEST(Dumpable, AnAdmissionMakesThisProcessReadableOnlyForItsSpan) {
  ASSERT_TRUE(platform::set_dumpable(false));
  {
    platform::DumpableWhileAdmitted admission;
    EXPECT_TRUE(platform::is_dumpable());
    admission.admitted();
    EXPECT_FALSE(platform::is_dumpable());
  }
  EXPECT_FALSE(platform::is_dumpable());
  ASSERT_TRUE(platform::set_dumpable(true));
  { platform::DumpableWhileAdmitted admission; }
  EXPECT_TRUE(platform::is_dumpable()) << "a readable process stays so";
}

}  // namespace dumpable_test
