/*
 * Carries the shared vault operations to the core and turns its records into the app's own models,
 * so callers never handle bridge types. Small converters build one model each; `each` applies them
 * to lists and `maybe` to answers that may be absent, while calls without a result pass straight
 * through. No state is kept between calls and no input is checked here. Several methods take their
 * arguments in another order than the bridge does, so compare both signatures before changing a
 * call.
 */
#include "apps/orbalen/services/ffi_shared_vault_service.hpp"

#include <limits>

#include "apps/orbalen/services/service_task.hpp"
#include "generated/apps/orbalen/bridge/records/shared_vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;

// Caps the count at the largest signed value, since a plain cast could turn a huge count negative:
// 3 stays 3, while 9223372036854775808 becomes 9223372036854775807.
std::int64_t member_count_of(std::uint64_t count) noexcept {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(count > largest ? largest : count);
}

namespace {

// Like the converters below, this fills the model by position, so the order of the values must
// follow the order of the model's fields.
core::SharedStorage storage_of(const bridge::SharedStorageInfo& info) { return {info.provider, info.location}; }

// Two fields of the same type swapped here would still compile, for instance the two public keys,
// and the model would then show one as the other.
core::SharedIdentity identity_of(const bridge::IdentityInfo& info) {
  return {info.user_id,     info.x25519_public_key, info.ed25519_public_key,
          info.fingerprint, info.display_name,      info.pin_state};
}

// The member count is the one value that is changed on the way, from unsigned to signed.
core::SharedVaultSummary summary_of(const bridge::SharedVaultSummary& summary) {
  return {summary.shared_vault_id, summary.name, summary.role, member_count_of(summary.member_count),
          summary.local_vault_id};
}

core::SharedInvite invite_of(const bridge::SharedInvite& invite) {
  return {invite.shared_vault_id,     invite.name,      invite.invited_by,
          invite.inviter_fingerprint, invite.pin_state, invite.self_created};
}

core::SharedMember member_of(const bridge::MemberInfo& member) {
  return {member.user_id, member.role, member.fingerprint};
}

// Converts a list record by record, keeping order and repeats; an empty list gives an empty list.
// The caller names the model type U, while the record type and the converter are deduced from the
// arguments.
template <class U, class T, class Map>
core::Task<std::vector<U>> each(bridge::Future<std::vector<T>> call, Map map) {
  return mapped<std::vector<U>>(std::move(call), [map](std::vector<T> records) {
    std::vector<U> models;
    models.reserve(records.size());
    for (const auto& record : records) models.push_back(map(record));
    return models;
  });
}

// Keeps "nothing there" apart from a failure: an absent record becomes an empty optional in a
// successful task, and the converter runs just for a present one.
template <class U, class T, class Map>
core::Task<std::optional<U>> maybe(bridge::Future<std::optional<T>> call, Map map) {
  return mapped<std::optional<U>>(std::move(call), [map](std::optional<T> record) -> std::optional<U> {
    if (!record) return std::nullopt;
    return map(*record);
  });
}

}  // namespace

core::Task<std::optional<core::SharedStorage>> FfiSharedVaultService::get_shared_storage() {
  return maybe<core::SharedStorage>(api_.get_shared_storage(), storage_of);
}

// All the connection's fields are handed over whatever its kind, the folder path beside the WebDAV
// values, without a check that they fit together.
core::Task<core::SharedStorage> FfiSharedVaultService::connect_shared_storage(const core::SharedStorageConnection& c) {
  return mapped<core::SharedStorage>(api_.connect_shared_storage(c.kind, c.folder_path, c.webdav_url, c.webdav_username,
                                                                 c.webdav_password, c.webdav_cert_sha256),
                                     [](bridge::SharedStorageInfo info) { return storage_of(info); });
}

core::Task<std::optional<core::SharedIdentity>> FfiSharedVaultService::get_self_identity() {
  return maybe<core::SharedIdentity>(api_.get_self_identity(), identity_of);
}

