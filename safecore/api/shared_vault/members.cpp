/*
 * Adds a member to a shared vault by publishing a newly signed member list and then leaving an
 * invitation for that member. add_shared_member collects what the session provides (keys, identity
 * folder, acting user, store), and grant_membership checks the request, the pinned keys and the
 * current list before it changes anything. The published list is what grants access; the
 * invitation follows it, and its failure is only logged. A repeated call for a member already
 * listed with the same keys can therefore write just the invitation again.
 */
#include "safecore/api/shared_vault/members.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/membership.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/shared_vault/vaults.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;

namespace {

// Changes only the bytes A to Z, whatever the locale, so "ADMIN" becomes "admin" and bytes of
// non-ASCII characters stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Case is ignored but spaces are not: "Admin" is accepted, " admin" is an unknown role. Owner is a
// known role and gets its own message, because it cannot be given away by adding a member.
std::expected<sv::MemberRole, FfiError> granted_role(std::string_view role) {
  const std::string lowered = ascii_lower(role);
  if (lowered == "member") return sv::MemberRole::Member;
  if (lowered == "admin") return sv::MemberRole::Admin;
  if (lowered == "owner") return invalid_input("cannot grant owner role");
  return invalid_input("unknown role: " + std::string(role));
}

// Fixed-size arrays, so code that receives this type need not check key lengths again.
struct MemberKeys {
  crypto_core::X25519PublicKey x25519{};
  std::array<std::uint8_t, 32> ed25519{};
};

std::expected<MemberKeys, FfiError> decoded_member_keys(const NewMember& member) {
  auto x25519 = sv::decode_key_text(member.x25519_pk_b64);
  if (!x25519) return invalid_input("invalid x25519_pk_b64: " + std::string(x25519.error().text()));
  auto ed25519 = sv::decode_key_text(member.ed25519_pk_b64);
  if (!ed25519) return invalid_input("invalid ed25519_pk_b64: " + std::string(ed25519.error().text()));
  // Must come before the copies, which do not check the size of their target: 33 bytes would run
  // past the array, and 31 would leave a zero byte at the end.
  if (x25519->size() != 32 || ed25519->size() != 32) return invalid_input("pubkey lengths must be 32 bytes");
  MemberKeys keys;
  std::ranges::copy(*x25519, keys.x25519.begin());
  std::ranges::copy(*ed25519, keys.ed25519.begin());
  return keys;
}

// The keys the caller passes must be those the user's last fetched identity
// was pinned with: a fingerprint confirmed for one key must not seal the
// vault key to another.
std::expected<void, FfiError> check_pinned_keys(const fs::path& identity_folder, std::string_view user_id,
                                                const MemberKeys& keys) {
  auto pins = read_identity_pins(identity_folder);
  if (!pins) return std::unexpected(std::move(pins.error()));
  // Ids are compared through user_ids_equal and not as plain strings, so the pin is found by the
  // same notion of equality that the shared-vault code defines.
  const auto pin =
      std::ranges::find_if(*pins, [&](const sv::PinnedIdentity& p) { return sv::user_ids_equal(p.user_id, user_id); });
  if (pin == pins->end()) return invalid_input(std::string(identity_not_confirmed_text));
  auto x25519 = key_bytes(pin->x25519_pk_b64);
  auto ed25519 = key_bytes(pin->ed25519_pk_b64);
  // A pin that does not decode counts as a mismatch, and a mismatch gives the same message as a
  // missing pin. In each case the way forward is to confirm the identity again.
  if (!x25519 || !ed25519 || *x25519 != keys.x25519 || *ed25519 != keys.ed25519)
    return invalid_input(std::string(identity_not_confirmed_text));
  return {};
}

// Guards only the shortcut for members already listed. When it says no, the request goes on to
// add_member, whose error then reaches the caller. A user who is not in the list may not change
// it.
bool may_change(const sv::MemberList& list, std::string_view user_id) {
  const sv::MemberEntry* acting = sv::find_member(list, user_id);
  return acting != nullptr && (acting->role == sv::MemberRole::Owner || acting->role == sv::MemberRole::Admin);
}

// Compares decoded bytes, and both keys have to match. An entry with one changed key, or one that
// does not decode, is not treated as the same member.
bool listed_with_keys(const sv::MemberEntry& entry, const MemberKeys& keys) {
  auto x25519 = key_bytes(entry.x25519_pk_b64);
  auto ed25519 = key_bytes(entry.ed25519_pk_b64);
  return x25519 && ed25519 && *x25519 == keys.x25519 && *ed25519 == keys.ed25519;
}

// References to locals of add_shared_member, valid only during that call.
struct GrantContext {
  const fs::path& identity_folder;
  const sync_core::RemoteStore& store;
  const crypto_core::IdentityKeys& identity;
  const std::string& acting_user;
  std::int64_t now = 0;
};

// Returns nothing on purpose of its callers' result: the member is already in the list by now, and
// an error would make a completed grant look failed. The name comes from this device's note, so
// for a vault joined through an invitation it is the name chosen when joining.
void invite_best_effort(const GrantContext& context, const base::Uuid& id, const std::string& member_user_id,
                        const MemberKeys& keys) {
  const auto config = read_shared_config(context.identity_folder, id);
  const std::string name = config ? config->name : std::string();
  const Invitation invitation{context.acting_user, member_user_id, keys.x25519, id, name, context.now};
  if (auto invited = write_invite(context.store, invitation); !invited)
    base::log_line("[Orbalen] shared vault: write invite for " + member_user_id +
                   " failed: " + invited.error().debug());
}

// Cheap checks of the caller's values come first, then the local pins, and only then the member
// list from the storage. A refused request thus ends before the vault is opened.
CoreResult<MemberInfo> grant_membership(session::CoreState& state, const GrantContext& context,
                                        std::string_view shared_vault_id, const NewMember& member) {
  // This flag is only the caller's word; check_pinned_keys below ties it to the keys that were
  // actually pinned.
  if (!member.fingerprint_confirmed) return invalid_input("fingerprint must be confirmed before adding member");
  auto id = parse_shared_vault_id(shared_vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto role = granted_role(member.role);
  if (!role) return std::unexpected(std::move(role.error()));
  auto keys = decoded_member_keys(member);
  if (!keys) return std::unexpected(std::move(keys.error()));
  if (auto pinned = check_pinned_keys(context.identity_folder, member.user_id, *keys); !pinned)
    return std::unexpected(std::move(pinned.error()));
  // The result carries the member list that add_member changes in place and publish_member_list
  // then sends out.
  auto access = open_membership(context.identity_folder, context.store, context.identity.x25519_secret,
                                context.acting_user, *id, FirstContact::Trusted);
  if (!access) return std::unexpected(std::move(access.error()));
  // Listed already with these keys: only the invitation is written again,
  // so a failed invitation write can be repeated.
  if (const sv::MemberEntry* listed = sv::find_member(access->members, member.user_id);
      listed != nullptr && listed_with_keys(*listed, *keys) && may_change(access->members, context.acting_user)) {
    // Uses the id as the list spells it, which may differ from the caller's spelling where
    // user_ids_equal allows it.
    invite_best_effort(context, *id, listed->user_id, *keys);
    return core_result(member_info(*listed));
  }
  // A member listed with other keys also arrives here, so add_member decides what happens to that
  // request.
  auto entry = sv::add_member(*access, member.user_id, keys->x25519, keys->ed25519, *role, state.clock());
  if (!entry) return std::unexpected(FfiError::from_core_error(std::move(entry.error())));
  // Until this succeeds the new entry exists only in this call's copy of the list. On failure that
  // copy is dropped and no invitation is written.
  if (auto published =
          publish_member_list(context.identity_folder, context.store, context.identity.signing_key, *access);
      !published)
    return std::unexpected(std::move(published.error()));
  // Comes after publishing because invite_of leaves out an invitation whose verified list does not
  // name the invitee.
  invite_best_effort(context, *id, member.user_id, *keys);
  return core_result(member_info(*entry));
}

}  // namespace

// Only the vault name is sealed here; the vault id, inviter and time are handed over as ordinary
// fields of the entry. The sealed bytes are encoded with key_text, which opened_name reverses with
// decode_key_text. Unlike invite_best_effort, this reports its failures.
std::expected<void, FfiError> write_invite(const sync_core::RemoteStore& store, const Invitation& invitation) {
  // A view of the name's bytes without a copy, so the invitation's name must stay alive until it
  // has been sealed.
  const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(invitation.name.data()),
                                           invitation.name.size());
  auto sealed = crypto_core::seal_to_public_key(name, invitation.invitee_x25519);
  if (!sealed) return std::unexpected(FfiError::from_crypto_error(sealed.error()));
  sync_core::InviteEntry entry{invitation.shared_vault_id, std::string(invitation.inviter), sv::key_text(*sealed),
                               invitation.now};
  // Filed under the invitee's user id, the same key with which list_shared_invites asks for its
  // entries.
  if (auto recorded = sync_core::record_invite(store, invitation.invitee, std::move(entry)); !recorded)
    return std::unexpected(FfiError::from_sync_error(std::move(recorded.error())));
  return {};
}

CoreResult<MemberInfo> add_shared_member(session::CoreState& state, std::string_view master_password,
                                         std::string_view shared_vault_id, NewMember member) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  // An unlocked session is not enough for adding a member: the identity keys that will sign the
  // new list are opened with the password given to this call.
  auto identity_keys = unlock_identity_with_password(state, master_password);
  if (!identity_keys) return std::unexpected(std::move(identity_keys.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto user_id = read_my_user_id(identity->folder);
  if (!user_id) return std::unexpected(std::move(user_id.error()));
  // Parsed here because the store is chosen by shared id; grant_membership parses the same text
  // again for its own use.
  auto id = parse_shared_vault_id(shared_vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto store = store_for_shared_vault(state, *id);
  if (!store) return std::unexpected(std::move(store.error()));
  // Points into identity, store, identity_keys and user_id, so these locals must not be moved from
  // before grant_membership returns.
  const GrantContext context{identity->folder, **store, *identity_keys, *user_id,
                             vault_core::time::now_ms(state.clock())};
  return grant_membership(state, context, shared_vault_id, member);
}

}  // namespace safecore::api::shared_vault
