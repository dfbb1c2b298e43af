/*
 * Creates shared vaults and lists the known ones with their members. Creation runs outwards first:
 * the owner's identity and a one-member list are published, then a local copy is built, entered in
 * the account, opened as a session and synced once. The local copy is undone as a whole if a step
 * of its construction fails. Listing works from the notes and cached member lists under the
 * identity folder and does not contact the store.
 */
#include "safecore/api/shared_vault/vaults.hpp"

#include <algorithm>
#include <system_error>

#include "base/io_error.hpp"
#include "base/log.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/key_check.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/members.hpp"
#include "safecore/api/shared_vault/membership.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "safecore/session/state.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "safecore/vaults/meta.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/shared_vault/member_list.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;

namespace {

// Looks at the path itself, not at what a link points to, so a dangling link still counts as
// present. create_local_shared_vault relies on this to refuse a folder name that is taken in any
// form.
bool exists_no_follow(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// ---- creating

struct Membership {
  SharedVaultSummary summary;
  sv::SharedVaultAccess access;
};

// Makes the vault's id and key, then publishes the signed list before the local note is written,
// so this function leaves no note for a vault whose list did not reach the store. The own
// invitation comes last and may fail with no more than a log line.
CoreResult<Membership> create_membership(session::CoreState& state, const fs::path& identity_folder,
                                         const sync_core::RemoteStore& store, const crypto_core::IdentityKeys& keys,
                                         const std::string& user_id, const std::string& name) {
  auto access = sv::create_with_owner(user_id, keys.x25519_public, ed25519_public(keys), state.clock());
  if (!access) return std::unexpected(FfiError::from_core_error(std::move(access.error())));
  if (auto published = publish_member_list(identity_folder, store, keys.signing_key, *access); !published)
    return std::unexpected(std::move(published.error()));
  if (auto noted = write_shared_config(identity_folder, sv::SharedVaultConfig{access->shared_vault_id, name, "owner"});
      !noted)
    return std::unexpected(std::move(noted.error()));
  // The creator stands in both user id fields, and the key is the creator's own, so the vault key
  // is wrapped for the same user who made it.
  const Invitation own{
      user_id, user_id, keys.x25519_public, access->shared_vault_id, name, vault_core::time::now_ms(state.clock())};
  if (auto invited = write_invite(store, own); !invited)
    base::log_line("[Orbalen] shared vault: write own invite failed: " + invited.error().debug());
  // A new vault has one member and a list at version 1. The local vault id stays empty until
  // create_shared_vault has built the copy.
  SharedVaultSummary summary{access->shared_vault_id.to_string(), name, "owner", 1, 1, std::nullopt};
  return Membership{std::move(summary), std::move(*access)};
}

// ---- the local copy

CoreResult<crypto_core::account::VaultKeyMaterial> derive_shared_keys(session::CoreState& state,
                                                                      const LocalSharedVault& vault) {
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  // The callback returns nothing, so its result is carried out through this variable. Empty means
  // that the callback never ran, which is reported as NotUnlocked; a filled one holds either the
  // keys or the crypto error.
  std::optional<std::expected<crypto_core::account::VaultKeyMaterial, crypto_core::CryptoError>> derived;
  auto used = state.use_account([&](const crypto_core::UnlockedAccount& account) {
    derived.emplace(
        crypto_core::account::new_shared_vault_keys(account, vault.shared_vault_id.bytes, *vault.shared_vault_key));
  });
  if (!used) return std::unexpected(std::move(used.error()));
  if (!*used || !derived) return std::unexpected(FfiError::NotUnlocked{});
  if (!*derived) return std::unexpected(FfiError::from_crypto_error(std::move(derived->error())));
  return std::move(**derived);
}

// Writes everything the vault folder needs first, then the account entry, then the session. The
// account thus never lists a vault whose folder is still incomplete. On failure it returns at once
// and leaves the clean-up to create_local_shared_vault.
CoreResult<void> build_local_vault(session::CoreState& state, const LocalSharedVault& vault, const fs::path& data,
                                   const fs::path& folder, crypto_core::account::VaultKeyMaterial& material) {
  auto manager = vault_core::manager::VaultManager::create(folder, material.keys, vault.name, state.clock());
  if (!manager) return std::unexpected(FfiError::from_core_error(std::move(manager.error())));
  if (auto saved = account_store::save_key_slot(folder, material.slot); !saved) return std::unexpected(saved.error());
  if (auto meta = safecore::vaults::write_vault_meta(
          folder, safecore::vaults::VaultMeta{vault.vault_id, vault.name, vault_core::time::now_ms(state.clock())});
      !meta)
    return std::unexpected(meta.error());
  // The marker ties the folder to the shared vault and stores a check value of the key, not the
  // key itself.
  const sv::Marker marker{vault.shared_vault_id, crypto_core::shared_vault_key_check(*vault.shared_vault_key)};
  if (auto marked = write_marker(folder, marker); !marked) return std::unexpected(marked.error());
  if (auto configured = api::sync::write_sync_config(folder / api::sync::sync_config_file_name, *vault.sync_config);
      !configured)
    return std::unexpected(configured.error());
  if (auto sealed = api::sync::persist_sync_secrets(folder, material.keys, *vault.sync_secrets); !sealed)
    return std::unexpected(sealed.error());
  if (auto added = account_store::add_vault_entry(data, material.entry); !added) return std::unexpected(added.error());
  // The manager and keys are moved into the session here, so this has to stay the last step:
  // sealing the sync secrets above still needs the keys.
  auto inserted = state.insert_session(vault.vault_id, session::Session{std::move(*manager), std::move(material.keys)});
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

// Takes back the folder and the account entry, whichever of them came to exist. No session needs
// closing, since inserting it is the last step of the build. Failures are ignored so that the
// caller still gets the error that caused the undo.
void undo_local_vault(const fs::path& data, const fs::path& folder, const base::Uuid& shared_vault_id) {
  (void)remove_tree(folder);
  (void)account_store::remove_vault_entry(data, shared_vault_id.bytes);
}

// ---- listing

template <class T, class Reader>
std::expected<std::optional<T>, FfiError> read_listed_file(const fs::path& path, Reader reader) {
  if (!exists_no_follow(path)) return std::optional<T>{};
  auto text = read_file(path);
  if (!text) return std::unexpected(FfiError::from_io_error(std::move(text.error())));
  auto record = reader(*text);
  if (!record) return std::unexpected(FfiError::Corrupted{json_error_text(record.error())});
  return std::optional<T>(std::move(*record));
}

std::string listed_role(const sv::SharedVaultConfig& config, const std::optional<sv::MemberList>& cache,
                        const std::optional<std::string>& my_user_id) {
  // The cached member list wins over the note, as the note keeps the role from when it was
  // written. The note's role is used when there is no cache, the own user id is unknown or the
  // list does not contain this user.
  if (cache && my_user_id)
    if (const sv::MemberEntry* mine = sv::find_member(*cache, *my_user_id))
      return std::string(sv::role_text(mine->role));
  return config.my_role;
}

std::expected<std::optional<SharedVaultSummary>, FfiError> summary_of_folder(
    const fs::path& folder, const std::optional<std::string>& my_user_id) {
  auto config = read_listed_file<sv::SharedVaultConfig>(folder / shared_config_file_name,
                                                        [](std::string_view t) { return sv::read_shared_config(t); });
  if (!config) return std::unexpected(std::move(config.error()));
  // A folder without a note is not a known shared vault, so it is skipped rather than reported.
  if (!*config) return std::optional<SharedVaultSummary>{};
  auto cache = read_listed_file<sv::MemberList>(folder / members_cache_file_name,
                                                [](std::string_view t) { return sv::read_member_list(t); });
  if (!cache) return std::unexpected(std::move(cache.error()));
  SharedVaultSummary summary;
  summary.shared_vault_id = (*config)->shared_vault_id.to_string();
  summary.name = (*config)->name;
  summary.role = listed_role(**config, *cache, my_user_id);
  // Without a cached list both numbers are 0. A version of 0 therefore tells the caller that no
  // list is cached, not that the vault is empty.
  summary.member_count = *cache ? (*cache)->entries.size() : 0;
  summary.members_version = *cache ? (*cache)->members_version : 0;
  summary.local_vault_id = find_vault_by_shared_id((*config)->shared_vault_id);
  return std::optional<SharedVaultSummary>(std::move(summary));
}

CoreResult<IdentityVault> listing_identity_vault(session::CoreState& state) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  return resolve_identity_vault(state);
}

}  // namespace

// A failed sync is only logged, because the vault already exists locally and can be synced again
// later. The text in "what" serves the log line alone.
void first_sync(session::CoreState& state, const std::string& vault_id, std::string_view what) {
  auto synced = api::sync::sync_now_with_decisions(state, vault_id, {});
  if (!synced)
    base::log_line("[Orbalen] shared vault: first sync after " + std::string(what) +
                   " failed: " + failure_debug(synced.error()));
}

CoreResult<void> create_local_shared_vault(session::CoreState& state, const LocalSharedVault& vault) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  const fs::path folder = *data / vault.vault_id;
  // This check must come before the build. The undo below deletes the whole folder, and without
  // the check it could delete one that was there before this call.
  if (exists_no_follow(folder)) return std::unexpected(FfiError::AlreadyExists{});
  auto material = derive_shared_keys(state, vault);
  if (!material) return std::unexpected(std::move(material.error()));
  auto built = build_local_vault(state, vault, *data, folder, *material);
  if (!built) {
    // The derived keys leave with `material`, whose key types wipe themselves.
    undo_local_vault(*data, folder, vault.shared_vault_id);
    return built;
  }
  return {};
}

