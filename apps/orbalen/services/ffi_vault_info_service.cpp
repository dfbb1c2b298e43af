/*
 * Turns the vault interface's calls into bridge calls and hands back their results as
 * service-layer tasks. Replies that need no reshaping go through passed, while record and count
 * replies go through mapped with a small conversion lambda. The object keeps no vault state of its
 * own, only the bridge reference and a list of clean-up steps. Those steps matter solely to
 * erase_local_data, which first resets the core and then walks the list through run_steps.
 * erased_account_steps builds such a list for the constructor to take.
 */
#include "apps/orbalen/services/ffi_vault_info_service.hpp"

#include <memory>
#include <utility>

#include "apps/orbalen/services/ffi_biometric_service.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/records/vaults.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;
using core::ServiceError;

namespace {

// Shared by every row of list_vaults. The initialiser is positional and the two flags sit side by
// side, so swapping shared and primary would still compile.
core::VaultListEntry list_entry(const bridge::VaultRef& ref) {
  core::VaultListEntry entry{ref.id, ref.name, ref.shared, ref.primary};
  // The bridge field may be empty; the entry then keeps its own default for it.
  if (ref.import_taken_back) entry.import_taken_back = *ref.import_taken_back;
  return entry;
}

core::DeletedVaultEntry deleted_entry(const bridge::DeletedVault& vault) {
  // deleted_at counts milliseconds since the Unix epoch and is presented in this computer's time
  // zone, so 0 becomes midnight UTC on 1 January 1970 shown as local time.
  return {vault.deleted_id, vault.name, QDateTime::fromMSecsSinceEpoch(vault.deleted_at, Qt::LocalTime),
          static_cast<std::int64_t>(vault.item_count)};
}

// Runs the steps one after another; a failing step is logged and the rest
// still run, so one stuck store does not keep the others' secrets.
core::Task<void> run_steps(std::shared_ptr<std::vector<FfiVaultInfoService::ForgetStep>> steps, std::size_t next) {
  // Ends the recursion, and also makes an empty list finish at once.
  if (next >= steps->size()) return app_core::async::ready_future<ServiceError>();
  // The next step starts only from this continuation, so two steps never overlap. Capturing the
  // shared pointer keeps the list alive while a step is pending.
  return (*steps)[next]().then(nullptr, [steps, next](core::Task<void>::Result result) {
    // The error stops here and is not returned. With three steps where the second fails, index 1
    // is logged, index 2 still runs, and index 3 ends the chain as a success.
    if (!result) base::log_failure("erase: forgetting local secrets failed", result.error().message);
    return run_steps(steps, next + 1);
  });
}

}  // namespace

// Only a reference to the bridge is kept, so it must outlive this service.
FfiVaultInfoService::FfiVaultInfoService(bridge::ZelviBridgeApi& api, std::vector<ForgetStep> after_erase)
    : api_(api), after_erase_(std::move(after_erase)) {}

core::Task<core::VaultInfo> FfiVaultInfoService::get() {
  return mapped<core::VaultInfo>(api_.get_vault_info(), [](bridge::VaultInfoDto info) {
    return core::VaultInfo{info.id, static_cast<std::int64_t>(info.schema_version), info.name};
  });
}

core::Task<std::string> FfiVaultInfoService::current_vault_id() { return passed(api_.current_vault_id()); }

core::Task<void> FfiVaultInfoService::set_active_vault(const std::string& vault_id) {
  return passed(api_.set_active_vault(vault_id));
}

core::Task<std::string> FfiVaultInfoService::new_vault_id() { return passed(api_.new_vault_id()); }

core::Task<std::vector<core::VaultListEntry>> FfiVaultInfoService::list_vaults() {
  return mapped<std::vector<core::VaultListEntry>>(api_.list_vaults(), [](std::vector<bridge::VaultRef> refs) {
    std::vector<core::VaultListEntry> entries;
    entries.reserve(refs.size());
    for (const auto& ref : refs) entries.push_back(list_entry(ref));
    return entries;
  });
}

core::Task<core::VaultListEntry> FfiVaultInfoService::create_named_vault(const std::string& name,
                                                                         const std::string& vault_id) {
  // The bridge takes the id first and the name second, the reverse of this method. Both are
  // strings, so the compiler would not notice a mix-up.
  return mapped<core::VaultListEntry>(api_.create_named_vault(vault_id, name), [](bridge::VaultRef ref) {
    // A newly created vault is reported as neither shared nor primary, without reading those flags
    // from the reply; list_vaults does read them.
    return core::VaultListEntry{ref.id, ref.name, false, false};
  });
}

