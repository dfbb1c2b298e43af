/*
 * Runs the program's entry inside the calling process and hands back its exit status with the text
 * it wrote to standard output and error. The environment changes are put in place first and held
 * in a local list, then both captures start, then the entry runs. Locals are destroyed in reverse,
 * so the streams are back in place before the environment is restored, also when the run throws.
 */
#include "cli/tests/entry_run.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "base/tests/scoped_env.hpp"
#include "cli/entry.hpp"

namespace cli::testing {
namespace {

// Points a standard stream's descriptor at a scratch file until finished.
class StreamCapture {
 public:
  explicit StreamCapture(std::FILE* stream) : stream_(stream), fd_(::fileno(stream)) {
    // Text already buffered belongs to the real stream; flushing it first keeps it out of the
    // scratch file.
    std::fflush(stream_);
    saved_ = ::dup(fd_);
    file_ = std::tmpfile();
    ::dup2(::fileno(file_), fd_);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  ~StreamCapture() { finish(); }

  std::string finish() {
    if (file_ == nullptr) return {};
    // Flushed while the descriptor still leads to the scratch file, or the run's last buffered
    // text would reach the real stream.
    std::fflush(stream_);
    ::dup2(saved_, fd_);
    ::close(saved_);
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, got);
    std::fclose(std::exchange(file_, nullptr));
    return text;
  }

 private:
  std::FILE* stream_;
  int fd_;
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace

ProgramRun run_entry_here(const std::vector<std::string>& arguments, const EnvironmentChanges& environment,
                          const Dispatcher& dispatcher) {
  std::vector<std::unique_ptr<base::testing::ScopedEnv>> scope;
  for (const auto& [name, value] : environment)
    scope.push_back(std::make_unique<base::testing::ScopedEnv>(name.c_str(), value ? value->c_str() : nullptr));
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  ProgramRun run;
  StreamCapture out(stdout);
  StreamCapture err(stderr);
  run.status = run_entry(views, dispatcher);
  run.err = err.finish();
  run.out = out.finish();
  return run;
}

EnvironmentChanges plain_language_environment(const std::string& config_home) {
  return {{"XDG_CONFIG_HOME", config_home},
          {"ORBALEN_LANG", std::nullopt},
          {"LC_ALL", std::nullopt},
          {"LC_MESSAGES", std::nullopt},
          {"LANG", std::nullopt}};
}

}  // namespace cli::testing