// Everything that can be refused locally (lock state, password, name, user id, storage settings)
// is settled before the first upload. Errors after that end the call, except those of the own
// invitation and the first sync.
CoreResult<SharedVaultSummary> create_shared_vault(session::CoreState& state, std::string_view master_password,
                                                   std::string_view display_name) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto keys = unlock_identity_with_password(state, master_password);
  if (!keys) return std::unexpected(std::move(keys.error()));
  // "  Team " is stored as "Team", and a name of nothing but white space is refused here, before
  // anything is published.
  const std::string name(text::trim_unicode_white_space(display_name));
  if (name.empty()) return invalid_input("display_name is empty");
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto user_id = read_my_user_id(identity->folder);
  if (!user_id) return std::unexpected(std::move(user_id.error()));
  auto storage = open_shared_storage(state, *identity);
  if (!storage) return std::unexpected(std::move(storage.error()));
  // The identity goes up before the member list, so the store holds the owner's keys by the time a
  // list naming them appears.
  if (auto published = publish_own_identity(identity->folder, *storage->store, *keys); !published)
    return std::unexpected(std::move(published.error()));
  auto membership = create_membership(state, identity->folder, *storage->store, *keys, *user_id, name);
  if (!membership) return std::unexpected(std::move(membership.error()));
  auto vault_id = api::vaults::make_vault_id();
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));
  // Borrows the key, configuration and secrets by pointer, so membership and storage must stay
  // alive and unmoved until create_local_shared_vault returns.
  const LocalSharedVault local{
      *vault_id,        name, membership->access.shared_vault_id, &membership->access.vault_key, &storage->config,
      &storage->secrets};
  if (auto created = create_local_shared_vault(state, local); !created) return std::unexpected(created.error());
  first_sync(state, *vault_id, "create");
  membership->summary.local_vault_id = *vault_id;
  return std::move(membership->summary);
}

