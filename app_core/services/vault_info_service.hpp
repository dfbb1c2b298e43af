// The UI's front to the core's registry of named vaults, and the account's
// odds and ends that screens reach through it (hint, recovery key,
// fingerprint, erasing local data). The stub runs without a core.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "base/secret.hpp"
#include "base/time.hpp"

namespace app_core::services {

struct VaultInfo {
  std::string vault_id;
  std::int64_t version = 0;
  std::optional<std::string> name;
  friend bool operator==(const VaultInfo&, const VaultInfo&) = default;
};

// The id itself up to 8 characters, else its first 8 and "…".
std::string vault_id_short(std::string_view vault_id);

struct VaultListEntry {
  std::string id;
  std::string name;
  bool is_shared = false;
  bool primary = false;  // the account's first vault, which cannot be deleted
  // How many items of an import or restore a stop cut short the last
  // unlock took back from it; none when it found nothing to take back.
  std::optional<std::int64_t> import_taken_back{};
  friend bool operator==(const VaultListEntry&, const VaultListEntry&) = default;
};

struct DeletedVaultEntry {
  std::string id;
  std::string name;
  QDateTime deleted_at;  // local time
  std::int64_t item_count = 0;
  friend bool operator==(const DeletedVaultEntry&, const DeletedVaultEntry&) = default;
};

class VaultInfoService {
 public:
  virtual ~VaultInfoService() = default;

  virtual Task<VaultInfo> get() = 0;
  virtual Task<std::string> current_vault_id() = 0;
  virtual Task<void> set_active_vault(const std::string& vault_id) = 0;
  virtual Task<std::string> new_vault_id() = 0;
  virtual Task<std::vector<VaultListEntry>> list_vaults() = 0;
  virtual Task<VaultListEntry> create_named_vault(const std::string& name, const std::string& vault_id) = 0;
  virtual Task<void> rename_vault(const std::string& vault_id, const std::string& name) = 0;
  virtual Task<void> delete_vault(const std::string& vault_id) = 0;
  virtual Task<std::vector<DeletedVaultEntry>> list_deleted_vaults() = 0;
  virtual Task<std::string> restore_deleted_vault(const std::string& deleted_id) = 0;
  virtual Task<void> purge_deleted_vault(const std::string& deleted_id) = 0;
  virtual Task<std::int64_t> move_all_items(const std::string& source_vault_id, const std::string& target_vault_id) = 0;
  virtual Task<std::int64_t> vault_item_count(const std::string& vault_id) = 0;
  virtual Task<void> set_master_password_hint(const std::optional<std::string>& hint) = 0;
  virtual Task<std::optional<std::string>> master_password_hint() = 0;
  virtual Task<void> reset_master_password_with_recovery_key(const base::SecretString& new_password,
                                                             const base::SecretString& recovery_key) = 0;
  virtual Task<base::SecretString> setup_recovery_key() = 0;
  virtual Task<std::optional<std::string>> account_fingerprint() = 0;
  virtual Task<void> erase_local_data() = 0;
};

// Without a core: one unnamed vault "default", nothing to list; what only
// the core can do fails.
class StubVaultInfoService final : public VaultInfoService {
 public:
  explicit StubVaultInfoService(const base::Clock& clock = base::system_clock()) : clock_(clock) {}

  Task<VaultInfo> get() override;
  Task<std::string> current_vault_id() override;
  Task<void> set_active_vault(const std::string& vault_id) override;
  Task<std::string> new_vault_id() override;
  Task<std::vector<VaultListEntry>> list_vaults() override;
  Task<VaultListEntry> create_named_vault(const std::string& name, const std::string& vault_id) override;
  Task<void> rename_vault(const std::string& vault_id, const std::string& name) override;
  Task<void> delete_vault(const std::string& vault_id) override;
  Task<std::vector<DeletedVaultEntry>> list_deleted_vaults() override;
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
  const base::Clock& clock_;
};

inline constexpr std::string_view stub_recovery_key_message =
    "StubVaultInfoService 不能生成恢复密钥 —— app 入口必须 override 成 FFI 实现";

extern const state::ServiceProvider<VaultInfoService> vault_info_service_provider;

// The active vault's id; invalidated after a switch, a create or a delete.
extern const state::AsyncProvider<std::string, ServiceError> current_vault_id_provider;

// The named vaults; invalidated after a switch, a create, a rename or a delete.
extern const state::AsyncProvider<std::vector<VaultListEntry>, ServiceError> vault_list_provider;

// The current vault's information, read again at each unlock and switch.
extern const state::AsyncProvider<VaultInfo, ServiceError> vault_info_provider;

// The deleted vaults in the service's order, counted by the sidebar's
// trash entry; invalidated after a delete, a restore or a purge.
extern const state::AsyncProvider<std::vector<DeletedVaultEntry>, ServiceError> deleted_vaults_provider;

}  // namespace app_core::services
