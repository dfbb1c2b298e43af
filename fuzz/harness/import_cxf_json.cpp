// Credential Exchange documents of any text through the whole conversion:
// every stored payload reads back, every problem has its message.
#include <cstddef>
#include <cstdint>

#include "fuzz/driver/round_trip.hpp"
#include "fuzz/harness/import_text_formats.hpp"
#include "vault_core/import/cxf/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cx = vault_core::import::cxf;
  const auto text = orbalen::fuzz::as_text(data, size);
  std::size_t stored = 0;
  auto result = cx::import_document(text, orbalen::fuzz::checking_store(stored));
  ORBALEN_FUZZ_CHECK(result.has_value() == cx::read_export(text).has_value());
  if (result) ORBALEN_FUZZ_CHECK(result->imported == stored && result->messages.size() == result->skipped);
  return 0;
}
