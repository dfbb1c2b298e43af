#include "safecore/fatal.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace safecore {

void fatal_error(std::string_view message) noexcept {
  try {
    std::string line(message);
    line.push_back('\n');
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      const ssize_t written = ::write(STDERR_FILENO, at, left);
      if (written <= 0) break;
      at += written;
      left -= static_cast<std::size_t>(written);
    }
  } catch (...) {
    // No memory for the line: end all the same.
  }
  std::abort();
}

}  // namespace safecore
