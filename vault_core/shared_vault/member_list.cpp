/*
 * Creates, changes, signs and checks the member list of a shared vault, along with the vault key
 * sealed to its members. SharedVaultAccess carries the list, the acting user and the opened key.
 * add_member seals the current key to a newcomer, while hard_revoke replaces the key and seals the
 * new one to those who remain. Both change the list's text, so signing has to come after them.
 * Signing and verification work on canonical_bytes, and check_transition compares a fetched list
 * with the cached one.
 */
#include "vault_core/shared_vault/member_list.hpp"

#include <algorithm>
#include <vector>

#include "base/encoding.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::shared_vault {

namespace {

constexpr std::size_t sealed_key_size = 81;
constexpr std::string_view not_included_text = "members list does not include you";
constexpr std::string_view sealed_key_refused_text = "members list: your sealed key does not open";

// The role is taken from the list itself, so an actor who is not listed may change nothing.
bool may_change_list(const MemberList& list, std::string_view actor) {
  const MemberEntry* entry = find_member(list, actor);
  return entry != nullptr && (entry->role == MemberRole::Owner || entry->role == MemberRole::Admin);
}

// Gives a view, not a copy: the text must outlive the span. That is why the callers keep the
// canonical text in a named local.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

VaultError refused(std::string_view rule) {
  return VaultError::invalid_data(std::string(transition_refused) + std::string(rule));
}

// Belongs at the end of a successful change, once for each. check_transition relies on the version
// going up, as it refuses two different contents under one members_version.
void stamp(MemberList& list, std::string_view actor, std::int64_t now) {
  list.members_version += 1;
  list.updated_at = now;
  list.updated_by = std::string(actor);
}

}  // namespace

bool user_ids_equal(std::string_view a, std::string_view b) noexcept {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes must be compared first, because this form of std::equal reads as many characters
  // from b as a has. "Bob" equals "bob"; bytes outside ASCII letters must be identical.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// The pointer points into list.entries, so adding or erasing entries can invalidate it.
const MemberEntry* find_member(const MemberList& list, std::string_view user_id) noexcept {
  for (const MemberEntry& entry : list.entries)
    if (user_ids_equal(entry.user_id, user_id)) return &entry;
  return nullptr;
}

bool has_member(const MemberList& list, std::string_view user_id) noexcept {
  return find_member(list, user_id) != nullptr;
}

VaultResult<base::SecretBytes> decode_key_text(std::string_view text) {
  auto bytes = base::base64_decode(text, base::Base64Form::url_unpadded);
  if (!bytes) return std::unexpected(VaultError::invalid_data(std::string(base::describe(bytes.error()))));
  return std::move(*bytes);
}

std::string key_text(std::span<const std::uint8_t> bytes) {
  return base::base64_encode(bytes, base::Base64Form::url_unpadded);
}

VaultResult<SharedVaultAccess> create_with_owner(std::string owner, const crypto_core::X25519PublicKey& x25519_public,
                                                 const Ed25519PublicKey& ed25519_public, const base::Clock& clock) {
  auto id = base::generate_uuid_v7();
  if (!id) return std::unexpected(VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng)));
  // The key is sealed to a span of one public key, the owner's, so exactly one sealed copy is
  // expected back.
  auto key = crypto_core::new_shared_vault_key_for_member(std::span(&x25519_public, 1));
  if (!key) return std::unexpected(VaultError::crypto(key.error()));
  if (key->sealed.size() != 1) return std::unexpected(VaultError::corrupted());
  const std::int64_t now = time::now_ms(clock);
  // The owner is copied here twice, as the member and as the one who added it, and copied again
  // into updated_by. It may therefore be moved only in the return statement.
  MemberEntry entry{
      owner, key_text(x25519_public), key_text(ed25519_public), key_text(key->sealed.front()), MemberRole::Owner, now,
      owner};
  MemberList list;
  list.shared_vault_id = *id;
  list.updated_at = now;
  list.updated_by = owner;
  list.entries.push_back(std::move(entry));
  return SharedVaultAccess{std::move(owner), std::move(list), *id, std::move(key->key)};
}

