#include "cli/mcp/text.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace cli::mcp {

namespace {

// The length of the scalar at `at`; 1 for a byte that begins none, so that
// a malformed text still moves on.
std::size_t sequence_at(std::string_view text, std::size_t at) noexcept {
  const std::size_t length = base::utf8_sequence_length(text.substr(at));
  return length == 0 ? 1 : length;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) noexcept { return base::trim_white_space(text); }

std::string_view first_scalars(std::string_view text, std::size_t count) noexcept {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) at += sequence_at(text, at);
  return text.substr(0, at);
}

}  // namespace cli::mcp
