// Terminal columns of a text, as the help layout and the list table count
// them: wide East Asian characters take two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// Invalid UTF-8 bytes count one column each.
std::size_t display_width(std::string_view text) noexcept;

// Appends `text`, then spaces up to `width` columns; the text is never cut.
void write_padded(std::string& out, std::string_view text, std::size_t width);

}  // namespace cli
