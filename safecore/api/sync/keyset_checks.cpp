/*
 * Decides whether a vault may sync with a storage, finishes publishing a key rotation, and settles
 * which device's master password stands, working from the keyset bundle found in the storage. The
 * foreign-vault check only reads. The pending publication is driven by a journal file in the vault
 * folder, which is removed once the remote bundle is known to belong to the current keys.
 * Reconciliation after a round compares the remote account with the local one, then pushes, adopts
 * or leaves things alone. Nothing is kept in memory between calls, so an interrupted step is
 * picked up again from the journal, the account files and the storage.
 */
#include "safecore/api/sync/keyset_checks.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/json/value.hpp"
#include "base/log.hpp"
#include "crypto_core/kdf.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/manifest_ciphers.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "sync_core/keyset_publish.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;
using sync_core::KeysetBundle;
using sync_core::SyncError;

namespace {

// Separates "the storage has no such bundle" from other fetch failures. Callers treat the two
// differently: a missing bundle may be published, while after another failure the remote state is
// unknown and nothing is written.
bool bundle_missing(const SyncError& error) { return error.get_if<SyncError::RemoteNotFound>() != nullptr; }

// Accepts both integer forms a JSON value can hold. An unsigned number above INT64_MAX, such as
// 9223372036854775808, gives none instead of wrapping to a negative time.
std::optional<std::int64_t> journal_integer(const base::json::Value& value) {
  if (const auto* s = value.if_signed()) return *s;
  if (const auto* u = value.if_unsigned(); u && *u <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*u);
  return std::nullopt;
}

// Null or absent is none; anything but an integer spoils the journal.
std::optional<std::optional<std::int64_t>> journal_optional_integer(const base::json::Value* value) {
  // The outer optional says whether the field is valid, the inner one whether it has a value: null
  // gives a filled outer with an empty inner, 7 gives both filled, and "7" as a string gives an
  // empty outer.
  if (value == nullptr || value->is_null()) return std::optional<std::int64_t>();
  auto number = journal_integer(*value);
  if (!number) return std::nullopt;
  return std::optional<std::int64_t>(*number);
}

// "<uuid>/keyset.bundle" of another vault, leading "/" ignored.
std::optional<base::Uuid> other_bundle_uuid(std::string_view path, const base::Uuid& own) {
  while (path.starts_with('/')) path.remove_prefix(1);
  // Splitting at the first slash means the rest must be exactly the bundle's file name, so a file
  // of that name in a deeper folder does not count as a vault's bundle.
  const auto slash = path.find('/');
  if (slash == std::string_view::npos || path.substr(slash + 1) != sync_core::keyset_bundle_file_name)
    return std::nullopt;
  auto uuid = base::parse_uuid(path.substr(0, slash));
  // This vault's own bundle is left out here, so callers can treat a returned id as a different
  // vault.
  if (!uuid || *uuid == own) return std::nullopt;
  return *uuid;
}

// The prefix must come without a leading "/" and end with one. "/<uuid>/a" then matches "<uuid>/",
// while a file merely named after the vault does not.
bool in_vault_area(std::string_view path, const std::string& prefix) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return path.starts_with(prefix);
}

// Reads the account file afresh from the data directory on each call. Its id is what remote
// bundles are compared with to tell whether they belong to this account.
std::expected<crypto_core::RawId, FfiError> keyset_local_account_id() {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto account = account_store::load_account(*data);
  if (!account) return std::unexpected(std::move(account.error()));
  return account->account_id;
}

// The provider "lan" with a published vault id: whether it is this vault, a
// vault of this account, or another account's. None: fall through to the listing.
std::optional<std::expected<void, FfiError>> check_published_vault(const sync_core::RemoteStore& store,
                                                                   const base::Uuid& vault_uuid) {
  // An absent id and one that does not parse both leave the question open, so the caller goes on
  // to the listing.
  auto published = parse_vault_uuid(store.published_vault_id());
  if (!published) return std::nullopt;
  if (*published == vault_uuid) return std::expected<void, FfiError>();
  auto own = keyset_local_account_id();
  if (!own) return std::unexpected(std::move(own.error()));
  auto bundle = sync_core::fetch_keyset_bundle(store, *published);
  if (!bundle) {
    // The peer names a vault but has no keyset bundle for it, so its account cannot be known yet.
    // This is reported as a peer that has not published, not as a foreign vault; another fetch
    // failure lets the round go on.
    if (bundle_missing(bundle.error()))
      return std::unexpected(FfiError(FfiError::Unavailable{std::string(lan_peer_unpublished_text)})
                                 .with_cause(base::ErrorCause::LanPeerUnpublished));
    return std::expected<void, FfiError>();
  }
  if (bundle->account.account_id != *own) return std::unexpected(FfiError::ForeignVault{});
  return std::expected<void, FfiError>();
}

