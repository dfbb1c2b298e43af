/*
 * Makes real accounts and vault keys through crypto_core and, in add_vault, a vault folder with
 * its key slot. A step that fails throws std::runtime_error, so a fixture never goes on with
 * half-made keys.
 */
#include "safecore/tests/account_fixture.hpp"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "safecore/account_store/files.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::test {

TestAccount make_account(std::string_view password) {
  auto made = crypto_core::account::create_account(password, fast_kdf);
  if (!made) throw std::runtime_error("create_account failed");
  made->account.created_at = 1700000000000;
  return {std::move(made->account), std::move(made->unlocked)};
}

// The caller may change its copy: a vault added to it does not show up in the next caller's
// account.
TestAccount shared_account() {
  static const TestAccount made = make_account();
  return {made.key_set, made.unlocked.clone()};
}

TestAccount member_account(std::size_t which, std::string_view password) {
  static std::mutex mutex;
  static std::map<std::pair<std::size_t, std::string>, TestAccount> made;
  // Held while the account is made, so two threads asking for the same one cannot derive it twice
  // or see it half filled.
  std::lock_guard hold(mutex);
  auto [at, added] = made.try_emplace({which, std::string(password)});
  if (added) at->second = make_account(password);
  return {at->second.key_set, at->second.unlocked.clone()};
}

TestVault new_vault_keys(const TestAccount& account) {
  auto material = crypto_core::account::create_vault_keys(account.unlocked);
  if (!material) throw std::runtime_error("create_vault_keys failed");
  return {std::move(material->entry), std::move(material->slot), std::move(material->keys)};
}

TestVault add_vault(const std::filesystem::path& data_dir, std::string_view folder, TestAccount& account) {
  TestVault vault = new_vault_keys(account);
  const auto path = data_dir / folder;
  if (!vault_core::manager::VaultManager::create(path, vault.keys, std::string(folder)))
    throw std::runtime_error("VaultManager::create failed");
  if (!account_store::save_key_slot(path, vault.slot)) throw std::runtime_error("save_key_slot failed");
  // Comes last, so a throw above leaves the key set unchanged. unlock_account finds the vault only
  // after the caller has saved that key set with save_account.
  account.key_set.vaults.push_back(vault.entry);
  return vault;
}

}  // namespace safecore::test
