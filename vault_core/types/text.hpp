// The text and list types every item record holds its values in.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/secret.hpp"

namespace vault_core {
inline namespace types {

// Every text of an item may be a secret, so each one lives in a wiping string.
using Text = base::SecretString;
using OptionalText = std::optional<Text>;

// Lists hand their element storage back through the wiping allocator too.
template <class T>
using List = std::vector<T, base::WipingAllocator<T>>;
using TextList = List<Text>;

// Removes characters with the Unicode White_Space property at both ends.
// Bytes that are not valid UTF-8 count as non-space.
std::string_view trim_white_space(std::string_view text) noexcept;

// Empty once white space is removed at both ends.
inline bool is_blank(std::string_view text) noexcept { return trim_white_space(text).empty(); }

// Equal ignoring ASCII letter case, lengths included.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

}  // namespace types
}  // namespace vault_core