// Judges the storage by the other vaults in it. `own_found` tells whether this vault's bundle was
// already fetched; outside the LAN it is false here, because check_foreign_vault returns earlier
// when it was.
std::expected<void, FfiError> check_listed_vaults(const sync_core::RemoteStore& store, const base::Uuid& vault_uuid,
                                                  bool lan, bool own_found) {
  auto listed = store.list();
  if (!listed) return {};
  // A set, so a vault listed more than once costs one fetch.
  std::set<base::Uuid> others;
  for (const auto& entry : *listed)
    if (auto uuid = other_bundle_uuid(entry.path, vault_uuid)) others.insert(*uuid);
  // No other vault is normal for a new storage. A LAN peer that also lacks this vault has nothing
  // to sync with, hence the error.
  if (others.empty()) {
    if (lan && !own_found)
      return std::unexpected(FfiError(FfiError::Unavailable{std::string(lan_peer_unpublished_text)})
                                 .with_cause(base::ErrorCause::LanPeerUnpublished));
    return {};
  }
  auto own = keyset_local_account_id();
  if (!own) return std::unexpected(std::move(own.error()));
  bool same_account = false, other_account = false;
  for (const auto& uuid : others) {
    auto bundle = sync_core::fetch_keyset_bundle(store, uuid);
    // A bundle that cannot be fetched is skipped and counts for neither side.
    if (!bundle) continue;
    (bundle->account.account_id == *own ? same_account : other_account) = true;
  }
  // On the LAN one vault of another account is enough to refuse. Elsewhere a vault of this account
  // outweighs it: with one vault of each kind, "lan" gives ForeignVault and another provider
  // passes.
  if (other_account && (lan || (!own_found && !same_account))) return std::unexpected(FfiError::ForeignVault{});
  return {};
}

// The result is ignored on purpose: if the file stays, the next publish_pending_rekey finds a
// bundle whose version tag verifies and tries the removal again.
void delete_rekey_journal(const fs::path& vault_folder) {
  (void)remove_path(vault_folder / api::rekey::publish_marker_file_name);
}

// Takes the other device's password wrap, only for this account, with a tag
// that binds it to a holder of this vault's keys and KDF costs this client
// accepts; the vaults of this device's own key set stay as they are.
std::expected<void, FfiError> adopt_other_password(const fs::path& data, const KeysetBundle& bundle,
                                                   std::int64_t changed_at) {
  // The costs come from the remote bundle, so they are checked before anything is stored locally.
  // The tag is not checked here: the caller must pass a `changed_at` taken from a verified one.
  if (auto acceptable = crypto_core::check_client_minimum(bundle.account.kdf); !acceptable)
    return std::unexpected(FfiError::from_crypto_error(acceptable.error()));
  return account_store::adopt_password_wrap(data, bundle.account, changed_at);
}

}  // namespace

// Reduces both forms to two pointers, then validates them alike. {"rekeyed_at": 5} and [5, null]
// both give 5 with no earlier time; [5] and [5, "x"] give none.
std::optional<RekeyJournal> parse_rekey_journal(std::string_view text) {
  auto value = base::json::parse_value(text);
  if (!value) return std::nullopt;
  const base::json::Value* rekeyed = nullptr;
  const base::json::Value* before = nullptr;
  if (const auto* object = value->if_object()) {
    rekeyed = object->find("rekeyed_at");
    before = object->find("remote_rekeyed_at_before");
  } else if (const auto* array = value->if_array(); array && array->size() == 2) {
    rekeyed = &(*array)[0];
    before = &(*array)[1];
  }
  // Reached with null for an object lacking "rekeyed_at", an array of another length, or any other
  // JSON value. A missing "remote_rekeyed_at_before" is not an error and reads as none.
  if (rekeyed == nullptr) return std::nullopt;
  auto at = journal_integer(*rekeyed);
  auto previous = journal_optional_integer(before);
  if (!at || !previous) return std::nullopt;
  return RekeyJournal{*at, *previous};
}

std::optional<RekeyJournal> read_rekey_journal(const fs::path& vault_folder) {
  auto text = read_file(vault_folder / api::rekey::publish_marker_file_name);
  if (!text) return std::nullopt;
  return parse_rekey_journal(*text);
}

