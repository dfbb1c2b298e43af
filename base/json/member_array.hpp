// Where the elements of one array member of a text's top-level object lie,
// found by a scan of its structure alone, so that a large array can be read
// in pieces (on several threads) and the rest of the text on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace base::json {

struct MemberArray {
  std::size_t open = 0;   // the offset of its '['
  std::size_t close = 0;  // the offset of its ']'
  // Each element's offset and length, without the whitespace around it.
  std::vector<std::pair<std::size_t, std::size_t>> elements;
};

// The array under `key` (written without escapes) in the top-level object.
// None when the text is not plainly so: no such member, or its value is not
// an array, an element is empty, brackets do not pair up, or anything nests
// deeper than `most_depth`. The scan checks structure only; each piece must
// still be read as JSON, and a reader that refuses one falls back to reading
// the whole text, which then reports the fault.
std::optional<MemberArray> find_member_array(std::string_view text, std::string_view key, std::size_t most_depth);

}  // namespace base::json
