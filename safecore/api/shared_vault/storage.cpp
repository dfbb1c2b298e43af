/*
 * Connects, reopens and drops the remote storage that shared vaults use, and opens stores and this
 * user's identity for the sibling operations. Connecting runs from raw arguments to a normalised
 * configuration, then a trial write, and only then to files in the identity folder. Later calls
 * rebuild the store from those files, taking the configuration first and the sealed credentials
 * second. No store is cached here, so the files and the unlocked identity session are the shared
 * state. A shared vault with a local copy goes through that vault's own sync configuration
 * instead.
 */
#include "safecore/api/shared_vault/storage.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "crypto_core/item.hpp"
#include "safecore/api/shared_vault/common.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/pins.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/items/item_ids.hpp"
#include "safecore/json_files.hpp"
#include "safecore/net/http_agent.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/shared_vault/member_list.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;
using api::sync::RemoteStorePtr;
using api::sync::SyncConfig;
using api::sync::SyncSecrets;

// Two failures are kept apart: the lock state could not be determined, which passes its own error
// on, and the state is known to be locked, which becomes NotUnlocked. The public operations here
// that check the lock do so before they resolve the identity vault or touch a store.
CoreResult<void> require_unlocked(session::CoreState& state) {
  auto unlocked = state.is_unlocked();
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  if (!*unlocked) return std::unexpected(FfiError::NotUnlocked{});
  return {};
}

std::expected<base::Uuid, FfiError> parse_shared_vault_id(std::string_view text) {
  auto id = base::parse_uuid(text);
  if (!id) return invalid_input("invalid uuid: " + items::describe_uuid_error(id.error()));
  return *id;
}

const std::array<std::uint8_t, 32>& ed25519_public(const crypto_core::IdentityKeys& identity) {
  return identity.signing_key.verifying_key().bytes();
}

// The length is checked before the copy because the target is a fixed 32-byte array: text that
// decodes to 33 bytes would otherwise be written past its end. Errors come back as plain text, so
// the caller chooses the error type.
std::expected<std::array<std::uint8_t, 32>, std::string> key_bytes(std::string_view text) {
  auto bytes = vault_core::shared_vault::decode_key_text(text);
  if (!bytes) return std::unexpected(std::string(bytes.error().text()));
  if (bytes->size() != 32) return std::unexpected(std::string("key length must be 32 bytes"));
  std::array<std::uint8_t, 32> out{};
  std::ranges::copy(*bytes, out.begin());
  return out;
}

// Both keys must match, and the decoded bytes are compared rather than the text. A key that does
// not decode or has the wrong length makes the answer false instead of raising an error.
bool entry_has_keys(const vault_core::shared_vault::MemberEntry& entry, const crypto_core::IdentityKeys& identity) {
  auto x25519 = key_bytes(entry.x25519_pk_b64);
  auto ed25519 = key_bytes(entry.ed25519_pk_b64);
  return x25519 && ed25519 && *x25519 == identity.x25519_public && *ed25519 == ed25519_public(identity);
}

