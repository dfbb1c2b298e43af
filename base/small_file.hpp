// Reading a small file whole, such as another process's /proc entries.
// A stream's read error is thrown from inside its buffer (a /proc file of a
// process that exits meanwhile fails with ESRCH); here every failure is
// simply no text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace base {

// The file's bytes, or none when it cannot be opened or read or holds more than `limit`.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit = std::size_t{1} << 20);

}  // namespace base
