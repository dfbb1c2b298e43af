// CSV text of any kind, read in every dialect to its end: the reader never
// fails, so what it must keep is an end and fields made only of the text.
#include <cstddef>
#include <cstdint>

#include "base/csv.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  for (const auto end : {base::csv::RecordEnd::AnyLineBreak, base::csv::RecordEnd::LineFeed}) {
    for (const bool skip_empty : {true, false}) {
      base::csv::Reader reader(text, {.record_end = end, .skip_empty_lines = skip_empty});
      std::size_t records = 0, field_bytes = 0;
      while (auto record = reader.next()) {
        ORBALEN_FUZZ_CHECK(++records <= size + 1);
        for (const auto& field : *record) field_bytes += field.size();
        // Quotes and separators are taken out, never added.
        ORBALEN_FUZZ_CHECK(field_bytes <= size);
      }
    }
  }
  return 0;
}