// The bridge takes the email first and the display name last, the reverse of this signature. An
// absent display name is passed on as absent.
core::Task<core::SharedIdentity> FfiSharedVaultService::enable_sharing(const std::optional<std::string>& display_name,
                                                                       const base::SecretString& master_password,
                                                                       const std::string& email) {
  return mapped<core::SharedIdentity>(api_.enable_sharing(email, master_password, display_name),
                                      [](bridge::IdentityInfo info) { return identity_of(info); });
}

core::Task<core::SharedIdentity> FfiSharedVaultService::rotate_self_identity(
    const base::SecretString& master_password) {
  return mapped<core::SharedIdentity>(api_.rotate_self_identity(master_password),
                                      [](bridge::IdentityInfo info) { return identity_of(info); });
}

// Both arguments are plain strings and the bridge wants them the other way round, so the compiler
// would not notice a mix-up of the email and the vault id.
core::Task<core::SharedIdentity> FfiSharedVaultService::fetch_remote_identity(const std::string& shared_vault_id,
                                                                              const std::string& email) {
  return mapped<core::SharedIdentity>(api_.fetch_remote_identity(email, shared_vault_id),
                                      [](bridge::IdentityInfo info) { return identity_of(info); });
}

core::Task<core::SharedVaultSummary> FfiSharedVaultService::create_shared_vault(
    const base::SecretString& master_password, const std::string& name) {
  return mapped<core::SharedVaultSummary>(api_.create_shared_vault(master_password, name),
                                          [](bridge::SharedVaultSummary summary) { return summary_of(summary); });
}

core::Task<std::vector<core::SharedVaultSummary>> FfiSharedVaultService::list_my_shared_vaults() {
  return each<core::SharedVaultSummary>(api_.list_my_shared_vaults(), summary_of);
}

core::Task<std::vector<core::SharedInvite>> FfiSharedVaultService::list_shared_invites() {
  return each<core::SharedInvite>(api_.list_shared_invites(), invite_of);
}

// The caller's answer on the fingerprint moves from first place to last, and the vault id goes
// ahead of the vault name. The two are both strings, so only their position tells them apart.
core::Task<core::SharedVaultSummary> FfiSharedVaultService::accept_shared_invite(
    bool fingerprint_confirmed, const base::SecretString& master_password, const std::string& vault_name,
    const std::string& shared_vault_id) {
  return mapped<core::SharedVaultSummary>(
      api_.accept_shared_invite(master_password, shared_vault_id, vault_name, fingerprint_confirmed),
      [](bridge::SharedVaultSummary summary) { return summary_of(summary); });
}

// Five of the six parameters are strings and the bridge orders them differently. Note that
// `public_key_a` comes last here but goes before `public_key_b` in the call; a swap would compile
// and send each key in the other's place.
core::Task<core::SharedMember> FfiSharedVaultService::add_shared_member(
    const std::string& public_key_b, const base::SecretString& master_password, const std::string& email,
    const std::string& role, const std::string& shared_vault_id, const std::string& public_key_a) {
  return mapped<core::SharedMember>(
      api_.add_shared_member(master_password, shared_vault_id, email, public_key_a, public_key_b, role, true),
      [](bridge::MemberInfo member) { return member_of(member); });
}

core::Task<std::vector<core::SharedMember>> FfiSharedVaultService::list_shared_members(
    const std::string& shared_vault_id) {
  return each<core::SharedMember>(api_.list_shared_members(shared_vault_id), member_of);
}

// This and the two calls below need no converter, since they answer with success or an error and
// no record.
core::Task<void> FfiSharedVaultBridgeCalls::publish_self_identity(const base::SecretString& master_password) {
  return passed(api_.publish_self_identity(master_password));
}

core::Task<void> FfiSharedVaultBridgeCalls::clear_identity_pin(const std::string& user_id) {
  return passed(api_.clear_identity_pin(user_id));
}

// The vault id and the user id keep their order in the bridge call, unlike the strings of
// `add_shared_member`.
core::Task<void> FfiSharedVaultBridgeCalls::remove_shared_member(const base::SecretString& master_password,
                                                                 const std::string& shared_vault_id,
                                                                 const std::string& user_id) {
  return passed(api_.remove_shared_member(master_password, shared_vault_id, user_id));
}

}  // namespace apps::orbalen::services
