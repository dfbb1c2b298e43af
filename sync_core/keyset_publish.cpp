/*
 * Writes the next version of a vault's keyset bundle from this device's account and key slot. It
 * checks the ids, reads from the anchor which version this device has seen, gets the stored
 * bundle, takes over a newer proven password from it, then seals the tags and puts the result. The
 * order matters: the tags cover the final version, time and password material, and the put comes
 * last, so an earlier failure leaves the stored bundle as it was.
 */
#include "sync_core/keyset_publish.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "sync_core/keyset_anchor.hpp"
#include "sync_core/keyset_bundle.hpp"

namespace sync_core {
namespace {

// An account that does not list the vault is refused even when its key slot fits.
bool publish_names_vault(const KeysetPublish& publish) {
  const auto& vaults = publish.account.vaults;
  return publish.keyslot.vault_id == publish.vault_id.bytes &&
         publish.keyslot.account_id == publish.account.account_id &&
         std::any_of(vaults.begin(), vaults.end(),
                     [&](const crypto_core::AccountVaultEntry& e) { return e.vault_id == publish.vault_id.bytes; });
}

// The bundle this publish replaces: none when the store has none and this
// device never saw one.
SyncResult<std::optional<KeysetBundle>> earlier_keyset_bundle(const KeysetPublish& publish,
                                                              std::optional<std::uint64_t> seen) {
  auto bytes = publish.store.get(keyset_bundle_path(publish.vault_id));
  if (!bytes) {
    // Just a definite not-found may mean an empty store; another error taken for one could restart
    // the bundle at version 1.
    if (!bytes.error().is<SyncError::RemoteNotFound>()) return std::unexpected(std::move(bytes.error()));
    if (seen)
      return std::unexpected(SyncError::Unavailable{fmt::format(
          "refusing to reset keyset bundle: local has seen version {} but remote returned not-found \u2014 remote "
          "may be temporarily unreachable (unmounted volume / iCloud placeholder) rather than empty",
          *seen)});
    return std::optional<KeysetBundle>{};
  }
  auto earlier = decode_keyset_bundle({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!earlier) return std::unexpected(std::move(earlier.error()));
  return std::optional<KeysetBundle>(std::move(*earlier));
}

}  // namespace

SyncResult<std::uint64_t> publish_keyset_bundle(const KeysetPublish& publish, std::optional<std::int64_t> rotated_at) {
  if (!publish_names_vault(publish)) return std::unexpected(SyncError::VaultIdMismatch{});
  auto seen = read_keyset_anchor_version(publish.vault_folder, publish.sealer);
  if (!seen) return std::unexpected(std::move(seen.error()));
  auto earlier = earlier_keyset_bundle(publish, *seen);
  if (!earlier) return std::unexpected(std::move(earlier.error()));

  KeysetBundle next;
  next.vault_id = publish.vault_id;
  next.pushed_by = publish.device_id;
  next.account = publish.account;
  next.keyslot = publish.keyslot;
  next.bundle_version = 1;
  std::int64_t changed_at = publish.password_changed_at;
  if (const auto& e = *earlier) {
    // A newer master password set elsewhere, proven by its tag, wins over
    // this device's; the rest of the account stays this device's.
    if (!same_password_material(e->account, publish.account)) {
      const AccountTagCheck remote = verify_account_tag(*e, publish.sealer);
      // Strictly newer: with 1000 here and a verified 2000 in the store, the store's kdf and
      // wrapped_ark are taken as a pair and changed_at becomes 2000. On a tie, or when the tag
      // does not verify, this device's material stays.
      if (remote.verified && remote.password_changed_at > changed_at) {
        next.account.kdf = e->account.kdf;
        next.account.wrapped_ark = e->account.wrapped_ark;
        changed_at = remote.password_changed_at;
      }
    }
    // The version stays at the largest value, since adding 1 there would wrap to 0.
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    next.bundle_version = e->bundle_version == top ? top : e->bundle_version + 1;
    next.rekeyed_at = e->rekeyed_at;
  }
  next.pushed_at = std::max<std::int64_t>(publish.clock.unix_ms(), 0);

  auto version_tag =
      make_keyset_tag(version_tag_text(next.vault_id, next.bundle_version, next.pushed_at), publish.sealer);
  if (!version_tag) return std::unexpected(std::move(version_tag.error()));
  next.version_tag = std::move(*version_tag);
  // Without a known change time the bundle carries no account tag, and verify_account_tag reports
  // it as not verified. The tag is made from next.account, which may hold the store's password
  // material by now; the digest of publish.account would then not match.
  if (changed_at > 0) {
    auto account_tag =
        make_keyset_tag(account_tag_text(next.vault_id, next.bundle_version, changed_at, next.account), publish.sealer);
    if (!account_tag) return std::unexpected(std::move(account_tag.error()));
    next.password_changed_at = changed_at;
    next.account_tag = std::move(*account_tag);
  }
  // A rotation time replaces the one carried over from the earlier bundle; without one, the
  // earlier time lives on.
  if (rotated_at) next.rekeyed_at = *rotated_at;

  auto encoded = encode_keyset_bundle(next);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  if (auto stored = publish.store.put(keyset_bundle_path(publish.vault_id), *encoded); !stored)
    return std::unexpected(std::move(stored.error()));
  return next.bundle_version;
}

SyncResult<std::uint64_t> publish_keyset_bundle_rekeyed(const KeysetPublish& publish, std::int64_t rotated_at) {
  return publish_keyset_bundle(publish, rotated_at);
}

SyncResult<std::uint64_t> publish_keyset_bundle_update(const KeysetPublish& publish) {
  return publish_keyset_bundle(publish, std::nullopt);
}

}  // namespace sync_core
