/*
 * Removes a member from a shared vault by moving the vault to a new key that the member is not
 * given. remove_shared_member syncs first, revokes the member in the opened list and hands over to
 * rekey_and_publish, which builds a re-encrypted copy beside the vault, swaps it in and publishes
 * the list. Until the publish, each failure is undone on this device alone. A small record,
 * written before the swap, lets a later refresh finish or undo a removal that was cut short. The
 * caller's hold on the vault's rounds spans the sync, the swap and the upload.
 */
#include "safecore/api/shared_vault/removal.hpp"

#include <algorithm>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/encoding.hpp"
#include "base/log.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/key_check.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/folder_swap.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/membership.hpp"
#include "safecore/api/shared_vault/purge.hpp"
#include "safecore/api/shared_vault/refresh.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/manager/rekey.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/shared_vault/member_list.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
using crypto_core::account::SharedVaultRewrap;

namespace {

// One record per shared vault, under the identity folder and not in the vault folder, so it stays
// put while the vault's folders are swapped.
fs::path pending_path(const fs::path& identity_folder, const base::Uuid& id) {
  return shared_dir(identity_folder, id) / rekey_pending_file_name;
}

// The carriage return counts too: read_rekey_pending strips it from the end of a line, so an id
// ending in one would come back shortened.
bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// One line each: the key check, the member and the list's signature in
// hexadecimal. A user id that would break the lines is left out rather than
// read back as someone else's.
std::expected<void, FfiError> write_rekey_pending(const fs::path& identity_folder, const base::Uuid& id,
                                                  const std::string& key_check, std::string_view member_user_id,
                                                  const crypto_core::Ed25519Signature& list_signature) {
  if (auto made = create_folder_tree(shared_dir(identity_folder, id)); !made)
    return std::unexpected(FfiError::from_io_error(std::move(made.error())));
  // The text is always three lines. With an id left out, the second line is empty, the reader
  // yields no member, and the refresh that settles the removal skips the invitation.
  std::string text = key_check + "\n";
  if (std::ranges::none_of(member_user_id, is_line_break)) text += member_user_id;
  text += "\n" + base::hex_encode(list_signature) + "\n";
  if (auto written = write_file_atomic(pending_path(identity_folder, id), text); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

std::optional<crypto_core::Ed25519Signature> signature_from_hex(std::string_view text) {
  auto bytes = base::hex_decode(text);
  // The length must match exactly before the copy into the fixed array: an Ed25519 signature is 64
  // bytes, so 128 hexadecimal digits pass, while an empty or shortened line gives nullopt.
  crypto_core::Ed25519Signature signature{};
  if (!bytes || bytes->size() != signature.size()) return std::nullopt;
  std::ranges::copy(*bytes, signature.begin());
  return signature;
}

std::optional<crypto_core::VerifyingKey> own_verifying_key(const fs::path& identity_folder) {
  auto own = read_identity_doc(identity_folder);
  // Two levels to check: the read may fail, or succeed without a document. Either way there is no
  // key to verify with.
  if (!own || !*own) return std::nullopt;
  auto bytes = sv::decode_key_text((*own)->ed25519_pk_b64);
  // This check must come before the span below, whose fixed extent of 32 would be undefined
  // behaviour over a buffer of another length.
  if (!bytes || bytes->size() != 32) return std::nullopt;
  auto key = crypto_core::parse_verifying_key(std::span<const std::uint8_t, 32>(bytes->data(), 32));
  if (!key) return std::nullopt;
  return *key;
}

// What the steps after the checks work on.
struct Removal {
  // The references point at locals and parameters of remove_shared_member, so a Removal must not
  // outlive that call.
  session::CoreState& state;
  const IdentityVault& identity;
  const std::string& vault_id;
  const sync_core::RemoteStore& store;
  const crypto_core::IdentityKeys& identity_keys;
  const std::string& user_id;
  std::string_view member_user_id;
};

// Hands out a clone, so the session keeps its own keys and is held only for the length of the
// copy.
CoreResult<crypto_core::VaultKeys> session_keys(session::CoreState& state, std::string_view vault_id) {
  return state.with_session(
      vault_id, [](session::Session& s) -> std::expected<crypto_core::VaultKeys, FfiError> { return s.keys->clone(); });
}

// The result has two parts used at different times: the slot is saved into the new folder, and the
// keys encrypt that folder and then go into the session opened on it.
CoreResult<SharedVaultRewrap> rotated_keys(session::CoreState& state, std::string_view vault_id,
                                           const base::SecretKey32& key) {
  return state.with_session(vault_id, [&](session::Session& s) -> std::expected<SharedVaultRewrap, FfiError> {
    auto rewrapped = crypto_core::account::rewrap_shared_vault_keys(s.keys, key);
    if (!rewrapped) return std::unexpected(FfiError::from_crypto_error(std::move(rewrapped.error())));
    return std::move(*rewrapped);
  });
}

// The copy re-encrypted from a clone of the session's keys, so vault
// operations never wait for it; the result is read back before it is used.
CoreResult<void> build_rekeyed_copy(session::CoreState& state, const RebuildFolders& folders,
                                    const std::string& vault_id, const SharedVaultRewrap& rewrap,
                                    const sv::Marker& marker) {
  // All the work happens in the new folder. The live vault is only read, so the caller undoes any
  // failure below by deleting that one folder.
  if (auto copied = copy_dir_recursive(folders.vault, folders.new_folder); !copied)
    return std::unexpected(FfiError::from_io_error(std::move(copied.error())));
  // Kept, it would make the upload look for the remote index just purged.
  if (auto dropped = remove_path(folders.new_folder / api::sync::local_manifest_file_name);
      !dropped && can_examine(folders.new_folder / api::sync::local_manifest_file_name))
    return std::unexpected(FfiError::from_io_error(std::move(dropped.error())));
  if (auto saved = account_store::save_key_slot(folders.new_folder, rewrap.slot); !saved)
    return std::unexpected(saved.error());
  auto old_keys = session_keys(state, vault_id);
  if (!old_keys) return std::unexpected(std::move(old_keys.error()));
  // The sync secrets are named to the rekey explicitly, with the item id they are sealed under, so
  // that they move to the new keys together with the vault.
  const vault_core::SealedVaultFile sync_secrets{"sync.secrets.enc", session::sync_secrets_item_id};
  if (auto rekeyed = vault_core::manager::rekey_vault(folders.new_folder, *old_keys, rewrap.keys, {&sync_secrets, 1});
      !rekeyed)
    return std::unexpected(FfiError::from_core_error(std::move(rekeyed.error())));
  if (auto verified = vault_core::manager::verify_rekeyed_vault(folders.new_folder, rewrap.keys); !verified)
    return std::unexpected(FfiError::from_core_error(std::move(verified.error())));
  // The marker carries the new key's check. A refresh compares it with the key in the store's list
  // to tell whether this folder is encrypted under the listed key.
  if (auto marked = write_marker(folders.new_folder, marker); !marked) return std::unexpected(marked.error());
  // The rekey leaves its writes unflushed: on disk before the swap names the copy the vault.
  if (auto synced = base::sync_file_system(folders.new_folder); !synced)
    return std::unexpected(FfiError::from_io_error(std::move(synced.error())));
  return {};
}

// Expects the earlier session to have been taken out already. It inserts a session only once the
// folder opens, and on any error the caller rolls the swap back.
CoreResult<void> open_swapped_vault(session::CoreState& state, const std::string& vault_id, const fs::path& folder,
                                    crypto_core::VaultKeys keys) {
  auto opened = vault_core::manager::VaultManager::open(folder, state.clock());
  if (!opened) return std::unexpected(FfiError::from_core_error(std::move(opened.error())));
  if (auto inserted = state.insert_session(vault_id, session::Session{std::move(*opened), std::move(keys)}); !inserted)
    return std::unexpected(std::move(inserted.error()));
  return {};
}

// After the list is out: the remote copy replaced, the old folder dropped,
// the invitation withdrawn, the record deleted.
CoreResult<void> finish_removal(const Removal& removal, const api::sync::VaultRoundHold& held,
                                const RebuildFolders& folders, const base::Uuid& id) {
  // A failed purge returns with the record still in place. The next refresh then finds the listed
  // key, the marker and the record in agreement and purges again.
  if (auto purged = purge_remote_vault_files(removal.store, id); !purged)
    return std::unexpected(std::move(purged.error()));
  // A failed upload is only logged, since the list is already published. The new folder has no
  // local manifest, so a later round does not take its items for already uploaded.
  if (auto uploaded = api::sync::run_vault_sync(removal.state, held, removal.vault_id, {}, true); !uploaded)
    base::log_line("[Orbalen] shared vault: upload after re-encrypt failed: " + failure_debug(uploaded.error()));
  (void)remove_tree(folders.old_folder);
  withdraw_invitation(removal.store, removal.member_user_id, id);
  drop_rekey_pending(removal.identity.folder, id);
  return {};
}

// Which key the store's list names after a publish that reported failure:
// its upload may have gone through before the failure.
enum class Listed { new_key, old_key, unknown };
// Only a list that could not be fetched is unknown. One that was fetched but does not open for
// this user counts as old_key, as does one that opens with another key.
Listed store_names_key(const Removal& removal, const base::Uuid& id, const std::string& new_check) {
  auto fetched = sync_core::fetch_member_list(removal.store, id);
  if (!fetched) return Listed::unknown;
  auto access = sv::open_as_member(std::move(fetched->doc), removal.user_id, removal.identity_keys.x25519_secret);
  if (!access) return Listed::old_key;
  return crypto_core::shared_vault_key_check(access->vault_key) == new_check ? Listed::new_key : Listed::old_key;
}

// The order carries the recovery: copy built, record written, session taken, folders swapped, new
// session opened, list published. The record must precede the publish, or a crash just after it
// would leave nothing to say that the remote copy still needs replacing.
CoreResult<void> rekey_and_publish(const Removal& removal, const api::sync::VaultRoundHold& held, const fs::path& data,
                                   sv::SharedVaultAccess access) {
  const base::Uuid id = access.shared_vault_id;
  auto rewrap = rotated_keys(removal.state, removal.vault_id, access.vault_key);
  if (!rewrap) return std::unexpected(std::move(rewrap.error()));
  const RebuildFolders folders =
      rebuild_folders(data, removal.vault_id, vault_core::time::now_ms(removal.state.clock()));
  // The same check value goes into the folder's marker, into the record and into the comparison
  // with the store's list, and the three must agree for a later refresh to finish the removal.
  const sv::Marker marker{id, crypto_core::shared_vault_key_check(access.vault_key)};
  // Signing is deterministic: the publish below uploads this same signature.
  auto signature = sv::sign_member_list(access, removal.identity_keys.signing_key);
  if (!signature) return std::unexpected(FfiError::from_core_error(std::move(signature.error())));
  auto built = build_rekeyed_copy(removal.state, folders, removal.vault_id, *rewrap, marker);
  if (built)
    built = core_result(
        write_rekey_pending(removal.identity.folder, id, marker.key_check, removal.member_user_id, *signature));
  if (!built) {
    (void)remove_tree(folders.new_folder);
    // The vault folder and its session have not been touched yet, so removing the new folder is
    // the whole undo.
    return built;
  }
  // The old session leaves the state before the folders move, and is kept here so that a failed
  // swap or a rollback can put it back.
  auto kept = removal.state.take_session(removal.vault_id);
  // Two different cases: the take itself failed, or it succeeded but there was no session because
  // the vault was locked in the meantime.
  if (!kept || !*kept) {
    (void)remove_tree(folders.new_folder);
    drop_rekey_pending(removal.identity.folder, id);
    if (!kept) return std::unexpected(std::move(kept.error()));
    return std::unexpected(FfiError::NotUnlocked{});
  }
  if (auto swapped = swap_vault_folders(folders); !swapped) {
    (void)removal.state.insert_session(removal.vault_id, std::move(**kept));
    // The list never went out, so the record goes too. Left behind, it would make the next refresh
    // settle a removal that did not happen.
    drop_rekey_pending(removal.identity.folder, id);
    return std::unexpected(std::move(swapped.error()));
  }
  if (auto opened = open_swapped_vault(removal.state, removal.vault_id, folders.vault, std::move(rewrap->keys));
      !opened) {
    roll_back_rebuild(removal.state, removal.vault_id, folders, std::move(**kept));
    drop_rekey_pending(removal.identity.folder, id);
    return opened;
  }
  auto published =
      publish_member_list(removal.identity.folder, removal.store, removal.identity_keys.signing_key, access);
  if (published) return finish_removal(removal, held, folders, id);
  // A reported failure does not prove that the list stayed unpublished. Rolling back while the
  // store names the new key would leave this device on a key the list no longer gives out, so the
  // store is asked first.
  switch (store_names_key(removal, id, marker.key_check)) {
    case Listed::new_key:
      // The list may be out without its signature: the same list once more.
      published =
          publish_member_list(removal.identity.folder, removal.store, removal.identity_keys.signing_key, access);
      if (published) return finish_removal(removal, held, folders, id);
      // The re-encrypted folder and the record both stay. The next refresh can upload the recorded
      // signature if it is missing, then purge the remote copy and finish the removal.
      break;
    case Listed::old_key:
      // Nobody can have seen the new key: the old folder goes back as it was.
      roll_back_rebuild(removal.state, removal.vault_id, folders, std::move(**kept));
      drop_rekey_pending(removal.identity.folder, id);
      break;
    case Listed::unknown:
      // The record stays: the next refresh sees which list the store holds.
      break;
  }
  // The removal reports failure in all three cases, also after a clean rollback. After a second
  // attempt, the error is that attempt's.
  return std::unexpected(std::move(published.error()));
}

}  // namespace

std::optional<RekeyPending> read_rekey_pending(const fs::path& identity_folder, const base::Uuid& shared_vault_id) {
  auto text = read_file(pending_path(identity_folder, shared_vault_id));
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  // A record "K\nU\nS\n" splits into K, U, S and a final empty part; only the first three are
  // read.
  for (auto line : std::views::split(std::string_view(*text), '\n')) {
    std::string_view part(line.begin(), line.end());
    while (!part.empty() && part.back() == '\r') part.remove_suffix(1);
    lines.emplace_back(part);
  }
  // A short or damaged record still counts as pending: missing lines become an empty check or
  // unset fields. Only an unreadable file means that no removal is pending.
  RekeyPending pending{lines.empty() ? std::string() : lines[0], std::nullopt, std::nullopt};
  if (lines.size() > 1 && !lines[1].empty()) pending.member_user_id = lines[1];
  if (lines.size() > 2) pending.list_signature = signature_from_hex(lines[2]);
  return pending;
}

// True only when a signature was actually uploaded, which tells the refresh that fetching the list
// a second time is worthwhile.
bool upload_recorded_list_signature(const fs::path& identity_folder, const sync_core::RemoteStore& store,
                                    const base::Uuid& shared_vault_id) {
  const auto pending = read_rekey_pending(identity_folder, shared_vault_id);
  if (!pending || !pending->list_signature) return false;
  const auto key = own_verifying_key(identity_folder);
  if (!key) return false;
  auto fetched = sync_core::fetch_member_list(store, shared_vault_id);
  // The recorded signature must fit the list now in the store under this user's own key, so a
  // signature made for a list that never went out is not uploaded.
  if (!fetched || !sv::verify_member_list(fetched->doc, *pending->list_signature, *key)) return false;
  // The store already holds this signature, so the failed verification had another cause and a
  // retry would change nothing.
  if (fetched->signature == *pending->list_signature) return false;
  return store.put(sync_core::members_sig_path(shared_vault_id), *pending->list_signature).has_value();
}

void drop_rekey_pending(const fs::path& identity_folder, const base::Uuid& shared_vault_id) {
  (void)remove_path(pending_path(identity_folder, shared_vault_id));
}

void withdraw_invitation(const sync_core::RemoteStore& store, std::string_view member_user_id,
                         const base::Uuid& shared_vault_id) {
  // A failure is logged and not returned, so the removal goes on to its remaining steps.
  if (auto withdrawn = sync_core::remove_invite(store, member_user_id, shared_vault_id); !withdrawn)
    base::log_line("[Orbalen] shared vault: remove invite of " + std::string(member_user_id) +
                   " failed: " + withdrawn.error().display());
}

// The password is asked for even though the app is unlocked: it yields the identity keys that open
// the list and sign the new one.
CoreResult<void> remove_shared_member(session::CoreState& state, std::string_view master_password,
                                      std::string_view shared_vault_id, std::string_view member_user_id) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto identity_keys = unlock_identity_with_password(state, master_password);
  if (!identity_keys) return std::unexpected(std::move(identity_keys.error()));
  auto id = parse_shared_vault_id(shared_vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto user_id = read_my_user_id(identity->folder);
  if (!user_id) return std::unexpected(std::move(user_id.error()));
  const auto vault_id = find_vault_by_shared_id(*id);
  if (!vault_id) return std::unexpected(FfiError::NotFound{});
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  const fs::path folder = *data / *vault_id;
  auto store = open_vault_sync_store(state, *vault_id, folder);
  if (!store) return std::unexpected(std::move(store.error()));
  // Taken before the sync and held until return, then passed down, because the refresh and the
  // upload both run rounds on this folder. The refresh also settles a record left by an earlier
  // removal before a new one is written.
  const api::sync::VaultRoundHold held = api::sync::hold_vault_rounds(folder);
  // The purge replaces the remote copy with this one: without a good sync
  // first, every change since the last one would be lost everywhere.
  if (auto synced = refresh_memberships(state, held, *vault_id, {}); !synced) return std::unexpected(synced.error());
  // Opened after the refresh, so the revocation starts from the list as it stands then.
  // hard_revoke changes this access in memory; others see nothing until the publish.
  auto access =
      open_membership(identity->folder, **store, identity_keys->x25519_secret, *user_id, *id, FirstContact::Trusted);
  if (!access) return std::unexpected(std::move(access.error()));
  if (auto revoked = sv::hard_revoke(*access, member_user_id, state.clock()); !revoked)
    return std::unexpected(FfiError::from_core_error(std::move(revoked.error())));
  const Removal removal{state, *identity, *vault_id, **store, *identity_keys, *user_id, member_user_id};
  return rekey_and_publish(removal, held, *data, std::move(*access));
}

}  // namespace safecore::api::shared_vault
