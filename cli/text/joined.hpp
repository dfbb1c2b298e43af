// A list of texts as one, with a separator between each two.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (at != 0) out += separator;
    out += items[at];
  }
  return out;
}

}  // namespace cli
