// 1PUX archives of any bytes: opening (unzip, the document's read) and
// reading every attachment entry under a small limit must fail cleanly.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vault_core/import/one_pux/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace px = vault_core::import::one_pux;
  auto bundle = px::open_bundle(std::span<const std::uint8_t>(data, size), base::l10n::Language::En);
  if (!bundle) return 0;
  for (const auto& [name, index] : bundle->files) (void)bundle->archive.read(index, 1u << 20);
  return 0;
}
