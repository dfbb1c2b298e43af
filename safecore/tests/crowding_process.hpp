// Another process of the user that crowds the local socket, for the tests
// that a real client is served whatever other processes do.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace safecore::test {

// Another process that takes connections as long as its standard input
// stays open: "churn" connects in a tight loop, never sends, and keeps its
// last `keep`; "hold" opens `keep`, sends one request with the token on
// each (`request` is its text) and keeps them; "unread" does the same but
// never reads a byte of the replies. Says "ready" once it has made `keep`
// attempts.
class CrowdingProcess {
 public:
  CrowdingProcess(const std::filesystem::path& socket, std::string_view mode, int keep,
                  const std::string& request = {}) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    static constexpr std::string_view script = R"(
import select, socket, struct, sys
path, mode, keep, request = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].encode()
held, tries = [], 0
def stdin_closed():
    return bool(select.select([sys.stdin], [], [], 0)[0])
while True:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        if mode in ('hold', 'unread'):
            s.sendall(struct.pack('<I', len(request)) + request)
        if mode == 'hold':
            s.recv(65536)
    except OSError:
        pass  # refused or made to give way
    held.append(s)
    tries += 1
    if tries == keep:
        print('ready', flush=True)
    if len(held) > keep:
        held.pop(0).close()
    if mode in ('hold', 'unread') and tries >= keep:
        sys.stdin.read()
        break
    if tries % 64 == 0 and stdin_closed():
        break
)";
    // Debian's python3 itself: a version manager's shim on the path would
    // start a shell and several programs for each of the crowd.
    std::vector<std::string> args{"/usr/bin/python3",   "-c",   std::string(script), socket.string(), std::string(mode),
                                  std::to_string(keep), request};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~CrowdingProcess() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(stdout_);
  }
  std::string ready() {
    std::string line;
    char c;
    while (::read(stdout_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

}  // namespace safecore::test
