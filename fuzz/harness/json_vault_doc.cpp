// Vault documents (vault.json): identity, name, signing key.
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/records/vault_doc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vault_core::VaultDoc;
  orbalen::fuzz::check_round_trip(
      orbalen::fuzz::as_text(data, size), [](std::string_view text) { return VaultDoc::deserialize(text); },
      [](const VaultDoc& d) { return vault_core::record_to_compact(d); },
      [](const VaultDoc& d) { return d.serialize(); });
  return 0;
}
