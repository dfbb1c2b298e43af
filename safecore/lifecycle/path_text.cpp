/*
 * Copies well-formed UTF-8 through unchanged and puts a replacement character in place of each
 * byte that starts no valid sequence.
 */
#include "safecore/lifecycle/path_text.hpp"

#include "safecore/utf8.hpp"

namespace safecore::lifecycle {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at the start of `rest`, or 0.
std::size_t valid_sequence_length(std::string_view rest) {
  // Needs a non-empty rest, which the caller's loop ensures.
  const auto lead = static_cast<unsigned char>(rest.front());
  // The lead byte's top bits give the length: 0xE2 means 3, while a stray continuation byte such
  // as 0x82 gives 0.
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || length > rest.size()) return 0;
  return is_valid_utf8(rest.substr(0, length)) ? length : 0;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = valid_sequence_length(bytes);
    if (length == 0) {
      out.append(replacement);
      // Skips one byte only, so valid text right after a bad byte survives: E2 82 41 becomes two
      // replacements and "A".
      bytes.remove_prefix(1);
      continue;
    }
    out.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace safecore::lifecycle
