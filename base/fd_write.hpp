// Writing a whole buffer to a file descriptor (a file, a pipe): write(2)
// may take less than asked and may be interrupted by a signal.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace base {

// False when a write fails (errno tells why) or takes nothing.
bool write_all_to_fd(int fd, std::span<const std::uint8_t> bytes);
bool write_all_to_fd(int fd, std::string_view bytes);

}  // namespace base
