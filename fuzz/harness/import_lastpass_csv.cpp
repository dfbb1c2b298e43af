// LastPass CSV of any text: every data record is either stored or left out
// with one message; only a file with no header or no rows is refused.
#include <cstddef>
#include <cstdint>

#include "fuzz/driver/round_trip.hpp"
#include "fuzz/harness/import_text_formats.hpp"
#include "vault_core/import/csv/reader.hpp"
#include "vault_core/import/lastpass/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = orbalen::fuzz::as_text(data, size);
  std::size_t records = 0;
  vault_core::import::csv::Reader reader(text, vault_core::import::csv::export_dialect(text));
  while (reader.next()) ++records;
  std::size_t stored = 0;
  const auto result =
      vault_core::import::lastpass::import_csv(text, orbalen::fuzz::checking_store(stored), base::l10n::Language::En);
  if (!result) {
    ORBALEN_FUZZ_CHECK(stored == 0);
    return 0;
  }
  // Every row left out says why; an imported row whose text was repaired says so once.
  ORBALEN_FUZZ_CHECK(result->imported == stored && result->messages.size() >= result->skipped &&
                     result->messages.size() <= result->skipped + result->imported);
  ORBALEN_FUZZ_CHECK(stored + result->skipped == records - 1);
  return 0;
}
