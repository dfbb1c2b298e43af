// .env text as `orbalen run --env-file` reads it: every kept line has a
// name and a line number within the text, and a refusal says which line;
// each reference also gives the item it names.
#include <cstddef>
#include <cstdint>

#include "cli/run/run_command.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  auto lines = cli::run::parse_env_file(cli::ipc::Lang::en, text);
  if (!lines) {
    ORBALEN_FUZZ_CHECK(lines.error().message.starts_with("Env file line "));
    return 0;
  }
  std::size_t line_count = 1;
  for (const char c : text) line_count += c == '\n';
  std::size_t previous = 0;
  for (const auto& line : *lines) {
    ORBALEN_FUZZ_CHECK(!line.name.empty() && line.name.find('=') == std::string::npos);
    ORBALEN_FUZZ_CHECK(line.number > previous && line.number <= line_count);
    previous = line.number;
    (void)cli::run::reference_item_query(line.reference);
  }
  return 0;
}
