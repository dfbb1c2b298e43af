// Invitations on the shared storage and joining the vault one points at.
// An invitation is only a pointer: what makes a vault joinable is a member
// list, signed by someone this user trusts, that seals the key to this user.
#include "safecore/api/shared_vault/invites.hpp"

#include "base/utf8.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/membership.hpp"
#include "safecore/api/shared_vault/pins.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/shared_vault/vaults.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/session/state.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;

namespace {

// The counterpart of write_invite, which seals the name to the invitee's X25519 key. Text that
// does not decode, a box that does not open and bytes that are not UTF-8 all give an empty string,
// so a bad name costs the invitation its label but does not hide it.
std::string opened_name(std::string_view sealed_text, const base::SecretKey32& x25519_secret) {
  auto sealed = sv::decode_key_text(sealed_text);
  if (!sealed) return {};
  auto plain = crypto_core::open_sealed(*sealed, x25519_secret);
  if (!plain) return {};
  return text_from_bytes(*plain).value_or("");
}

// Borrows from locals of list_shared_invites and must not outlive that call. The time is read
// once, so the pin checks of one listing share the same moment.
struct InviteContext {
  const fs::path& identity_folder;
  const sync_core::RemoteStore& store;
  const crypto_core::IdentityKeys& identity;
  const std::string& user_id;
  std::int64_t now = 0;
};

// None: the invitation is left out.
std::expected<std::optional<SharedInvite>, FfiError> invite_of(const InviteContext& context,
                                                               const sync_core::InviteEntry& entry) {
  // Checked before the fetch, so a vault already held here costs no storage access. A data folder
  // that cannot be listed also counts as "not held", and the invitation then goes on to the next
  // checks.
  if (find_vault_by_shared_id(entry.shared_vault_id)) return std::optional<SharedInvite>{};
  auto verified =
      fetch_verified_member_list(context.identity_folder, context.store, entry.shared_vault_id, FirstContact::Listing);
  // The reason for a failed fetch or verification is dropped here: one bad or outdated invitation
  // must not stop the others from being listed.
  if (!verified || !sv::has_member(verified->list, context.user_id)) return std::optional<SharedInvite>{};
  const sv::MemberEntry* signer = sv::find_member(verified->list, verified->list.updated_by);
  if (signer == nullptr) return std::optional<SharedInvite>{};
  // Keys that do not decode spoil this invitation only.
  auto x25519 = key_bytes(signer->x25519_pk_b64);
  auto ed25519 = key_bytes(signer->ed25519_pk_b64);
  if (!x25519 || !ed25519) return std::optional<SharedInvite>{};
  SharedInvite invite;
  invite.shared_vault_id = entry.shared_vault_id.to_string();
  invite.name = opened_name(entry.name_sealed_b64, context.identity.x25519_secret);
  // Inviter and fingerprint both come from the signer in the verified list, not from the inviter
  // named in the invitation entry. The user therefore compares the keys that signed the list.
  invite.invited_by = signer->user_id;
  invite.inviter_fingerprint = crypto_core::identity_fingerprint(*x25519, *ed25519);
  // Own by keys: a list naming this user's id with other keys is someone else's.
  invite.self_created = entry_has_keys(*signer, context.identity);
  // The user's own list needs no pin, so pin_state keeps its initial value in that case.
  if (!invite.self_created) {
    auto status = check_identity_pin(context.identity_folder, signer->user_id, signer->ed25519_pk_b64,
                                     signer->x25519_pk_b64, invite.inviter_fingerprint, context.now);
    // Unlike the cases above, a failed pin check ends the whole listing. An invitation shown
    // without its pin state would hide that the signer's keys could not be compared.
    if (!status) return std::unexpected(std::move(status.error()));
    invite.pin_state = std::move(*status);
  }
  return std::optional<SharedInvite>(std::move(invite));
}

// Owns its values, because accept_shared_invite goes on using the folder and ids after join_inputs
// has returned.
struct JoinInputs {
  IdentityVault identity;
  std::string user_id;
  base::Uuid shared_vault_id{};
};

// Settles what can be known before the shared storage is opened. AlreadyExists means that some
// local vault folder has a marker with this shared id; leftover files under "shared_vaults" alone
// do not block a join.
CoreResult<JoinInputs> join_inputs(session::CoreState& state, std::string_view shared_vault_id) {
  auto id = parse_shared_vault_id(shared_vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto user_id = read_my_user_id(identity->folder);
  if (!user_id) return std::unexpected(std::move(user_id.error()));
  if (find_vault_by_shared_id(*id)) return std::unexpected(FfiError::AlreadyExists{});
  return JoinInputs{std::move(*identity), std::move(*user_id), *id};
}

// "  Team " becomes "Team"; an empty name or one of white space only becomes the default name.
std::string joined_name(std::string_view given) {
  const std::string_view trimmed = text::trim_unicode_white_space(given);
  return trimmed.empty() ? std::string(default_joined_vault_name) : std::string(trimmed);
}

}  // namespace

// The text is accepted or refused as a whole: one invalid sequence gives nothing, and no bytes are
// replaced or cut off.
std::optional<std::string> text_from_bytes(std::span<const std::uint8_t> bytes) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Failures while setting up (locked session, identity, storage, fetching the entries) end the
// call. After that, entries are judged one by one and keep the order in which they were fetched.
CoreResult<std::vector<SharedInvite>> list_shared_invites(session::CoreState& state) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto user_id = read_my_user_id(identity->folder);
  if (!user_id) return std::unexpected(std::move(user_id.error()));
  auto storage = open_shared_storage(state, *identity);
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto keys = unlock_identity(state, *identity);
  if (!keys) return std::unexpected(std::move(keys.error()));
  auto entries = sync_core::fetch_invites(*storage->store, *user_id);
  if (!entries) return std::unexpected(api::sync::vault_error_from_sync(std::move(entries.error())));
  const InviteContext context{identity->folder, *storage->store, *keys, *user_id,
                              vault_core::time::now_ms(state.clock())};
  std::vector<SharedInvite> out;
  for (const auto& entry : *entries) {
    auto invite = invite_of(context, entry);
    // Two layers: an error stops the listing, while an empty optional only skips this entry.
    if (!invite) return std::unexpected(std::move(invite.error()));
    if (*invite) out.push_back(std::move(**invite));
  }
  return out;
}

