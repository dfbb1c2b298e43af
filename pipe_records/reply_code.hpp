// The kind of a failed reply as the socket carries it: the error text begins
// with a code of lower-case letters and "_" (up to the first ":"), after an
// optional "internal error: " that marks a failure the core did not expect.
// Both sides read the code here and nowhere else; what follows the code is
// for people and never decides.
#pragma once

#include <string_view>

namespace pipe_records {

inline constexpr std::string_view internal_error_prefix = "internal error: ";

struct ReplyCode {
  bool internal = false;    // the text began "internal error: "
  std::string_view code;    // empty when the text has none
  std::string_view detail;  // what follows the code's ":", else the text after any prefix
};

constexpr bool is_code_text(std::string_view code) noexcept {
  if (code.empty()) return false;
  for (const char c : code)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

constexpr ReplyCode read_reply_code(std::string_view error) noexcept {
  ReplyCode read;
  read.internal = error.substr(0, internal_error_prefix.size()) == internal_error_prefix;
  if (read.internal) error.remove_prefix(internal_error_prefix.size());
  read.detail = error;
  const std::size_t colon = error.find(':');
  const std::string_view code = error.substr(0, colon);
  if (!is_code_text(code)) return read;
  read.code = code;
  read.detail = colon == std::string_view::npos ? std::string_view() : error.substr(colon + 1);
  return read;
}

}  // namespace pipe_records
