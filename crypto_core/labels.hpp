// Every domain-separation label and fixed marker of the key hierarchy, in one
// place. Stored accounts, vaults, backups and shares depend on these exact
// bytes: they are chosen once and must never change.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace crypto_core::labels {

namespace detail {
constexpr bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
constexpr bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
constexpr bool is_ascii_purpose(std::string_view s) {
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return !s.empty() && s.front() != '-' && s.back() != '-';
}
// Associated-data label: "orbalen/<purpose>/v1/".
constexpr bool is_aad_label(std::string_view s, std::size_t length) {
  return s.size() == length && starts_with(s, "orbalen/") && ends_with(s, "/v1/") &&
         is_ascii_purpose(s.substr(8, s.size() - 12));
}
// Key-derivation context: "orbalen/<purpose>/v1".
constexpr bool is_context(std::string_view s, std::size_t length) {
  return s.size() == length && starts_with(s, "orbalen/") && ends_with(s, "/v1") &&
         is_ascii_purpose(s.substr(8, s.size() - 11));
}
}  // namespace detail

// Account chain: associated data of each wrap.
inline constexpr std::string_view ark_wrap = "orbalen/ark-pwkey/v1/";
inline constexpr std::string_view vault_kek_wrap = "orbalen/vault-kek-under/v1/";
inline constexpr std::string_view vmk_wrap = "orbalen/vault-vmk/v1/";
inline constexpr std::string_view ikek_wrap = "orbalen/vault-ikek/v1/";
static_assert(detail::is_aad_label(ark_wrap, 21));
static_assert(detail::is_aad_label(vault_kek_wrap, 27));
static_assert(detail::is_aad_label(vmk_wrap, 21));
static_assert(detail::is_aad_label(ikek_wrap, 22));

// Shared vaults: BLAKE3 contexts of the VMK and IKEK derived from the shared-vault key.
inline constexpr std::string_view shared_vmk_context = "orbalen/shared-vaults-vmk/v1";
inline constexpr std::string_view shared_ikek_context = "orbalen/shared-vaults-ikek/v1";
static_assert(detail::is_context(shared_vmk_context, 28));
static_assert(detail::is_context(shared_ikek_context, 29));
// The check a local copy of a shared vault records of the key it was built
// with: SHA-256 over this label and the key.
inline constexpr std::string_view shared_vault_key_check = "orbalen/shared-vault-key-check/v1";
static_assert(detail::is_context(shared_vault_key_check, 33));

// Items: the item key under the IKEK, the payload under the item key.
inline constexpr std::string_view item_key_wrap = "orbalen/vault-item-key/v1/";
inline constexpr std::string_view item_blob = "orbalen/item-blobs/v1/";
static_assert(detail::is_aad_label(item_key_wrap, 26));
static_assert(detail::is_aad_label(item_blob, 22));

// Identities and vault signing seeds. The identity label has no final slash.
inline constexpr std::string_view identity_secret = "orbalen/sharing-identity/v1";
inline constexpr std::string_view signing_seed_wrap = "orbalen/vault-signing-seed/v1/";
static_assert(detail::is_context(identity_secret, 27));
static_assert(detail::is_aad_label(signing_seed_wrap, 30));

// Item shares: the associated-data label, the checksum label of the share key
// text, the blob text's header and the key text's prefix.
inline constexpr std::string_view share = "orbalen-share/v1";
inline constexpr std::string_view share_key_checksum = "orbalen-share-key-checksum-v1";
inline constexpr std::string_view share_blob_header = "orbalen-share-v1";
inline constexpr std::string_view share_key_prefix = "OBS1";
static_assert(share.size() == 16 && detail::starts_with(share, "orbalen-") && detail::ends_with(share, "/v1"));
static_assert(share_key_checksum.size() == 29 && detail::starts_with(share_key_checksum, "orbalen-") &&
              detail::ends_with(share_key_checksum, "-v1") && detail::is_ascii_purpose(share_key_checksum));