// The files written here come after the list has been verified, the fingerprint rule met and the
// vault key opened, so a refusal at one of those steps leaves no new cache, note or vault from
// this function. The invitation itself is not read: the shared id and the member list are enough
// to join.
CoreResult<SharedVaultSummary> accept_shared_invite(session::CoreState& state, std::string_view master_password,
                                                    std::string_view shared_vault_id, std::string_view name,
                                                    bool fingerprint_confirmed) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto keys = unlock_identity_with_password(state, master_password);
  if (!keys) return std::unexpected(std::move(keys.error()));
  auto inputs = join_inputs(state, shared_vault_id);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  // A reference into inputs, which must therefore stay in place until the function ends.
  const fs::path& folder = inputs->identity.folder;
  auto storage = open_shared_storage(state, inputs->identity);
  if (!storage) return std::unexpected(std::move(storage.error()));
  // Trusted: the signer is this user or the one the listing pinned, so a
  // list replaced since the user looked at it is refused.
  auto verified = fetch_verified_member_list(folder, *storage->store, inputs->shared_vault_id, FirstContact::Trusted);
  if (!verified) return std::unexpected(std::move(verified.error()));
  const sv::MemberEntry* signer = sv::find_member(verified->list, verified->list.updated_by);
  // Without confirmation, only a list signed with this user's own two keys passes. A signer
  // missing from the list counts as a stranger, so the null case is refused too.
  if (!fingerprint_confirmed && (signer == nullptr || !entry_has_keys(*signer, *keys)))
    return invalid_input("fingerprint must be confirmed before joining");
  // Uses the secret unlocked with the password just given; an entry that does not open for this
  // user ends the join here.
  auto access = sv::open_as_member(verified->list, inputs->user_id, keys->x25519_secret);
  if (!access) return std::unexpected(FfiError::from_core_error(std::move(access.error())));
  const sv::MemberEntry* mine = sv::find_member(verified->list, inputs->user_id);
  const std::string role = mine != nullptr ? std::string(sv::role_text(mine->role)) : std::string();
  // This is the name given by the caller, not the one sealed in the invitation. It goes into the
  // note, the local vault and the summary alike.
  const std::string local_name = joined_name(name);
  // Cache and note come before the local vault. If a later step fails they stay behind, and a
  // second attempt writes them again under the same shared id.
  if (auto cached = write_members_cache(folder, verified->list, verified->signature); !cached)
    return std::unexpected(std::move(cached.error()));
  if (auto noted = write_shared_config(folder, sv::SharedVaultConfig{inputs->shared_vault_id, local_name, role});
      !noted)
    return std::unexpected(std::move(noted.error()));
  // The local vault gets an id of its own, separate from the shared id; find_vault_by_shared_id
  // maps the shared id back to the local folder.
  auto vault_id = api::vaults::make_vault_id();
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));
  // Holds pointers to the vault key and the storage settings, so access and storage must outlive
  // the creation call.
  const LocalSharedVault local{*vault_id,          local_name,       inputs->shared_vault_id,
                               &access->vault_key, &storage->config, &storage->secrets};
  if (auto created = create_local_shared_vault(state, local); !created) return std::unexpected(created.error());
  // Its outcome is not looked at: the vault exists by now, and the join is reported as done either
  // way.
  first_sync(state, *vault_id, "join");
  return SharedVaultSummary{inputs->shared_vault_id.to_string(), local_name, role, verified->list.entries.size(),
                            verified->list.members_version,      *vault_id};
}

}  // namespace safecore::api::shared_vault