// Turns a stored entry into the form shown to the user. The fingerprint is computed from the
// decoded keys, so it always describes the keys in this entry.
std::expected<MemberInfo, FfiError> member_info(const sv::MemberEntry& entry) {
  auto x25519 = sv::decode_key_text(entry.x25519_pk_b64);
  if (!x25519) return corrupted("member x25519_pk_b64: " + std::string(x25519.error().text()));
  auto ed25519 = sv::decode_key_text(entry.ed25519_pk_b64);
  if (!ed25519) return corrupted("member ed25519_pk_b64: " + std::string(ed25519.error().text()));
  // The length check protects the two copies below, whose targets hold exactly 32 bytes; a 33-byte
  // key is reported as corrupted instead.
  if (x25519->size() != 32 || ed25519->size() != 32) return corrupted("member pubkey length must be 32 bytes");
  crypto_core::X25519PublicKey x{};
  std::array<std::uint8_t, 32> e{};
  std::ranges::copy(*x25519, x.begin());
  std::ranges::copy(*ed25519, e.begin());
  return MemberInfo{entry.user_id,        std::string(sv::role_text(entry.role)),  entry.x25519_pk_b64,
                    entry.ed25519_pk_b64, crypto_core::identity_fingerprint(x, e), entry.granted_at,
                    entry.granted_by};
}