// An absent id and a malformed one give the same none, so callers need a single test.
std::optional<base::Uuid> parse_vault_uuid(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto uuid = base::parse_uuid(*text);
  if (!uuid) return std::nullopt;
  return *uuid;
}

// Evidence is taken from strongest to weakest: this vault's own bundle, then the id a LAN peer
// publishes, then the listing.
std::expected<void, FfiError> check_foreign_vault(const sync_core::RemoteStore& store, const base::Uuid& vault_uuid,
                                                  std::string_view provider) {
  if (provider == "lan_share") return {};
  const bool lan = provider == "lan";
  auto own_bundle = sync_core::fetch_keyset_bundle(store, vault_uuid);
  // Only a definite "not found" lets the check go on; with another failure nothing can be
  // concluded about the storage.
  if (!own_bundle && !bundle_missing(own_bundle.error())) return {};
  // Outside the LAN, this vault's bundle in the storage settles the matter. On the LAN the peer's
  // published vault is still examined.
  if (own_bundle && !lan) return {};
  if (lan)
    if (auto decided = check_published_vault(store, vault_uuid)) return std::move(*decided);
  return check_listed_vaults(store, vault_uuid, lan, own_bundle.has_value());
}

std::expected<void, FfiError> publish_pending_rekey(session::CoreState& state, std::string_view vault_id,
                                                    const fs::path& vault_folder, const base::Uuid& vault_uuid,
                                                    const sync_core::RemoteStore& store) {
  auto journal = read_rekey_journal(vault_folder);
  if (!journal) return {};
  // The journal goes only after the publication succeeded, so a failure leaves it for the next
  // call.
  auto publish = [&]() -> std::expected<void, FfiError> {
    if (auto published = publish_rekeyed_keyset(state, vault_id, vault_folder, vault_uuid, store, journal->rekeyed_at);
        !published)
      return published;
    delete_rekey_journal(vault_folder);
    return {};
  };
  auto bundle = sync_core::fetch_keyset_bundle(store, vault_uuid);
  if (!bundle) {
    // A missing bundle is also what an interrupted publication leaves, since the remote area is
    // wiped before the new bundle is written. Publishing again completes it.
    if (bundle_missing(bundle.error())) return publish();
    return std::unexpected(vault_error_from_sync(std::move(bundle.error())));
  }
  session::SessionManifestCipher sealer(state, std::string(vault_id));
  auto current = sync_core::verify_keyset_version_tag(*bundle, sealer);
  // A tag that verifies under this session's keys means the bundle already belongs to them, as
  // when an earlier run published it but did not get to remove the journal. This must come before
  // the time comparison, which would take such a bundle for another device's rotation.
  if (current && *current) {
    delete_rekey_journal(vault_folder);
    return {};
  }
  // The remote bundle is replaced only if it is still the one seen before the rotation. With 100
  // recorded as the earlier time, a bundle at 100 is overwritten and one at 150 gives the
  // VaultRekeyed error.
  if (bundle->rekeyed_at == journal->remote_rekeyed_at_before) return publish();
  return std::unexpected(
      FfiError(FfiError::Corrupted{std::string(vault_rekeyed_text)}).with_cause(base::ErrorCause::VaultRekeyed));
}

// Tests the cause, not the message, so errors from different places are recognised alike if they
// carry it.
bool is_vault_rekeyed(const FfiError& error) { return error.cause() == base::ErrorCause::VaultRekeyed; }

std::expected<void, FfiError> publish_rekeyed_keyset(session::CoreState& state, std::string_view vault_id,
                                                     const fs::path& vault_folder, const base::Uuid& vault_uuid,
                                                     const sync_core::RemoteStore& store, std::int64_t rekeyed_at) {
  auto listed = store.list();
  if (!listed) return std::unexpected(vault_error_from_sync(std::move(listed.error())));
  // The old files cannot be read under the new keys; the next round uploads the vault again.
  const std::string prefix = vault_uuid.to_string() + "/";
  // Stops at the first failed deletion, before the new bundle is written, so that bundle is not
  // published beside files known to remain from the old keys. Other vaults' files do not match the
  // prefix.
  for (const auto& entry : *listed)
    if (in_vault_area(entry.path, prefix))
      if (auto deleted = store.delete_file(entry.path); !deleted)
        return std::unexpected(vault_error_from_sync(std::move(deleted.error())));
  // The account files are loaded from the folder that contains the vault folder, so a path without
  // a parent cannot be used.
  if (!vault_folder.has_parent_path()) return std::unexpected(FfiError::Internal{"vault path has no parent"});
  const fs::path data = vault_folder.parent_path();
  auto account = account_store::load_account(data);
  if (!account) return std::unexpected(std::move(account.error()));
  auto slot = account_store::load_key_slot(vault_folder);
  if (!slot) return std::unexpected(std::move(slot.error()));
  auto device = vault_device_id(vault_folder);
  if (!device) return std::unexpected(std::move(device.error()));
  session::SessionManifestCipher sealer(state, std::string(vault_id));
  const sync_core::KeysetPublish publish{store, vault_uuid,   *device, *account,
                                         *slot, vault_folder, sealer,  account_store::load_password_meta(data)};
  if (auto published = sync_core::publish_keyset_bundle_rekeyed(publish, rekeyed_at); !published)
    return std::unexpected(vault_error_from_sync(std::move(published.error())));
  return {};
}

