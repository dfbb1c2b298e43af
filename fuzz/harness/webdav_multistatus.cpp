// WebDAV multistatus replies as a server (or anyone in its place) sends
// them: read into responses, or refused with a message; every href kept is
// the text of one element, sizes and times as the reply states them.
#include <cstddef>
#include <cstdint>

#include "base/utf8.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/webdav/multistatus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  auto responses = safecore::webdav::parse_multistatus(text);
  if (!responses) {
    ORBALEN_FUZZ_CHECK(!responses.error().empty());
    return 0;
  }
  for (const auto& response : *responses) ORBALEN_FUZZ_CHECK(!response.href.empty());
  (void)safecore::webdav::parse_http_date(text);
  return 0;
}
