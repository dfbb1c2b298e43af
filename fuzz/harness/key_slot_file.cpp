// Key slots (keyslot.json), read the way unlock reads them once the account
// key is proven: every vault folder's slot matched with the account's
// entries and opened. Whatever the file holds, the result is the vault
// opened or left out with an error that is never InvalidCredentials (only a
// wrong password gives that).
#include <optional>

#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "fuzz/driver/unlocked.hpp"
#include "safecore/account_store/files.hpp"

namespace key_slot_file_harness {

namespace fz = orbalen::fuzz;

std::optional<fz::Unlocked> fixture;

bool is_wrong_password(const safecore::FfiError& error) { return error.is<safecore::FfiError::InvalidCredentials>(); }

}  // namespace key_slot_file_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace key_slot_file_harness;
  fixture.emplace(fz::unlock_fixture("key_slot_file"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace key_slot_file_harness;
  const auto slot_file = fixture->vault_folder / safecore::account_store::key_slot_file_name;
  fz::write_bytes(slot_file, std::span<const std::uint8_t>(data, size));
  (void)safecore::account_store::load_key_slot(fixture->vault_folder);
  auto opened = safecore::account_store::open_vault_keys_from_slots(fixture->data_dir, fixture->unlocked.clone(),
                                                                    fixture->account.vaults);
  if (!opened) {
    ORBALEN_FUZZ_CHECK(!is_wrong_password(opened.error()));
  } else {
    for (const auto& skipped : opened->skipped) ORBALEN_FUZZ_CHECK(!is_wrong_password(skipped.error));
  }
  return 0;
}