VaultResult<MemberEntry> add_member(SharedVaultAccess& access, std::string user_id,
                                    const crypto_core::X25519PublicKey& x25519_public,
                                    const Ed25519PublicKey& ed25519_public, MemberRole role, const base::Clock& clock) {
  // The checks and the sealing come before the first change to the list, so a refused call leaves
  // it as it was.
  if (!may_change_list(access.members, access.user_id)) return std::unexpected(VaultError::unauthorized());
  if (has_member(access.members, user_id)) return std::unexpected(VaultError::already_exists());
  if (role == MemberRole::Owner) return std::unexpected(VaultError::invalid_argument("cannot add another owner"));
  // The current vault key is kept and sealed once more, so the sealed copies of the existing
  // members stay valid.
  auto sealed = crypto_core::seal_key_to_member(access.vault_key, x25519_public);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  const std::int64_t now = time::now_ms(clock);
  MemberEntry entry{std::move(user_id), key_text(x25519_public), key_text(ed25519_public), key_text(*sealed), role, now,
                    access.user_id};
  access.members.entries.push_back(entry);
  stamp(access.members, access.user_id, now);
  return entry;
}

// Unlike add_member, this makes a new vault key, because the removed member may still hold the old
// one. The work here is on the list and the key; data encrypted under the old key is not touched.
VaultResult<void> hard_revoke(SharedVaultAccess& access, std::string_view user_id, const base::Clock& clock) {
  MemberList& list = access.members;
  if (!may_change_list(list, access.user_id)) return std::unexpected(VaultError::unauthorized());
  const MemberEntry* target = find_member(list, user_id);
  if (target == nullptr) return std::unexpected(VaultError::not_found());
  // Comes before the owner check, so an owner who names themselves gets the message about self.
  if (user_ids_equal(user_id, access.user_id))
    return std::unexpected(VaultError::invalid_argument("cannot hard-revoke self"));
  if (target->role == MemberRole::Owner) return std::unexpected(VaultError::invalid_argument("cannot revoke owner"));
  const std::int64_t now = time::now_ms(clock);
  // Erased before the keys are gathered, so the new key is not sealed to the removed member.
  // target may dangle from here on.
  std::erase_if(list.entries, [&](const MemberEntry& e) { return user_ids_equal(e.user_id, user_id); });
  std::vector<crypto_core::X25519PublicKey> keys;
  keys.reserve(list.entries.size());
  for (const MemberEntry& entry : list.entries) {
    auto decoded = base::base64_decode(entry.x25519_pk_b64, base::Base64Form::url_unpadded);
    // The length is checked before the copy below, which would otherwise write past the end of the
    // key or leave part of it zero.
    if (!decoded || decoded->size() != 32) return std::unexpected(VaultError::corrupted());
    crypto_core::X25519PublicKey key{};
    std::copy(decoded->begin(), decoded->end(), key.begin());
    keys.push_back(key);
  }
  auto fresh = crypto_core::new_shared_vault_key_for_member(keys);
  if (!fresh) return std::unexpected(VaultError::crypto(fresh.error()));
  if (fresh->sealed.size() != list.entries.size()) return std::unexpected(VaultError::corrupted());
  // The sealed copies are matched to members by position alone: sealed[i] was made from the key of
  // entries[i]. The entries must not be reordered between gathering the keys and this loop.
  for (std::size_t i = 0; i < list.entries.size(); ++i)
    list.entries[i].wrapped_vault_key_b64 = key_text(fresh->sealed[i]);
  access.vault_key = std::move(fresh->key);
  stamp(list, access.user_id, now);
  return {};
}

std::string canonical_bytes(const MemberList& list) { return compact_text(list); }

// Signs only if the signer's public key is the one the list records for the acting user. Otherwise
// the signature would not verify under the key that other members see in the list.
VaultResult<crypto_core::Ed25519Signature> sign_member_list(const SharedVaultAccess& access,
                                                            const crypto_core::SigningKey& signer) {
  const MemberEntry* entry = find_member(access.members, access.user_id);
  if (entry == nullptr) return std::unexpected(VaultError::unauthorized());
  auto recorded = base::base64_decode(entry->ed25519_pk_b64, base::Base64Form::url_unpadded);
  if (!recorded) return std::unexpected(VaultError::corrupted());
  const auto& own = signer.verifying_key().bytes();
  if (recorded->size() != own.size() || !std::equal(own.begin(), own.end(), recorded->begin()))
    return std::unexpected(VaultError::unauthorized());
  const std::string text = canonical_bytes(access.members);
  return crypto_core::sign(signer, bytes_of(text));
}

