/*
 * Gives ready-made answers for the vault registry when no core is behind it, and defines the
 * providers through which screens ask whichever service is bound. The stub keeps no vault state:
 * queries give empty or default values, switching and renaming report success without recording
 * anything, and work that needs stored data or keys fails. Each async provider takes the service
 * through the service provider and turns a failure there into a failed task, so a screen sees a
 * ServiceError either way.
 */
#include "app_core/services/vault_info_service.hpp"

#include <string>

namespace app_core::services {

namespace {

// Wraps a value in a task that is already complete. Callers name T where the argument's own type
// differs: a plain 0 would deduce int and std::nullopt its own type, and neither task would fit
// the declared return type.
template <class T>
Task<T> ready(T value) {
  return async::ready_future<T, ServiceError>(std::move(value));
}

}  // namespace

// For display only, since different ids can shorten to the same text: "v_1700000000000" and
// "v_1700001234567" both give "v_170000…". "default", with 7 characters, comes back whole.
std::string vault_id_short(std::string_view vault_id) {
  // Ids are ASCII ("default", "v_" and hex digits), so bytes are characters.
  if (vault_id.size() <= 8) return std::string(vault_id);
  // The ellipsis is one character but three bytes in UTF-8, so the result can be 11 bytes long.
  return std::string(vault_id.substr(0, 8)) + "\u2026";
}

Task<VaultInfo> StubVaultInfoService::get() {
  return ready(VaultInfo{"00000000-0000-0000-0000-000000000000", 1, std::nullopt});
}
Task<std::string> StubVaultInfoService::current_vault_id() { return ready(std::string("default")); }
Task<void> StubVaultInfoService::set_active_vault(const std::string&) { return done_task(); }
// The time comes from the clock given to the constructor, which is held by reference and must
// outlive the service. At 1700000000000 the id is "v_1700000000000".
Task<std::string> StubVaultInfoService::new_vault_id() { return ready("v_" + std::to_string(clock_.unix_ms())); }
Task<std::vector<VaultListEntry>> StubVaultInfoService::list_vaults() { return ready(std::vector<VaultListEntry>{}); }
// Echoes the caller's name and id as an entry neither shared nor primary. Nothing is recorded, so
// list_vaults() stays empty afterwards.
Task<VaultListEntry> StubVaultInfoService::create_named_vault(const std::string& name, const std::string& vault_id) {
  return ready(VaultListEntry{vault_id, name, false, false});
}
Task<void> StubVaultInfoService::rename_vault(const std::string&, const std::string&) { return done_task(); }
Task<void> StubVaultInfoService::delete_vault(const std::string&) { return refused_task<void>("stub"); }
Task<std::vector<DeletedVaultEntry>> StubVaultInfoService::list_deleted_vaults() {
  return ready(std::vector<DeletedVaultEntry>{});
}
Task<std::string> StubVaultInfoService::restore_deleted_vault(const std::string&) {
  return refused_task<std::string>("stub");
}
Task<void> StubVaultInfoService::purge_deleted_vault(const std::string&) { return refused_task<void>("stub"); }
Task<std::int64_t> StubVaultInfoService::move_all_items(const std::string&, const std::string&) {
  return ready<std::int64_t>(0);
}
Task<std::int64_t> StubVaultInfoService::vault_item_count(const std::string&) { return ready<std::int64_t>(0); }
Task<void> StubVaultInfoService::set_master_password_hint(const std::optional<std::string>&) {
  return refused_task<void>("stub");
}
// Having no hint is an answer, not a failure, so reading one succeeds with none while setting one
// is refused.
Task<std::optional<std::string>> StubVaultInfoService::master_password_hint() {
  return ready<std::optional<std::string>>(std::nullopt);
}
Task<void> StubVaultInfoService::reset_master_password_with_recovery_key(const base::SecretString&,
                                                                         const base::SecretString&) {
  return refused_task<void>("stub");
}
Task<base::SecretString> StubVaultInfoService::setup_recovery_key() {
  return refused_task<base::SecretString>(stub_recovery_key_message);
}
Task<std::optional<std::string>> StubVaultInfoService::account_fingerprint() {
  return ready<std::optional<std::string>>(std::nullopt);
}
// Nothing is stored without a core, so nothing is erased; failing keeps a
// caller from reporting an erase that did not happen.
Task<void> StubVaultInfoService::erase_local_data() { return refused_task<void>("stub"); }

}  // namespace app_core::services

namespace app_core::services {

// The stub is the default binding; an app with a core overrides it.
const state::ServiceProvider<VaultInfoService> vault_info_service_provider(
    "vaultInfoServiceProvider",
    [](state::Watch&) -> std::shared_ptr<VaultInfoService> { return std::make_shared<StubVaultInfoService>(); });

// Only the service's error message is carried over, because the task fails with a ServiceError of
// its own.
const state::AsyncProvider<std::string, ServiceError> current_vault_id_provider(
    "currentVaultIdProvider", [](state::Watch& watch) -> Task<std::string> {
      auto service = watch(vault_info_service_provider);
      if (!service) return Task<std::string>::failed(ServiceError{service.error().message});
      return (*service)->current_vault_id();
    });

const state::AsyncProvider<std::vector<VaultListEntry>, ServiceError> vault_list_provider(
    "vaultListProvider", [](state::Watch& watch) -> Task<std::vector<VaultListEntry>> {
      auto service = watch(vault_info_service_provider);
      if (!service) return Task<std::vector<VaultListEntry>>::failed(ServiceError{service.error().message});
      return (*service)->list_vaults();
    });

// Depends on the service but not on current_vault_id_provider: a switch of vault happens inside
// the service, so this has to be invalidated along with the id.
const state::AsyncProvider<VaultInfo, ServiceError> vault_info_provider(
    "vaultInfoProvider", [](state::Watch& watch) -> Task<VaultInfo> {
      auto service = watch(vault_info_service_provider);
      if (!service) return Task<VaultInfo>::failed(ServiceError{service.error().message});
      return (*service)->get();
    });

const state::AsyncProvider<std::vector<DeletedVaultEntry>, ServiceError> deleted_vaults_provider(
    "deletedVaultsProvider", [](state::Watch& watch) -> Task<std::vector<DeletedVaultEntry>> {
      auto service = watch(vault_info_service_provider);
      if (!service) return Task<std::vector<DeletedVaultEntry>>::failed(ServiceError{service.error().message});
      return (*service)->list_deleted_vaults();
    });

}  // namespace app_core::services
