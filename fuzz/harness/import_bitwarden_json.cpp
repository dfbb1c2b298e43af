// Bitwarden exports of any text through the whole conversion: every item is
// either stored or left out with one message.
#include <cstddef>
#include <cstdint>

#include "fuzz/driver/round_trip.hpp"
#include "fuzz/harness/import_text_formats.hpp"
#include "vault_core/import/bitwarden/import.hpp"
#include "vault_core/import/bitwarden/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bw = vault_core::import::bitwarden;
  const auto text = orbalen::fuzz::as_text(data, size);
  std::size_t stored = 0;
  auto result = bw::import_json(text, orbalen::fuzz::checking_store(stored), base::l10n::Language::En);
  const auto read = bw::read_export(text);
  ORBALEN_FUZZ_CHECK(result.has_value() == read.has_value());
  if (!result) return 0;
  // Every item left out says why; an imported one whose text was repaired says so once.
  ORBALEN_FUZZ_CHECK(result->imported == stored && result->messages.size() >= result->skipped &&
                     result->messages.size() <= result->skipped + result->imported);
  ORBALEN_FUZZ_CHECK(stored + result->skipped == read->items.size());
  return 0;
}
