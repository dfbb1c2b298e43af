#include "base/log.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace base {

namespace {
std::atomic<testing::LogSink> log_sink{nullptr};

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing standard error
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}
}  // namespace

void log_line(std::string_view line) {
  if (auto sink = log_sink.load()) {
    sink(line);
    return;
  }
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line).push_back('\n');
  write_all(STDERR_FILENO, buffer.data(), buffer.size());
}

void log_failure(std::string_view what, std::string_view error) {
  std::string line = "[Orbalen] ";
  line.append(what).append(": ").append(error);
  log_line(line);
}

void log_tagged(std::string_view tag, std::string_view message) {
  std::string line = "[";
  line.append(tag).append("] ").append(message);
  log_line(line);
}

namespace testing {
void set_log_sink(LogSink sink) noexcept { log_sink.store(sink); }
}  // namespace testing

}  // namespace base
