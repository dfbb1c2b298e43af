// The bridge's entries of the shared-vault functions, on the process's state.
#include "generated/safecore/api/shared_vault/functions.hpp"

#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/invites.hpp"
#include "safecore/api/shared_vault/members.hpp"
#include "safecore/api/shared_vault/pins.hpp"
#include "safecore/api/shared_vault/removal.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/shared_vault/vaults.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::shared_vault {

// The call inside has the same name, but its leading CoreState argument selects the overload that
// does the work, so the entry does not call itself. ffi_result brings that overload's result into
// the FfiError form the bridge returns. The entries below follow the same pattern.
std::expected<IdentityInfo, FfiError> enable_sharing(std::string user_id, base::SecretString master_password,
                                                     std::optional<std::string> display_name,
                                                     std::optional<std::string> device_hint) {
  // The password is lent as a view into this function's own parameter, which lives until the
  // return, while the two optional texts are handed over.
  return ffi_result(enable_sharing(session::core_state(), user_id, master_password.view(), std::move(display_name),
                                   std::move(device_hint)));
}

// Success has two forms, an identity or an empty optional, so a caller has to check for an error
// first and then for a value.
std::expected<std::optional<IdentityInfo>, FfiError> get_self_identity() {
  return ffi_result(get_self_identity(session::core_state()));
}

// Taken by value, the secret belongs to this call and ends with it; the view passed on must not be
// kept beyond that.
std::expected<IdentityInfo, FfiError> rotate_self_identity(base::SecretString master_password) {
  return ffi_result(rotate_self_identity(session::core_state(), master_password.view()));
}

// There is no value to return: an expected without an error is the whole answer.
std::expected<void, FfiError> clear_identity_pin(std::string user_id) {
  return ffi_result(clear_identity_pin(session::core_state(), user_id));
}

std::expected<std::vector<PinnedIdentity>, FfiError> list_pinned_identities() {
  return ffi_result(list_pinned_identities(session::core_state()));
}

// The settings for every kind of storage arrive side by side as optionals. Which of them are set
// is not looked at here; they go on together with the kind.
std::expected<SharedStorageInfo, FfiError> connect_shared_storage(
    std::string kind, std::optional<std::string> folder_path, std::optional<std::string> webdav_url,
    std::optional<std::string> webdav_username, std::optional<base::SecretString> webdav_password,
    std::optional<std::string> webdav_cert_sha256, std::optional<std::string> s3_bucket,
    std::optional<std::string> s3_region, std::optional<std::string> s3_access_key,
    std::optional<base::SecretString> s3_secret_key, std::optional<std::string> s3_endpoint) {
  // Filled by position, so the order must follow the members of StorageArguments. Neighbours often
  // share a type: bucket and region swapped would still compile and end up in each other's place.
  StorageArguments arguments{std::move(folder_path),     std::move(webdav_url),         std::move(webdav_username),
                             std::move(webdav_password), std::move(webdav_cert_sha256), std::move(s3_bucket),
                             std::move(s3_region),       std::move(s3_access_key),      std::move(s3_secret_key),
                             std::move(s3_endpoint)};
  return ffi_result(connect_shared_storage(session::core_state(), kind, std::move(arguments)));
}

// As with get_self_identity, an empty optional is a success and not an error.
std::expected<std::optional<SharedStorageInfo>, FfiError> get_shared_storage() {
  return ffi_result(get_shared_storage(session::core_state()));
}

std::expected<void, FfiError> disconnect_shared_storage() {
  return ffi_result(disconnect_shared_storage(session::core_state()));
}

std::expected<void, FfiError> publish_self_identity(base::SecretString master_password) {
  return ffi_result(publish_self_identity(session::core_state(), master_password.view()));
}

// An absent vault id is passed on as absent, not as an empty text, so the overload can tell the
// two apart.
std::expected<IdentityInfo, FfiError> fetch_remote_identity(std::string user_id,
                                                            std::optional<std::string> shared_vault_id) {
  return ffi_result(fetch_remote_identity(session::core_state(), user_id, shared_vault_id));
}

std::expected<SharedVaultSummary, FfiError> create_shared_vault(base::SecretString master_password, std::string name) {
  return ffi_result(create_shared_vault(session::core_state(), master_password.view(), name));
}

std::expected<std::vector<SharedVaultSummary>, FfiError> list_my_shared_vaults() {
  return ffi_result(list_my_shared_vaults(session::core_state()));
}

// The id travels as the text the caller gave; it is not parsed in this entry.
std::expected<std::vector<MemberInfo>, FfiError> list_shared_members(std::string shared_vault_id) {
  return ffi_result(list_shared_members(session::core_state(), shared_vault_id));
}

std::expected<MemberInfo, FfiError> add_shared_member(base::SecretString master_password, std::string shared_vault_id,
                                                      std::string user_id, std::string x25519_pk_b64,
                                                      std::string ed25519_pk_b64, std::string role,
                                                      bool fingerprint_confirmed) {
  // Also filled by position, with four texts in a row: the X25519 key comes before the Ed25519
  // key, and the compiler would not notice them exchanged.
  NewMember member{std::move(user_id), std::move(x25519_pk_b64), std::move(ed25519_pk_b64), std::move(role),
                   fingerprint_confirmed};
  return ffi_result(
      add_shared_member(session::core_state(), master_password.view(), shared_vault_id, std::move(member)));
}

std::expected<std::vector<SharedInvite>, FfiError> list_shared_invites() {
  return ffi_result(list_shared_invites(session::core_state()));
}

// The confirmation flag is the caller's statement and is forwarded unchanged; a false value is not
// turned away at this level.
std::expected<SharedVaultSummary, FfiError> accept_shared_invite(base::SecretString master_password,
                                                                 std::string shared_vault_id, std::string name,
                                                                 bool fingerprint_confirmed) {
  return ffi_result(accept_shared_invite(session::core_state(), master_password.view(), shared_vault_id, name,
                                         fingerprint_confirmed));
}

std::expected<void, FfiError> remove_shared_member(base::SecretString master_password, std::string shared_vault_id,
                                                   std::string user_id) {
  // Vault id and user id are both plain texts, so their order has to match the overload's: vault
  // first, then the member to remove.
  return ffi_result(remove_shared_member(session::core_state(), master_password.view(), shared_vault_id, user_id));
}

}  // namespace safecore::api::shared_vault