// Gathers the same local inputs as publish_rekeyed_keyset but deletes nothing remotely and
// publishes an update. Inside this function the parameter `data_dir` hides the function of that
// name.
std::expected<void, FfiError> push_keyset_bundle(session::CoreState& state, const fs::path& data_dir,
                                                 const fs::path& vault_folder, const base::Uuid& vault_uuid,
                                                 const sync_core::RemoteStore& store, std::string_view vault_id) {
  auto account = account_store::load_account(data_dir);
  if (!account) return std::unexpected(std::move(account.error()));
  auto slot = account_store::load_key_slot(vault_folder);
  if (!slot) return std::unexpected(std::move(slot.error()));
  auto device = vault_device_id(vault_folder);
  if (!device) return std::unexpected(std::move(device.error()));
  session::SessionManifestCipher sealer(state, std::string(vault_id));
  const sync_core::KeysetPublish publish{store, vault_uuid,   *device, *account,
                                         *slot, vault_folder, sealer,  account_store::load_password_meta(data_dir)};
  if (auto published = sync_core::publish_keyset_bundle_update(publish); !published)
    return std::unexpected(vault_error_from_sync(std::move(published.error())));
  return {};
}

bool reconcile_keyset_after_sync(session::CoreState& state, const fs::path& vault_folder, const base::Uuid& vault_uuid,
                                 const sync_core::RemoteStore& store) {
  // Both parts of the path are used: the parent as the data directory, the last component as the
  // vault id for the cipher.
  if (!vault_folder.has_parent_path() || !vault_folder.has_filename()) return false;
  const fs::path data = vault_folder.parent_path();
  const std::string vault_id = vault_folder.filename().string();
  auto bundle = sync_core::fetch_keyset_bundle(store, vault_uuid);
  if (!bundle) {
    // Only a bundle known to be missing is created. After another failure a push could overwrite a
    // state this device has not seen.
    if (bundle_missing(bundle.error())) {
      if (auto pushed = push_keyset_bundle(state, data, vault_folder, vault_uuid, store, vault_id); !pushed)
        base::log_line("[Orbalen] ensure keyset on remote failed: " + pushed.error().display());
    } else {
      base::log_line("[Orbalen] keyset probe failed (skip push): " + bundle.error().display());
    }
    return false;
  }
  auto account = account_store::load_account(data);
  if (!account) return false;
  // Equal password material needs no action whatever the recorded times say, so this test comes
  // before the times are read.
  if (sync_core::same_password_material(bundle->account, *account)) return false;
  const std::int64_t local = account_store::load_password_meta(data);
  session::SessionManifestCipher sealer(state, vault_id);
  const auto tag = sync_core::verify_account_tag(*bundle, sealer);
  // An unverified tag yields no remote time, so such a bundle can never lead to adoption below.
  const std::optional<std::int64_t> remote =
      tag.verified ? std::optional<std::int64_t>(tag.password_changed_at) : std::nullopt;
  // Only a strictly later change wins: local 100 against remote 200 adopts the remote password.
  if (remote && *remote > local) {
    if (auto adopted = adopt_other_password(data, *bundle, *remote); !adopted) {
      base::log_line("[Orbalen] adopt master password from another device failed: " + adopted.error().display());
      return false;
    }
    return true;
  }
  // Here the remote time is absent or not later than the local one. Local 200 against 150 or none
  // pushes; 200 against 200 does nothing, and neither does a local time of 0.
  if (local > 0 && (!remote || *remote != local)) {
    if (auto pushed = push_keyset_bundle(state, data, vault_folder, vault_uuid, store, vault_id); !pushed)
      base::log_line("[Orbalen] push changed master password failed: " + pushed.error().display());
  }
  return false;
}

}  // namespace safecore::api::sync