static_assert(share_blob_header.size() == 16);

// Backups: the magic that opens every backup file and starts its associated
// data, and the separator before a part's id.
inline constexpr std::string_view backup_magic = "ORBALEN_VAULT_BACKUP_V1";
inline constexpr std::string_view backup_part = "/part/";
static_assert(backup_magic.size() == 23);
static_assert(backup_part.size() == 6);

// Other ways to open the account root key.
inline constexpr std::string_view recovery_wrap = "orbalen/recovery-code-wrap/v1/";
inline constexpr std::string_view biometric_wrap = "orbalen/biometric-ark-wrap/v1/";
inline constexpr std::string_view recovery_key_context = "orbalen/recovery-wrap/v1";
static_assert(detail::is_aad_label(recovery_wrap, 30));
static_assert(detail::is_aad_label(biometric_wrap, 30));
static_assert(detail::is_context(recovery_key_context, 24));

// What a vault's index read of its item files, kept across a lock: sealed
// under a key derived from the vault's VMK, so only an unlocked account opens it.
inline constexpr std::string_view kept_index_context = "orbalen/kept-index/v1";
inline constexpr std::string_view kept_index_aad = "orbalen/kept-index/v1/";
static_assert(detail::is_context(kept_index_context, 21));
static_assert(detail::is_aad_label(kept_index_aad, 22));
// What the security scan made of a vault's items, kept across a lock in the
// same way: under a key derived from the vault's VMK.
inline constexpr std::string_view kept_scan_context = "orbalen/kept-scan/v1";
inline constexpr std::string_view kept_scan_aad = "orbalen/kept-scan/v1/";
static_assert(detail::is_context(kept_scan_context, 20));
static_assert(detail::is_aad_label(kept_scan_aad, 21));
// The window's facts of a vault's items (secret lengths, reuse digests),
// kept across a lock in the same way.
inline constexpr std::string_view kept_facts_context = "orbalen/kept-facts/v1";
inline constexpr std::string_view kept_facts_aad = "orbalen/kept-facts/v1/";
static_assert(detail::is_context(kept_facts_context, 21));
static_assert(detail::is_aad_label(kept_facts_aad, 22));

// Keys derived from the account root key. The AI inbox and the approval relay
// each get their own key pair, so an envelope made for one can never be
// replayed into the other.
inline constexpr std::string_view relay_auth_context = "orbalen/relay-authn/v1";
inline constexpr std::string_view ai_inbox_context = "orbalen/ai-queued/v1";
inline constexpr std::string_view relay_keypair_context = "orbalen/relay-records/v1";
static_assert(detail::is_context(relay_auth_context, 22));
static_assert(detail::is_context(ai_inbox_context, 20));
static_assert(detail::is_context(relay_keypair_context, 24));
// The key of the reuse digests the core hands the UI with item details:
// equal secrets give equal digests in every unlock, and nothing outside the
// unlocked core can test a password against one.
inline constexpr std::string_view reuse_digest_context = "orbalen/reuse-digest/v1";
static_assert(detail::is_context(reuse_digest_context, 23));

namespace detail {
inline constexpr std::string_view all[] = {
    ark_wrap,
    vault_kek_wrap,
    vmk_wrap,
    ikek_wrap,
    shared_vmk_context,
    shared_ikek_context,
    shared_vault_key_check,
    item_key_wrap,
    item_blob,
    identity_secret,
    signing_seed_wrap,
    share,
    share_key_checksum,
    recovery_wrap,
    biometric_wrap,
    recovery_key_context,
    relay_auth_context,
    ai_inbox_context,
    relay_keypair_context,
    reuse_digest_context,
};
constexpr bool all_distinct() {
  for (std::size_t i = 0; i < std::size(all); ++i)
    for (std::size_t j = i + 1; j < std::size(all); ++j)
      if (all[i] == all[j]) return false;
  return true;
}
}  // namespace detail
// Each label serves one purpose only.
static_assert(detail::all_distinct());

}  // namespace crypto_core::labels
