// The server's two streams: lines read from standard input through one
// 8 KiB buffer, and each message written as one line in one write.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "cli/ipc/language.hpp"

namespace cli::mcp {

inline constexpr std::size_t read_buffer_bytes = 8192;
// The longest line read as a message: the desktop program takes no request
// above 1 MiB either, so a longer line could never become a tool call.
inline constexpr std::size_t max_line_bytes = 1'048'576;

struct InputLine {
  base::SecretString text;
  // The line was longer than `max_line_bytes`: its bytes were dropped up to
  // its line feed and `text` is empty.
  bool too_long = false;
};

class LineReader {
 public:
  explicit LineReader(int fd) noexcept : fd_(fd) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line with its line feed (the last one may lack it); none at the
  // end of input. The error is the system's text, or "stream did not
  // contain valid UTF-8" for a line that is not UTF-8. Lines may carry
  // secrets, so they live in wiping storage.
  std::expected<std::optional<InputLine>, std::string> next_line();

 private:
  bool refill(std::string& error);

  int fd_;
  std::array<char, read_buffer_bytes> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
};

// The read failure (the table's mcp_read_stdin_failed) with the reason.
std::string read_failure(std::string_view reason, ipc::Lang lang);

// Writes the message as one compact JSON line and wipes the written buffer.
// A broken pipe is an error here, not a signal that ends the process. The
// error is the table's mcp_write_stdout_failed with the system's text.
std::expected<void, std::string> write_message(int fd, const base::json::Value& message, ipc::Lang lang);

}  // namespace cli::mcp
