// Key slots (keyslot.json of each vault folder).
#include "crypto_core/records.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/records/key_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using crypto_core::VaultKeySlot;
  orbalen::fuzz::check_round_trip(
      orbalen::fuzz::as_text(data, size),
      [](std::string_view text) { return vault_core::read_record<VaultKeySlot>(text); },
      [](const VaultKeySlot& s) { return vault_core::record_to_compact(s); },
      [](const VaultKeySlot& s) { return vault_core::record_to_pretty(s); });
  return 0;
}
