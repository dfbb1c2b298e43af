// Feeding a named pipe that stands in for a file some code under test will
// read: the write waits until a reader has opened it, so the reader blocks
// exactly until the test lets it go on.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace base::testing {

// Writes `bytes` into the pipe once a reader has it open; false when
// `give_up` turned true first (nobody read it).
inline bool feed_pipe(const std::filesystem::path& pipe, const std::string& bytes,
                      const std::function<bool()>& give_up) {
  int fd = -1;
  while (fd < 0 && !give_up()) {
    fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFL, 0);
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return written;
}

}  // namespace base::testing
