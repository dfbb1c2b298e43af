// The vault registry over the core: each operation is one core call, its
// record mapped field by field; core failures pass on as their text form.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app_core/services/credential_store.hpp"
#include "app_core/services/vault_info_service.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen::services {

class FfiBiometricService;

class FfiVaultInfoService final : public app_core::services::VaultInfoService {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;
  // Run in order once the core erased the account: what else this computer
  // keeps for it (the biometric key, the relay's stored keys).
  using ForgetStep = std::function<Task<void>()>;

  explicit FfiVaultInfoService(bridge::ZelviBridgeApi& api, std::vector<ForgetStep> after_erase = {});

  Task<app_core::services::VaultInfo> get() override;
  Task<std::string> current_vault_id() override;
  Task<void> set_active_vault(const std::string& vault_id) override;
  Task<std::string> new_vault_id() override;
  Task<std::vector<app_core::services::VaultListEntry>> list_vaults() override;
  Task<app_core::services::VaultListEntry> create_named_vault(const std::string& name,
                                                              const std::string& vault_id) override;
  Task<void> rename_vault(const std::string& vault_id, const std::string& name) override;
  Task<void> delete_vault(const std::string& vault_id) override;
  Task<std::vector<app_core::services::DeletedVaultEntry>> list_deleted_vaults() override;
  Task<std::string> restore_deleted_vault(const std::string& deleted_id) override;
  Task<void> purge_deleted_vault(const std::string& deleted_id) override;
  Task<std::int64_t> move_all_items(const std::string& source_vault_id, const std::string& target_vault_id) override;
  Task<std::int64_t> vault_item_count(const std::string& vault_id) override;
  Task<void> set_master_password_hint(const std::optional<std::string>& hint) override;
  Task<std::optional<std::string>> master_password_hint() override;
  Task<void> reset_master_password_with_recovery_key(const base::SecretString& new_password,
                                                     const base::SecretString& recovery_key) override;
  Task<base::SecretString> setup_recovery_key() override;
  Task<std::optional<std::string>> account_fingerprint() override;
  Task<void> erase_local_data() override;

 private:
  bridge::ZelviBridgeApi& api_;
  std::vector<ForgetStep> after_erase_;
};

// What an erased account leaves outside the data folder: the biometric key
// and this folder's relay authentication key and account token. The relay
// device key stays: it is the computer's, shared by every data folder.
std::vector<FfiVaultInfoService::ForgetStep> erased_account_steps(FfiBiometricService& biometric,
                                                                  app_core::services::CredentialStore& store);

}  // namespace apps::orbalen::services
