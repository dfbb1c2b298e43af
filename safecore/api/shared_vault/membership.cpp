/*
 * Fetches a shared vault's member list, picks the key its signature must verify under, then checks
 * that signature and the list's version against what this device has already seen. With a cached
 * list the key comes from the cache; without one it comes from the fetched list, and in trusted
 * mode its holder must also be this user or a pinned one. open_membership builds on that fetch and
 * opens the vault for the user. Publishing runs the other way: sign, upload, then write the cache
 * by which the next fetch is judged.
 */
#include "safecore/api/shared_vault/membership.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "safecore/api/shared_vault/local_files.hpp"
#include "sync_core/shared_docs.hpp"

namespace safecore::api::shared_vault {

namespace sv = vault_core::shared_vault;
using sv::MemberEntry;
using sv::MemberList;

namespace {

std::unexpected<FfiError> list_corrupted(std::string text) {
  return std::unexpected<FfiError>(FfiError::Corrupted{std::move(text)});
}
// The list's signature is not one this device accepts.
std::unexpected<FfiError> list_signature_refused(std::string text) {
  // The cause tells a refused signer apart from the plain Corrupted built by list_corrupted, which
  // is the same kind of error without it.
  return std::unexpected<FfiError>(
      FfiError(FfiError::Corrupted{std::move(text)}).with_cause(base::ErrorCause::MembersListSignature));
}
std::unexpected<FfiError> list_vault_failure(vault_core::VaultError error) {
  return std::unexpected(FfiError::from_core_error(std::move(error)));
}

// The key texts are compared as they stand, without decoding, so the same key written in another
// form counts as a different one.
bool signer_has_keys(const MemberEntry& entry, std::string_view x25519_text, std::string_view ed25519_text) {
  return entry.x25519_pk_b64 == x25519_text && entry.ed25519_pk_b64 == ed25519_text;
}

// Without a cache, in trusted mode: the signer is this user or a pinned one,
// by user id and both key texts.
std::expected<void, FfiError> check_trusted_list_signer(const fs::path& identity_folder, const MemberEntry& signer) {
  // A read error ends the check, but an empty result just skips the comparison with this user, so
  // a device without an identity document can still accept a pinned signer.
  auto own = read_identity_doc(identity_folder);
  if (!own) return std::unexpected(std::move(own.error()));
  if (*own && sv::user_ids_equal((*own)->user_id, signer.user_id) &&
      signer_has_keys(signer, (*own)->x25519_pk_b64, (*own)->ed25519_pk_b64))
    return {};
  auto pins = read_identity_pins(identity_folder);
  if (!pins) return std::unexpected(std::move(pins.error()));
  const auto pinned = std::ranges::find_if(
      *pins, [&](const sv::PinnedIdentity& pin) { return sv::user_ids_equal(pin.user_id, signer.user_id); });
  // The pin is found by user id alone and its keys are compared afterwards: a signer whose id is
  // pinned with even one other key is refused like an unknown one.
  if (pinned != pins->end() && signer_has_keys(signer, pinned->x25519_pk_b64, pinned->ed25519_pk_b64)) return {};
  return list_signature_refused("members list signer is neither you nor a pinned identity");
}

// The signer's key text, by the cache when there is one.
std::expected<std::string, FfiError> list_signer_key_text(const fs::path& identity_folder, const MemberList& fetched,
                                                          const std::optional<MemberList>& cached,
                                                          FirstContact first_contact) {
  // May be null: the signer need not appear in the list it signed. With a cache that is left to
  // the transition check, without one it is refused below.
  const MemberEntry* listed = sv::find_member(fetched, fetched.updated_by);
  if (cached) {
    const MemberEntry* known = sv::find_member(*cached, fetched.updated_by);
    // The role is read from the cached list, not the fetched one, so nobody can sign their own
    // promotion. If the cache has B as a plain member and a fetched list signed by B names B as
    // Admin, known->role is neither Owner nor Admin and the list is refused.
    if (known == nullptr || (known->role != sv::MemberRole::Owner && known->role != sv::MemberRole::Admin))
      return list_signature_refused("members list signed by a non-admin");
    // A signer who stays listed must keep the cached signing key; otherwise the next cache would
    // hold a key that the old one did not vouch for.
    if (listed != nullptr && listed->ed25519_pk_b64 != known->ed25519_pk_b64)
      return list_signature_refused("members list signer key changed");
    if (auto transition = sv::check_transition(*cached, fetched); !transition)
      return list_vault_failure(std::move(transition.error()));
    // Returning the cached text means the signature is checked with a key this device had accepted
    // before the fetch.
    return known->ed25519_pk_b64;
  }
  // First contact: there is no earlier list to compare with, so the signer must at least be an
  // entry here, and the list must pass the single-owner check.
  if (listed == nullptr) return list_signature_refused("members list signer not listed");
  if (auto single = sv::check_single_owner(fetched); !single) return list_vault_failure(std::move(single.error()));
  if (first_contact == FirstContact::Trusted)
    if (auto trusted = check_trusted_list_signer(identity_folder, *listed); !trusted)
      return std::unexpected(std::move(trusted.error()));
  // For Listing this key comes from the very list it verifies, so a good signature shows that the
  // list is consistent with itself, not who wrote it.
  return listed->ed25519_pk_b64;
}

std::expected<crypto_core::VerifyingKey, FfiError> list_signer_key(std::string_view text) {
  auto bytes = sv::decode_key_text(text);
  if (!bytes) return list_corrupted("updated_by ed25519_pk_b64: " + std::string(bytes.error().text()));
  // The length has to be settled before the next line: a fixed span of 32 built over a buffer of
  // another size is undefined behaviour.
  if (bytes->size() != 32) return list_corrupted("updated_by ed25519_pk length must be 32 bytes");
  auto key = crypto_core::parse_verifying_key(std::span<const std::uint8_t, 32>(bytes->data(), 32));
  if (!key) return list_corrupted("invalid updated_by ed25519 pk");
  return *key;
}

}  // namespace

std::expected<VerifiedMemberList, FfiError> fetch_verified_member_list(const fs::path& identity_folder,
                                                                       const sync_core::RemoteStore& store,
                                                                       const base::Uuid& shared_vault_id,
                                                                       FirstContact first_contact) {
  auto fetched = sync_core::fetch_member_list(store, shared_vault_id);
  if (!fetched) return std::unexpected(FfiError::from_sync_error(std::move(fetched.error())));
  // An empty cache is what selects the first-contact rules in list_signer_key_text.
  const std::optional<MemberList> cached = read_members_cache(identity_folder, shared_vault_id);
  auto text = list_signer_key_text(identity_folder, fetched->doc, cached, first_contact);
  if (!text) return std::unexpected(std::move(text.error()));
  auto key = list_signer_key(*text);
  if (!key) return std::unexpected(std::move(key.error()));
  if (auto verified = sv::verify_member_list(fetched->doc, fetched->signature, *key); !verified)
    return list_vault_failure(std::move(verified.error()));
  // The version is compared after the signature has verified, so the number held against the
  // anchor is one the signer vouched for. A validly signed but older list is stopped here.
  auto anchor = sync_core::read_last_seen_members_version(identity_folder, shared_vault_id);
  if (!anchor) return std::unexpected(FfiError::from_sync_error(std::move(anchor.error())));
  if (auto fresh = sync_core::check_members_version(*anchor, fetched->doc.members_version); !fresh)
    return std::unexpected(FfiError::from_sync_error(std::move(fresh.error())));
  // The signature travels with the list because writing the members cache needs both.
  return VerifiedMemberList{std::move(fetched->doc), fetched->signature};
}

std::expected<void, FfiError> publish_member_list(const fs::path& identity_folder, const sync_core::RemoteStore& store,
                                                  const crypto_core::SigningKey& signer,
                                                  const sv::SharedVaultAccess& access) {
  auto signature = sv::sign_member_list(access, signer);
  if (!signature) return list_vault_failure(std::move(signature.error()));
  // The upload comes before the cache write: if it fails, the cache still describes the last
  // accepted list. If the cache write fails instead, the caller gets an error although the new
  // list is already in the store.
  if (auto uploaded = sync_core::encode_member_list(store, access.shared_vault_id, access.members, *signature);
      !uploaded)
    return std::unexpected(FfiError::from_sync_error(std::move(uploaded.error())));
  return write_members_cache(identity_folder, access.members, *signature);
}

std::expected<sv::SharedVaultAccess, FfiError> open_membership(
    const fs::path& identity_folder, const sync_core::RemoteStore& store, const base::SecretKey32& x25519_secret,
    std::string_view user_id, const base::Uuid& shared_vault_id, FirstContact first_contact) {
  auto verified = fetch_verified_member_list(identity_folder, store, shared_vault_id, first_contact);
  if (!verified) return std::unexpected(std::move(verified.error()));
  // Opening takes the list by move and drops the signature; no cache is written on this path
  // either.
  auto access = sv::open_as_member(std::move(verified->list), user_id, x25519_secret);
  if (!access) return list_vault_failure(std::move(access.error()));
  return std::move(*access);
}

}  // namespace safecore::api::shared_vault