namespace {

// Blank input counts as not given: "  team " becomes "team", while "   " becomes absent. Later
// code can therefore test for presence alone.
std::optional<std::string> trimmed_or_absent(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = base::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Secrets are not trimmed, since white space may be part of a password. Only a wholly empty one is
// treated as absent.
std::optional<base::SecretString> unless_empty(std::optional<base::SecretString> secret) {
  if (!secret || secret->empty()) return std::nullopt;
  return secret;
}

bool is_accepted_kind(std::string_view provider) {
  return provider == "s3" || provider == "local_folder" || provider == "webdav";
}

// Moves the plain settings out of the arguments and leaves the WebDAV password and the S3 secret
// key in place, because connect_shared_storage takes those two afterwards. They must never enter
// this configuration, which is written to disk unsealed.
SyncConfig storage_config(std::string_view provider, StorageArguments& arguments) {
  SyncConfig config;
  config.provider = std::string(provider);
  config.folder_path = trimmed_or_absent(std::move(arguments.folder_path));
  config.webdav_url = trimmed_or_absent(std::move(arguments.webdav_url));
  config.webdav_username = trimmed_or_absent(std::move(arguments.webdav_username));
  config.webdav_cert_sha256 = trimmed_or_absent(std::move(arguments.webdav_cert_sha256));
  config.s3_bucket = trimmed_or_absent(std::move(arguments.s3_bucket));
  config.s3_region = trimmed_or_absent(std::move(arguments.s3_region));
  config.s3_access_key = trimmed_or_absent(std::move(arguments.s3_access_key));
  config.s3_endpoint = trimmed_or_absent(std::move(arguments.s3_endpoint));
  config.conflict_policy = "lww";
  return config;
}

// A WebDAV password must not travel in the clear, nor stand in the address.
std::expected<void, FfiError> check_webdav_settings(const SyncConfig& config) {
  // The other kinds pass unchecked, so a stray WebDAV address given along with "s3" is not a
  // reason to refuse.
  if (config.provider != "webdav") return {};
  if (config.webdav_url)
    if (auto refusal = api::sync::webdav_url_refusal(*config.webdav_url)) return std::unexpected(std::move(*refusal));
  if (auto refusal = api::sync::cert_fingerprint_refusal(config.webdav_cert_sha256)) return invalid_input(*refusal);
  return {};
}

// Shows that the settings allow writing before anything is saved. A failed put is the caller's
// error; the clean-up is best effort, so a store that refuses deletion still connects and keeps
// the two-byte probe file.
std::expected<void, FfiError> probe_store(const sync_core::RemoteStore& store) {
  static constexpr std::uint8_t ok[] = {'o', 'k'};
  if (auto put = store.put(probe_file_name, ok); !put)
    return std::unexpected(api::sync::vault_error_from_sync(std::move(put.error())));
  (void)store.delete_file(probe_file_name);
  return {};
}

// Seals the credentials with the identity vault's session keys, so that vault must have an open
// session. The file is replaced atomically, so an interrupted write does not leave half a blob
// behind.
CoreResult<void> write_storage_secrets(session::CoreState& state, const IdentityVault& identity,
                                       const SyncSecrets& secrets) {
  const base::SecretString plaintext = api::sync::sync_secrets_plaintext(secrets);
  auto blob = state.with_session(identity.vault_id, [&](session::Session& s) -> std::expected<std::string, FfiError> {
    // The item id is a fixed pseudo id, and read_storage_secrets must pass the same one when it
    // opens the blob.
    auto sealed = crypto_core::seal_item(plaintext.as_bytes(), session::shared_storage_secrets_item_id, s.keys);
    if (!sealed) return std::unexpected(FfiError::from_crypto_error(std::move(sealed.error())));
    return json_text(*sealed, base::json::Layout::compact);
  });
  if (!blob) return std::unexpected(std::move(blob.error()));
  auto written = write_file_atomic(identity.folder / shared_storage_secrets_file_name, *blob);
  if (!written) return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

CoreResult<SyncSecrets> read_storage_secrets(session::CoreState& state, const IdentityVault& identity) {
  auto bytes = read_file(identity.folder / shared_storage_secrets_file_name);
  // A file that cannot be read gives empty secrets, not an error, as a local folder needs no
  // credentials. Once bytes are there, a blob that does not parse, open or decode is an error.
  if (!bytes) return SyncSecrets{};
  auto blob = base::json::read<crypto_core::EncryptedItemBlob>(*bytes);
  if (!blob) return std::unexpected(FfiError::Corrupted{json_error_text(blob.error())});
  auto plain =
      state.with_session(identity.vault_id, [&](session::Session& s) -> std::expected<base::SecretBytes, FfiError> {
        auto opened = crypto_core::open_item(*blob, session::shared_storage_secrets_item_id, s.keys);
        if (!opened) return std::unexpected(FfiError::from_crypto_error(std::move(opened.error())));
        return std::move(*opened);
      });
  if (!plain) return std::unexpected(std::move(plain.error()));
  auto secrets = api::sync::parse_sync_secrets_plaintext(
      std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!secrets) return std::unexpected(FfiError::Corrupted{"shared storage secrets do not parse"});
  return std::move(*secrets);
}

// Sharing turned on: the identity goes to the just-connected storage.
CoreResult<void> publish_on_connect(session::CoreState& state, const IdentityVault& identity,
                                    const sync_core::RemoteStore& store) {
  auto doc = read_identity_doc(identity.folder);
  if (!doc) return std::unexpected(std::move(doc.error()));
  // Without an identity document there is nothing to publish yet, and connecting succeeds all the
  // same.
  if (!*doc) return {};
  auto keys = unlock_identity(state, identity);
  if (!keys) {
    // By now the connection is already saved, so a failure to unlock or publish the identity is
    // logged and the connection stands. publish_self_identity can publish it later.
    base::log_line("[Orbalen] shared vault: load identity on connect failed: " + failure_debug(keys.error()));
    return {};
  }
  if (auto published = publish_own_identity(identity.folder, store, *keys); !published)
    base::log_line("[Orbalen] shared vault: publish identity on connect failed: " + published.error().debug());
  return {};
}

// The authority's user information is cut from an address shown to the user.
std::string without_user_info(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  // The last "@" of the authority is the one that counts, so a password that itself contains an
  // "@" is cut whole.
  const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

// Opens the store from a vault's own folder. A missing configuration is reported before the
// secrets are loaded, so the caller sees that sync is not configured rather than an error about
// credentials.
CoreResult<RemoteStorePtr> store_of_vault_config(session::CoreState& state, std::string_view vault_id,
                                                 const fs::path& folder) {
  auto config = api::sync::read_sync_config(folder / api::sync::sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return std::unexpected(api::sync::sync_not_configured());
  auto secrets = api::sync::load_sync_secrets(state, vault_id);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  return core_result(api::sync::open_remote_store(state, **config, *secrets, vault_id));
}

}  // namespace

// For S3, bucket "team" with endpoint "host" reads "team @ host", and "team" alone without an
// endpoint. Any kind other than S3 and WebDAV shows its folder path; a missing setting gives an
// empty text.
std::string storage_location(const SyncConfig& config) {
  if (config.provider == "s3") {
    if (!config.s3_bucket) return {};
    if (config.s3_endpoint && !config.s3_endpoint->empty()) return *config.s3_bucket + " @ " + *config.s3_endpoint;
    return *config.s3_bucket;
  }
  if (config.provider == "webdav") return config.webdav_url ? without_user_info(*config.webdav_url) : std::string();
  return config.folder_path.value_or("");
}

// The order matters: settings are checked, the store is opened and probed, and only then are the
// files written. A refused kind, a bad address or an unwritable store therefore leaves an earlier
// connection's files as they were.
CoreResult<SharedStorageInfo> connect_shared_storage(session::CoreState& state, std::string_view provider,
                                                     StorageArguments arguments) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  SyncConfig config = storage_config(provider, arguments);
  SyncSecrets secrets;
  secrets.webdav_password = unless_empty(std::move(arguments.webdav_password));
  secrets.s3_secret_key = unless_empty(std::move(arguments.s3_secret_key));
  // The kind is checked after the configuration is built, which is harmless because building it
  // only moves values in memory.
  if (!is_accepted_kind(provider)) return invalid_input("unsupported shared storage: " + std::string(provider));
  if (auto checked = check_webdav_settings(config); !checked) return std::unexpected(std::move(checked.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto store = api::sync::open_remote_store(state, config, secrets, identity->vault_id);
  if (!store) return std::unexpected(std::move(store.error()));
  if (auto probed = probe_store(**store); !probed) return std::unexpected(std::move(probed.error()));
  if (auto written = api::sync::write_sync_config(identity->folder / shared_storage_file_name, config); !written)
    return std::unexpected(std::move(written.error()));
  if (auto sealed = write_storage_secrets(state, *identity, secrets); !sealed) return std::unexpected(sealed.error());
  if (auto published = publish_on_connect(state, *identity, **store); !published)
    return std::unexpected(std::move(published.error()));
  return SharedStorageInfo{config.provider, storage_location(config)};
}

// Reads the saved configuration only. It neither opens the store nor unseals the credentials, so
// an answer says what is connected, not that it can be reached. Nothing connected is an empty
// optional, not an error.
CoreResult<std::optional<SharedStorageInfo>> get_shared_storage(session::CoreState& state) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto config = api::sync::read_sync_config(identity->folder / shared_storage_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return std::optional<SharedStorageInfo>{};
  return std::optional<SharedStorageInfo>(SharedStorageInfo{(*config)->provider, storage_location(**config)});
}

// Removes the two local files and leaves the contents of the storage alone. The configuration goes
// first: if removing the secrets then fails, open_shared_storage already reports that none is
// connected, and the call can be repeated because absent files are accepted.
CoreResult<void> disconnect_shared_storage(session::CoreState& state) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  for (std::string_view name : {shared_storage_file_name, shared_storage_secrets_file_name})
    if (auto removed = api::sync::remove_if_present(identity->folder, name); !removed)
      return std::unexpected(std::move(removed.error()));
  return {};
}

// Hands back the configuration and secrets along with the store, since create_shared_vault copies
// both into the new vault's own sync settings. Callers that need just the store use
// shared_storage_store.
CoreResult<SharedStorageHandle> open_shared_storage(session::CoreState& state, const IdentityVault& identity) {
  auto config = api::sync::read_sync_config(identity.folder / shared_storage_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return invalid_input(std::string(storage_missing_text), base::ErrorCause::SharedStorageMissing);
  auto secrets = read_storage_secrets(state, identity);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  auto store = api::sync::open_remote_store(state, **config, *secrets, identity.vault_id);
  if (!store) return std::unexpected(std::move(store.error()));
  return SharedStorageHandle{std::move(**config), std::move(*secrets), std::move(*store)};
}

CoreResult<RemoteStorePtr> shared_storage_store(session::CoreState& state, const IdentityVault& identity) {
  auto handle = open_shared_storage(state, identity);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return std::move(handle->store);
}

CoreResult<RemoteStorePtr> shared_storage_store(session::CoreState& state) {
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  return shared_storage_store(state, *identity);
}

// The local copy is preferred because it carries its own sync settings, which need not match the
// shared storage connected now. If that copy has no sync configuration the call fails; it does not
// fall back to the shared storage.
CoreResult<RemoteStorePtr> store_for_shared_vault(session::CoreState& state, const base::Uuid& shared_vault_id) {
  auto local = find_vault_by_shared_id(shared_vault_id);
  if (!local) return shared_storage_store(state);
  auto folder = vault_dir(*local);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return store_of_vault_config(state, *local, *folder);
}

CoreResult<RemoteStorePtr> open_vault_sync_store(session::CoreState& state, std::string_view vault_id,
                                                 const fs::path& vault_folder) {
  return store_of_vault_config(state, vault_id, vault_folder);
}

// The keys are moved out of the callback, so the caller owns them beyond the session call. A
// missing secret file has its own error cause, distinct from one that fails to load.
CoreResult<crypto_core::IdentityKeys> unlock_identity(session::CoreState& state, const IdentityVault& identity) {
  return state.with_session(
      identity.vault_id, [&](session::Session& s) -> std::expected<crypto_core::IdentityKeys, FfiError> {
        auto secret = load_identity_secret(identity.folder, s.keys);
        if (!secret) return std::unexpected(std::move(secret.error()));
        if (!*secret) return invalid_input(std::string(identity_missing_text), base::ErrorCause::SharedIdentityMissing);
        return std::move(**secret);
      });
}

CoreResult<void> publish_self_identity(session::CoreState& state, std::string_view master_password) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  // The master password is required even though the session is unlocked, unlike
  // publish_on_connect, which opens the identity with the session's keys.
  auto keys = unlock_identity_with_password(state, master_password);
  if (!keys) return std::unexpected(std::move(keys.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  auto store = shared_storage_store(state, *identity);
  if (!store) return std::unexpected(std::move(store.error()));
  return core_result(publish_own_identity(identity->folder, **store, *keys));
}

CoreResult<IdentityInfo> fetch_remote_identity(session::CoreState& state, std::string_view user_id,
                                               const std::optional<std::string>& shared_vault_id) {
  if (auto unlocked = require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto identity = resolve_identity_vault(state);
  if (!identity) return std::unexpected(std::move(identity.error()));
  // A placeholder error, so that the variable never holds an empty store as a success. Both
  // branches below overwrite it.
  CoreResult<RemoteStorePtr> store = std::unexpected(CoreFailure(FfiError::Internal{"no store"}));
  // With a shared vault named, the identity is looked up where that vault syncs, which may be a
  // different storage from the one connected now.
  if (shared_vault_id) {
    auto id = parse_shared_vault_id(*shared_vault_id);
    if (!id) return std::unexpected(std::move(id.error()));
    store = store_for_shared_vault(state, *id);
  } else {
    store = shared_storage_store(state, *identity);
  }
  if (!store) return std::unexpected(std::move(store.error()));
  return core_result(
      fetch_checked_identity(identity->folder, **store, user_id, vault_core::time::now_ms(state.clock())));
}

}  // namespace safecore::api::shared_vault
