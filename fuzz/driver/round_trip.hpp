// The property every JSON reader of a record keeps: what it accepts, written
// out, reads back to what writes the same text again, in either layout.
#pragma once

#include <string>
#include <string_view>

#include "fuzz/driver/harness.hpp"

namespace orbalen::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

template <class Read, class Compact, class Pretty>
void check_round_trip(std::string_view input, Read read, Compact compact, Pretty pretty) {
  auto first = read(input);
  if (!first) return;
  const std::string text(std::string_view(compact(*first)));
  auto second = read(text);
  ORBALEN_FUZZ_CHECK(second.has_value());
  ORBALEN_FUZZ_CHECK(std::string_view(compact(*second)) == text);
  const std::string pretty_text(std::string_view(pretty(*second)));
  auto third = read(pretty_text);
  ORBALEN_FUZZ_CHECK(third.has_value());
  ORBALEN_FUZZ_CHECK(std::string_view(compact(*third)) == text);
}

}  // namespace orbalen::fuzz
