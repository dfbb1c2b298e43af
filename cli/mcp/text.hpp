// The few text rules of the MCP server: white space as Unicode defines it
// (the White_Space property) and lengths in Unicode scalar values.
#pragma once

#include <cstddef>
#include <string_view>

namespace cli::mcp {

// `text` without White_Space characters at either end; `text` must be UTF-8.
std::string_view trim_white_space(std::string_view text) noexcept;

// The first `count` scalar values of `text` (all of it when shorter).
std::string_view first_scalars(std::string_view text, std::size_t count) noexcept;

}  // namespace cli::mcp
