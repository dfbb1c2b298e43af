// The UI's thin front to shared vaults: each operation one core call, the
// core's record turned into an app model. There is no stub: unbound, the
// provider refuses to be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "base/secret.hpp"

namespace app_core::state {
class Scope;
}

namespace app_core::services {

struct SharedStorage {
  std::string kind;  // "webdav" or "local_folder"
  std::string description;
  friend bool operator==(const SharedStorage&, const SharedStorage&) = default;
};

struct SharedIdentity {
  std::string user_id;
  std::string public_key_a;
  std::string public_key_b;
  std::string fingerprint;
  std::optional<std::string> display_name;
  std::optional<std::string> pin_status;  // "changed": the keys differ from the pinned ones
  friend bool operator==(const SharedIdentity&, const SharedIdentity&) = default;
};

struct SharedVaultSummary {
  std::string shared_vault_id;
  std::string name;
  std::string role;
  std::int64_t member_count = 0;
  std::optional<std::string> local_vault_id;
  friend bool operator==(const SharedVaultSummary&, const SharedVaultSummary&) = default;
};

struct SharedInvite {
  std::string shared_vault_id;
  std::string vault_name;
  std::string inviter;
  std::string fingerprint;
  std::optional<std::string> key_status;
  bool from_self = false;
  friend bool operator==(const SharedInvite&, const SharedInvite&) = default;
};

struct SharedMember {
  std::string user_id;
  std::string role;
  std::string fingerprint;
  friend bool operator==(const SharedMember&, const SharedMember&) = default;
};

struct SharedStorageConnection {
  std::string kind;
  std::optional<std::string> folder_path;
  std::optional<std::string> webdav_url;
  std::optional<std::string> webdav_username;
  std::optional<base::SecretString> webdav_password;
  std::optional<std::string> webdav_cert_sha256;
};

// What the join dialog sends as the fingerprint confirmation: an invitation
// from the user's own other computer needs no comparison.
bool invite_confirmation(const SharedInvite& invite, bool box_checked) noexcept;

class SharedVaultService {
 public:
  virtual ~SharedVaultService() = default;

  virtual Task<std::optional<SharedStorage>> get_shared_storage() = 0;
  virtual Task<SharedStorage> connect_shared_storage(const SharedStorageConnection& connection) = 0;
  virtual Task<std::optional<SharedIdentity>> get_self_identity() = 0;
  virtual Task<SharedIdentity> enable_sharing(const std::optional<std::string>& display_name,
                                              const base::SecretString& master_password, const std::string& email) = 0;
  virtual Task<SharedIdentity> rotate_self_identity(const base::SecretString& master_password) = 0;
  virtual Task<SharedIdentity> fetch_remote_identity(const std::string& shared_vault_id, const std::string& email) = 0;
  virtual Task<SharedVaultSummary> create_shared_vault(const base::SecretString& master_password,
                                                       const std::string& name) = 0;
  virtual Task<std::vector<SharedVaultSummary>> list_my_shared_vaults() = 0;
  virtual Task<std::vector<SharedInvite>> list_shared_invites() = 0;
  virtual Task<SharedVaultSummary> accept_shared_invite(bool fingerprint_confirmed,
                                                        const base::SecretString& master_password,
                                                        const std::string& vault_name,
                                                        const std::string& shared_vault_id) = 0;
  virtual Task<SharedMember> add_shared_member(const std::string& public_key_b,
                                               const base::SecretString& master_password, const std::string& email,
                                               const std::string& role, const std::string& shared_vault_id,
                                               const std::string& public_key_a) = 0;
  virtual Task<std::vector<SharedMember>> list_shared_members(const std::string& shared_vault_id) = 0;
};

// The three core calls the shared-vault screens make themselves rather than
// through the service: publishing the own identity, forgetting a pinned
// identity, and removing a member (which re-keys the vault).
class SharedVaultBridgeCalls {
 public:
  virtual ~SharedVaultBridgeCalls() = default;
  virtual Task<void> publish_self_identity(const base::SecretString& master_password) = 0;
  virtual Task<void> clear_identity_pin(const std::string& user_id) = 0;
  virtual Task<void> remove_shared_member(const base::SecretString& master_password, const std::string& shared_vault_id,
                                          const std::string& user_id) = 0;
};

extern const state::ServiceProvider<SharedVaultBridgeCalls> shared_vault_bridge_calls_provider;

// Raised by one each time a sync reports this user removed from a shared vault.
extern const state::StateProvider<std::int64_t> shared_vault_removed_provider;
// The titles of the changes made on this device that had not synced when the
// last removal took its copy away; set before the count above is raised.
extern const state::StateProvider<std::vector<std::string>> shared_vault_removed_unsynced_provider;

// A failed sync that says this user was removed from a shared vault (by the
// error's kind; an older core's text marker too).
bool is_shared_vault_removal(const ServiceError& error);
// Keeps the removal's unsynced titles and raises the removal count.
void note_shared_vault_removed(state::Scope& scope, const ServiceError& error);

extern const state::ServiceProvider<SharedVaultService> shared_vault_service_provider;

// What the shared-vault pages watch; each reloads only when invalidated.
extern const state::AsyncProvider<std::optional<SharedStorage>, ServiceError> shared_storage_provider;
extern const state::AsyncProvider<std::optional<SharedIdentity>, ServiceError> self_identity_provider;
extern const state::AsyncProvider<std::vector<SharedVaultSummary>, ServiceError> my_shared_vaults_provider;
extern const state::AsyncProvider<std::vector<SharedInvite>, ServiceError> shared_invites_provider;
// One member per shared vault id: that vault's members.
extern const state::Family<std::string, state::AsyncProvider<std::vector<SharedMember>, ServiceError>>
    shared_vault_members_provider;

}  // namespace app_core::services