std::expected<std::vector<SharedVaultSummary>, FfiError> list_local_shared_vaults(
    const fs::path& identity_folder, const std::optional<std::string>& my_user_id) {
  const fs::path root = identity_folder / shared_vaults_folder_name;
  std::vector<SharedVaultSummary> out;
  // No folder yet means that no shared vault is known, which is an empty list and not an error.
  if (!exists_no_follow(root)) return out;
  std::error_code error;
  fs::directory_iterator entries(root, error);
  if (error)
    return std::unexpected(FfiError::from_io_error(base::IoError::from_error_code(error, "list " + root.string())));
  for (const auto& entry : entries) {
    // Links are skipped: a vault's note must lie in the identity folder itself.
    std::error_code status_error;
    if (!fs::is_directory(entry.symlink_status(status_error)) || status_error) continue;
    auto summary = summary_of_folder(entry.path(), my_user_id);
    // One damaged note or cache fails the whole listing, so a vault does not silently vanish from
    // it.
    if (!summary) return std::unexpected(std::move(summary.error()));
    if (*summary) out.push_back(std::move(**summary));
  }
  // Sorts by bytes, so "Zoo" comes before "apple" because 90 is less than 97. The casts matter
  // where char is signed: the UTF-8 byte 0xC3 would count as -61 and sort before "A", whereas
  // unsigned it is 195 and sorts after "z". Equal names keep the order in which the directory gave
  // them.
  std::ranges::stable_sort(out, [](const SharedVaultSummary& a, const SharedVaultSummary& b) {
    return std::ranges::lexicographical_compare(
        a.name, b.name, [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  return out;
}

std::expected<std::vector<MemberInfo>, FfiError> list_cached_members(const fs::path& identity_folder,
                                                                     std::string_view shared_vault_id) {
  // The text is parsed to a UUID before it takes part in a path, so input such as "../x" is
  // refused here.
  auto id = parse_shared_vault_id(shared_vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto cache = read_listed_file<sv::MemberList>(shared_dir(identity_folder, *id) / members_cache_file_name,
                                                [](std::string_view t) { return sv::read_member_list(t); });
  if (!cache) return std::unexpected(std::move(cache.error()));
  // Here a missing cache is NotFound, whereas the vault listing shows the same vault with 0
  // members.
  if (!*cache) return std::unexpected(FfiError::NotFound{});
  std::vector<MemberInfo> out;
  out.reserve((*cache)->entries.size());
  for (const auto& entry : (*cache)->entries) {
    auto info = member_info(entry);
    if (!info) return std::unexpected(std::move(info.error()));
    out.push_back(std::move(*info));
  }
  return out;
}

CoreResult<std::vector<SharedVaultSummary>> list_my_shared_vaults(session::CoreState& state) {
  auto identity = listing_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto user_id = read_my_user_id(identity->folder);
  // An unreadable user id does not stop the listing; the roles then come from the notes, as in
  // listed_role. Creating a vault, by contrast, needs the id and fails without it.
  return core_result(list_local_shared_vaults(
      identity->folder, user_id ? std::optional<std::string>(std::move(*user_id)) : std::nullopt));
}

// Shows the members as of the last cached list, so changes made by others appear only once that
// cache has been renewed.
CoreResult<std::vector<MemberInfo>> list_shared_members(session::CoreState& state, std::string_view shared_vault_id) {
  auto identity = listing_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  return core_result(list_cached_members(identity->folder, shared_vault_id));
}

}  // namespace safecore::api::shared_vault
