// The JSON codec's value reader: any text, into the value form and back.
#include "base/json/value.hpp"
#include "fuzz/driver/round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace base::json;
  orbalen::fuzz::check_round_trip(
      orbalen::fuzz::as_text(data, size), [](std::string_view text) { return parse_value(text); },
      [](const Value& v) { return write_value(v, Layout::compact); },
      [](const Value& v) { return write_value(v, Layout::pretty); });
  return 0;
}
