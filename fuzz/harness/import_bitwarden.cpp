// Bitwarden records: the whole export and one item.
#include "fuzz/driver/import_paths.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/import/bitwarden/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bw = vault_core::import::bitwarden;
  const auto text = orbalen::fuzz::as_text(data, size);
  orbalen::fuzz::check_import_paths<bw::BwExport>(text, base::json::default_max_depth);
  orbalen::fuzz::check_import_paths<bw::BwItem>(text, base::json::default_max_depth);
  return 0;
}
