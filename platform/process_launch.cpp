#include "platform/process_launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace platform::process {

namespace {

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

std::expected<pid_t, LaunchError> launch_detached(const std::string& program, const std::vector<std::string>& args) {
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (error != 0)
    return std::unexpected(LaunchError{error, fmt::format("start {}: {}", program, std::strerror(error))});
  return pid;
}

std::vector<pid_t> reap_finished(const std::vector<pid_t>& children) {
  std::vector<pid_t> running;
  for (const pid_t child : children) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == 0) running.push_back(child);
  }
  return running;
}

}  // namespace platform::process