VaultResult<void> verify_member_list(const MemberList& list, const crypto_core::Ed25519Signature& signature,
                                     const crypto_core::VerifyingKey& key) {
  // The text is produced anew from the list, so both sides must serialise equal lists to the same
  // bytes, or a good signature fails.
  const std::string text = canonical_bytes(list);
  if (!crypto_core::verify_signature(key, bytes_of(text), signature))
    return std::unexpected(VaultError::signature_invalid());
  return {};
}

VaultResult<SharedVaultAccess> open_as_member(MemberList list, std::string_view user_id,
                                              const base::SecretKey32& x25519_secret) {
  const MemberEntry* entry = find_member(list, user_id);
  if (entry == nullptr) return std::unexpected(VaultError::invalid_argument(std::string(not_included_text)));
  // One error for three cases: text that does not decode, a wrong length and a key that does not
  // open. The caller cannot tell them apart.
  const VaultError refused_key = VaultError::invalid_data(std::string(sealed_key_refused_text));
  auto sealed = base::base64_decode(entry->wrapped_vault_key_b64, base::Base64Form::url_unpadded);
  if (!sealed || sealed->size() != sealed_key_size) return std::unexpected(refused_key);
  auto key = crypto_core::open_shared_vault_key(*sealed, x25519_secret);
  if (!key) return std::unexpected(refused_key);
  // Copied before the return, where list is moved from ahead of the id. entry points into list as
  // well and is not used after the move.
  const base::Uuid id = list.shared_vault_id;
  return SharedVaultAccess{std::string(user_id), std::move(list), id, std::move(*key)};
}

// A list without an owner is refused just like one with two.
VaultResult<void> check_single_owner(const MemberList& list) {
  const auto owners = std::ranges::count(list.entries, MemberRole::Owner, &MemberEntry::role);
  if (owners != 1) return std::unexpected(refused("the list must have exactly one owner"));
  return {};
}

VaultResult<void> check_transition(const MemberList& cached, const MemberList& fetched) {
  // Must come first: it guarantees that fetched_owner below is a real entry and may be
  // dereferenced.
  if (auto single = check_single_owner(fetched); !single) return single;
  const auto is_owner = [](const MemberEntry& e) { return e.role == MemberRole::Owner; };
  const auto cached_owner = std::ranges::find_if(cached.entries, is_owner);
  const auto fetched_owner = std::ranges::find_if(fetched.entries, is_owner);
  // A cached list without an owner skips this comparison. The user id may differ in ASCII case,
  // but the key texts must be identical.
  if (cached_owner != cached.entries.end() && (!user_ids_equal(cached_owner->user_id, fetched_owner->user_id) ||
                                               cached_owner->x25519_pk_b64 != fetched_owner->x25519_pk_b64 ||
                                               cached_owner->ed25519_pk_b64 != fetched_owner->ed25519_pk_b64))
    return std::unexpected(refused("the owner changed"));
  for (const MemberEntry& before : cached.entries) {
    const MemberEntry* after = find_member(fetched, before.user_id);
    // A member missing from the fetched list counts as removed and is accepted; newcomers and
    // changed roles are not examined in this loop.
    if (after != nullptr &&
        (after->x25519_pk_b64 != before.x25519_pk_b64 || after->ed25519_pk_b64 != before.ed25519_pk_b64))
      return std::unexpected(refused("a member's keys changed"));
  }
  // If both lists say version 7 and one role differs, the canonical texts differ and the fetched
  // list is refused.
  if (fetched.members_version == cached.members_version && canonical_bytes(fetched) != canonical_bytes(cached))
    return std::unexpected(refused("other content at the same members_version"));
  return {};
}

}  // namespace vault_core::shared_vault
