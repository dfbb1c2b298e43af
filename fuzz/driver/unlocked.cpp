#include "fuzz/driver/unlocked.hpp"

#include "crypto_core/account.hpp"
#include "fuzz/driver/fixture.hpp"
#include "safecore/account_store/files.hpp"

namespace orbalen::fuzz {

Unlocked unlock_fixture(std::string_view harness) {
  silence_log();
  Unlocked out;
  out.data_dir = private_data_dir(harness);
  out.vault_folder = out.data_dir / fixture_vault;
  auto account = safecore::account_store::load_account(out.data_dir);
  if (!account) setup_failed("the fixture's account.json does not read");
  out.account = std::move(*account);
  // The account key the seed generator kept, so that starting a harness
  // process (after every crash or hang) costs no key derivation: afl-fuzz
  // counts that start into the first input's time.
  const std::string ark_bytes = read_bytes(fixture_ark_file());
  if (ark_bytes.size() != base::SecretKey32::size_bytes) setup_failed("the fixture has no account key file");
  base::SecretKey32 ark(std::span<const std::uint8_t, base::SecretKey32::size_bytes>(
      reinterpret_cast<const std::uint8_t*>(ark_bytes.data()), base::SecretKey32::size_bytes));
  auto proven = crypto_core::account::unlock_account_with_ark(ark, out.account);
  if (!proven) setup_failed("the fixture's account key does not open its account");
  auto unlocked =
      safecore::account_store::open_vault_keys_from_slots(out.data_dir, std::move(*proven), out.account.vaults);
  if (!unlocked) setup_failed("the fixture's vaults do not open: " + unlocked.error().debug());
  for (auto& vault : unlocked->vaults)
    if (vault.vault_id == fixture_vault) out.keys = vault.keys.clone();
  out.unlocked = unlocked->account.clone();
  if (out.keys.vault_id == crypto_core::RawId{}) setup_failed("the fixture has no vault \"default\"");
  return out;
}

}  // namespace orbalen::fuzz
