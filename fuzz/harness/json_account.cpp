// The account's key set (account.json) and its vault entries.
#include "crypto_core/records.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/records/key_records.hpp"

namespace json_account_harness {

template <class T>
void check(std::string_view input) {
  orbalen::fuzz::check_round_trip(
      input, [](std::string_view text) { return vault_core::read_record<T>(text); },
      [](const T& r) { return vault_core::record_to_compact(r); },
      [](const T& r) { return vault_core::record_to_pretty(r); });
}

}  // namespace json_account_harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace json_account_harness;
  const std::string_view input = orbalen::fuzz::as_text(data, size);
  check<crypto_core::AccountKeySet>(input);
  check<crypto_core::AccountVaultEntry>(input);
  return 0;
}
