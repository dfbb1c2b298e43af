// Credential Exchange records: the whole document (one level deeper than
// the default) and one item.
#include "fuzz/driver/import_paths.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/import/cxf/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cx = vault_core::import::cxf;
  const auto text = orbalen::fuzz::as_text(data, size);
  orbalen::fuzz::check_import_paths<cx::CxfExport>(text, cx::max_depth);
  orbalen::fuzz::check_import_paths<cx::CxfItem>(text, cx::max_depth);
  return 0;
}
