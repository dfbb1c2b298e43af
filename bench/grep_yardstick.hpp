// `grep -F -i -c` over a file of lines, the yardstick of the benchmarks that
// filter item titles and search texts (a process start included).
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

extern char** environ;

namespace bench {

// Milliseconds for one run of grep counting the lines that hold `query`;
// `count` gets grep's answer, or "?" when it could not run. The query is an
// argument of its own, never shell text.
inline double grep_ms(const std::string& query, const std::filesystem::path& haystack, std::string& count) {
  const auto start = std::chrono::steady_clock::now();
  count = "?";
  int out[2];
  if (::pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string path = haystack.string();
  char* argv[] = {const_cast<char*>("grep"),
                  const_cast<char*>("-F"),
                  const_cast<char*>("-i"),
                  const_cast<char*>("-c"),
                  const_cast<char*>("--"),
                  const_cast<char*>(query.c_str()),
                  path.data(),
                  nullptr};
  pid_t child = 0;
  const bool started = ::posix_spawnp(&child, "grep", &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string answer;
  char buffer[64];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  if (started) {
    int status = 0;
    ::waitpid(child, &status, 0);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    if (!answer.empty()) count = answer;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
