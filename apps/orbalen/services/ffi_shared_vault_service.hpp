// Shared vaults over the core: one core call per operation, records mapped
// to the app models; core failures pass on as their text form.
#pragma once

#include "app_core/services/shared_vault_service.hpp"

namespace apps::orbalen::bridge {
// A forward declaration is enough here, as both classes below keep only a reference; a source file
// that calls through `api_` needs the generated header with the full type.
class ZelviBridgeApi;
struct SharedVaultSummary;
}  // namespace apps::orbalen::bridge

namespace apps::orbalen::services {

// The core's unsigned member count as a signed one, saturating.
std::int64_t member_count_of(std::uint64_t count) noexcept;

// Holds no state but the bridge reference: nothing such as an identity or a member list is kept
// between calls, so a caller that needs fresh values asks again.
class FfiSharedVaultService final : public app_core::services::SharedVaultService {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;
  using Identity = app_core::services::SharedIdentity;
  using Summary = app_core::services::SharedVaultSummary;

  // The bridge is borrowed, not owned: it must outlive this service and whatever still calls
  // through it.
  explicit FfiSharedVaultService(bridge::ZelviBridgeApi& api) : api_(api) {}

  // Having no storage is a value (an empty optional) and not a failure, so callers check the
  // task's error first and the optional after it. `get_self_identity` answers the same way.
  Task<std::optional<app_core::services::SharedStorage>> get_shared_storage() override;
  Task<app_core::services::SharedStorage> connect_shared_storage(
      const app_core::services::SharedStorageConnection& connection) override;
  Task<std::optional<Identity>> get_self_identity() override;
  Task<Identity> enable_sharing(const std::optional<std::string>& display_name,
                                const base::SecretString& master_password, const std::string& email) override;
  Task<Identity> rotate_self_identity(const base::SecretString& master_password) override;
  Task<Identity> fetch_remote_identity(const std::string& shared_vault_id, const std::string& email) override;
  Task<Summary> create_shared_vault(const base::SecretString& master_password, const std::string& name) override;
  Task<std::vector<Summary>> list_my_shared_vaults() override;
  Task<std::vector<app_core::services::SharedInvite>> list_shared_invites() override;
  Task<Summary> accept_shared_invite(bool fingerprint_confirmed, const base::SecretString& master_password,
                                     const std::string& vault_name, const std::string& shared_vault_id) override;
  // Five of the six parameters are plain strings, so the compiler cannot catch two that are
  // swapped. Note that `public_key_b` comes first and `public_key_a` last, with the password
  // between the strings.
  Task<app_core::services::SharedMember> add_shared_member(const std::string& public_key_b,
                                                           const base::SecretString& master_password,
                                                           const std::string& email, const std::string& role,
                                                           const std::string& shared_vault_id,
                                                           const std::string& public_key_a) override;
  Task<std::vector<app_core::services::SharedMember>> list_shared_members(const std::string& shared_vault_id) override;

 private:
  bridge::ZelviBridgeApi& api_;
};

// The shared-vault operations that answer with no value: success is a completed task, and the
// error is all there is to read.
class FfiSharedVaultBridgeCalls final : public app_core::services::SharedVaultBridgeCalls {
 public:
  explicit FfiSharedVaultBridgeCalls(bridge::ZelviBridgeApi& api) : api_(api) {}

  app_core::services::Task<void> publish_self_identity(const base::SecretString& master_password) override;
  app_core::services::Task<void> clear_identity_pin(const std::string& user_id) override;
  // The vault's id comes before the user's; both are strings, so keep this order at each call.
  app_core::services::Task<void> remove_shared_member(const base::SecretString& master_password,
                                                      const std::string& shared_vault_id,
                                                      const std::string& user_id) override;

 private:
  bridge::ZelviBridgeApi& api_;
};

}  // namespace apps::orbalen::services
