#include "fuzz/driver/unlocked.hpp"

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
  auto unlocked = safecore::account_store::unlock_account(out.data_dir, fixture_password);
  if (!unlocked) setup_failed("the fixture does not unlock: " + unlocked.error().debug());
  for (auto& vault : unlocked->vaults)
    if (vault.vault_id == fixture_vault) out.keys = vault.keys.clone();
  out.unlocked = unlocked->account.clone();
  if (out.keys.vault_id == crypto_core::RawId{}) setup_failed("the fixture has no vault \"default\"");
  return out;
}

}  // namespace orbalen::fuzz
