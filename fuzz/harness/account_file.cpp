// The account's key set (account.json), read the way unlock reads it, from
// the point where the account key is known (the key derivation from the
// password, at the file's own cost, is left out: every input would pay it):
// the record, the proof of the account key against its first vault entry,
// and the opening of every vault from the entries and the key slots. A file
// whose entries do not open is never a wrong password.
#include <optional>

#include "crypto_core/account.hpp"
#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "fuzz/driver/unlocked.hpp"
#include "safecore/account_store/files.hpp"

namespace account_file_harness {

namespace fz = orbalen::fuzz;

std::optional<fz::Unlocked> fixture;

}  // namespace account_file_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace account_file_harness;
  fixture.emplace(fz::unlock_fixture("account_file"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace account_file_harness;
  fz::write_bytes(fixture->data_dir / safecore::account_store::account_file_name,
                  std::span<const std::uint8_t>(data, size));
  auto account = safecore::account_store::load_account(fixture->data_dir);
  if (!account) return 0;
  auto unlocked = crypto_core::account::unlock_account_with_ark(fixture->unlocked.ark, *account);
  if (!unlocked) return 0;
  auto opened =
      safecore::account_store::open_vault_keys_from_slots(fixture->data_dir, std::move(*unlocked), account->vaults);
  if (!opened) {
    ORBALEN_FUZZ_CHECK(!opened.error().is<safecore::FfiError::InvalidCredentials>());
  } else {
    for (const auto& skipped : opened->skipped)
      ORBALEN_FUZZ_CHECK(!skipped.error.is<safecore::FfiError::InvalidCredentials>());
  }
  return 0;
}
