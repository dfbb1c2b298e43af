// 1PUX records: the whole "export.data", one item, one section-field value.
#include <optional>

#include "fuzz/driver/import_paths.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/import/one_pux/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace px = vault_core::import::one_pux;
  const auto text = orbalen::fuzz::as_text(data, size);
  orbalen::fuzz::check_import_paths<px::PxRoot>(text, base::json::default_max_depth);
  orbalen::fuzz::check_import_paths<px::PxItem>(text, base::json::default_max_depth);
  orbalen::fuzz::check_import_paths<std::optional<px::PxFieldValue>>(text, base::json::default_max_depth);
  return 0;
}
