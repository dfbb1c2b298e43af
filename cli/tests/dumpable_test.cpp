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
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dumpable.hpp"

namespace dumpable_test {

TEST(Dumpable, OrbalenIsNotReadableByAnotherProcessOfItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run both processes as another user";
  const pid_t checker = ::fork();
  if (checker == 0) {
    // 0: refused as it should be; 1: still readable once it answers; 2: could not start; 3: it ended;
    // 4: the other user cannot reach the program (a build under a private folder).
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    if (::access(ORBALEN_BINARY_PATH, X_OK) != 0) ::_exit(4);
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) ::_exit(2);
    const pid_t program = ::fork();
    if (program == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::dup2(output[1], STDOUT_FILENO);
      ::close(input[1]);
      ::close(output[0]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::execl(ORBALEN_BINARY_PATH, ORBALEN_BINARY_PATH, "mcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // Its answer to the first request shows that its main has run; a loaded
    // machine may take long to start a sanitized program, so no clock decides.
    const std::string request =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
        R"("capabilities":{},"clientInfo":{"name":"check","version":"1"}}})"
        "\n";
    if (::write(input[1], request.data(), request.size()) != static_cast<ssize_t>(request.size())) ::_exit(2);
    char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(output[0], &byte, 1)) == 1 && byte != '\n') {
    }
    int verdict = 3;
    if (got == 1) {
      const std::string file = "/proc/" + std::to_string(program) + "/environ";
      const int fd = ::open(file.c_str(), O_RDONLY);
      verdict = fd < 0 ? (errno == EACCES ? 0 : 3) : 1;
      if (fd >= 0) ::close(fd);
    }
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ::_exit(verdict);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(checker, &status, 0), checker);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "another user cannot run " ORBALEN_BINARY_PATH " from this folder";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: still readable once it answered; 2: could not start; 3: the program ended";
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