core::Task<void> FfiVaultInfoService::rename_vault(const std::string& vault_id, const std::string& name) {
  return passed(api_.rename_vault(vault_id, name));
}

core::Task<void> FfiVaultInfoService::delete_vault(const std::string& vault_id) {
  return passed(api_.delete_vault(vault_id));
}

core::Task<std::vector<core::DeletedVaultEntry>> FfiVaultInfoService::list_deleted_vaults() {
  return mapped<std::vector<core::DeletedVaultEntry>>(api_.list_deleted_vaults(),
                                                      [](std::vector<bridge::DeletedVault> vaults) {
                                                        std::vector<core::DeletedVaultEntry> entries;
                                                        entries.reserve(vaults.size());
                                                        for (const auto& vault : vaults)
                                                          entries.push_back(deleted_entry(vault));
                                                        return entries;
                                                      });
}

core::Task<std::string> FfiVaultInfoService::restore_deleted_vault(const std::string& deleted_id) {
  return passed(api_.restore_deleted_vault(deleted_id));
}

core::Task<void> FfiVaultInfoService::purge_deleted_vault(const std::string& deleted_id) {
  return passed(api_.purge_deleted_vault(deleted_id));
}

core::Task<std::int64_t> FfiVaultInfoService::move_all_items(const std::string& source_vault_id,
                                                             const std::string& target_vault_id) {
  // The 32-bit count always fits the signed 64-bit result, even at its maximum of 4294967295.
  return mapped<std::int64_t>(api_.move_all_items(source_vault_id, target_vault_id),
                              [](std::uint32_t moved) { return static_cast<std::int64_t>(moved); });
}

core::Task<std::int64_t> FfiVaultInfoService::vault_item_count(const std::string& vault_id) {
  return mapped<std::int64_t>(api_.vault_item_count(vault_id),
                              [](std::uint32_t count) { return static_cast<std::int64_t>(count); });
}

core::Task<void> FfiVaultInfoService::set_master_password_hint(const std::optional<std::string>& hint) {
  return passed(api_.set_master_password_hint(hint));
}

core::Task<std::optional<std::string>> FfiVaultInfoService::master_password_hint() {
  return passed(api_.master_password_hint());
}

core::Task<void> FfiVaultInfoService::reset_master_password_with_recovery_key(const base::SecretString& new_password,
                                                                              const base::SecretString& recovery_key) {
  // The bridge wants the recovery key before the new password, the opposite of this signature, and
  // both have the same type.
  return passed(api_.reset_master_password_with_recovery_key(recovery_key, new_password));
}

core::Task<base::SecretString> FfiVaultInfoService::setup_recovery_key() { return passed(api_.setup_recovery_key()); }

core::Task<std::optional<std::string>> FfiVaultInfoService::account_fingerprint() {
  return passed(api_.account_fingerprint());
}

// Nothing is removed here; the returned steps act when called. They hold references, so the
// biometric service and the store must outlive whatever keeps the list.
std::vector<FfiVaultInfoService::ForgetStep> erased_account_steps(FfiBiometricService& biometric,
                                                                  core::CredentialStore& store) {
  return {
      [&biometric] { return biometric.forget_key(); },
      [&store] { return store.remove(core::relay_auth_key_entry()); },
      [&store] { return store.remove(core::account_token_entry()); },
  };
}

core::Task<void> FfiVaultInfoService::erase_local_data() {
  // A copy leaves after_erase_ intact for a later call, and lets the chain run without touching
  // this object's members.
  auto steps = std::make_shared<std::vector<ForgetStep>>(after_erase_);
  return across<void>(api_.reset_local_data(), [steps](bridge::Future<void>::Result reset) -> core::Task<void> {
    // If the core reset fails, no step runs, so the stored keys stay alongside data that was not
    // reported erased.
    if (!reset) return core::Task<void>::failed(ServiceError{reset.error().message()});
    // From here on the outcome is success even when a step fails, since run_steps only logs those
    // errors.
    return run_steps(steps, 0);
  });
}

}  // namespace apps::orbalen::services
