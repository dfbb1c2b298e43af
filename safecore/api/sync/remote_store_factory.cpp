/*
 * Builds the remote store that a vault's configuration names, and tests a WebDAV server before it
 * is configured. open_remote_store lets open_bare_store pick the builder by provider name, then
 * wraps the result so that transient failures are retried. Each builder checks the settings it
 * needs before it reads them and refuses with an error when one is absent. The Dropbox and
 * OneDrive stores also get a hook that writes renewed tokens back into the vault's secrets, tied
 * to the unlock period current when the store was built.
 */
#include "safecore/api/sync/remote_store_factory.hpp"

#include <utility>

#include "base/encoding.hpp"
#include "base/log.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/retrying_store.hpp"
#include "safecore/dropbox/dropbox_store.hpp"
#include "safecore/lan_sync/client/lan_client_store.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/oauth/app_keys.hpp"
#include "safecore/oauth/pending_sign_in.hpp"
#include "safecore/onedrive/onedrive_store.hpp"
#include "safecore/s3/s3_store.hpp"
#include "safecore/session/state.hpp"
#include "safecore/webdav/webdav_store.hpp"
#include "sync_core/local_folder_store.hpp"

namespace safecore::api::sync {

namespace {

// Returning std::unexpected, and not a full expected, lets every builder return a refusal in one
// line whatever its success type is.
std::unexpected<FfiError> factory_refusal(std::string text) {
  return std::unexpected(FfiError(FfiError::InvalidInput{std::move(text)}));
}

// `kind` names the store for the message ("sync_credentials_missing:LAN").
std::unexpected<FfiError> credentials_missing(std::string_view kind) {
  // The cause marks missing secrets apart from a broken configuration. Both are InvalidInput, so
  // without it a caller would have to parse the text to know that new credentials are needed.
  return std::unexpected(FfiError(FfiError::InvalidInput{"sync_credentials_missing:" + std::string(kind)})
                             .with_cause(base::ErrorCause::SyncCredentialsMissing));
}

// A hook that outlives nothing it needs: the state is the process's (or a
// test's that outlives its stores), the vault id and period are copies.
void note_hook_abort(const Aborted& aborted) { base::log_line("[Orbalen] " + aborted.message); }

// Settings are checked before the secret, so a half-filled configuration is reported as such even
// when the secret is missing as well. The checks also make the dereferences below valid.
std::expected<RemoteStorePtr, FfiError> open_s3(const SyncConfig& config, const SyncSecrets& secrets) {
  if (!config.s3_bucket) return factory_refusal("s3 missing bucket");
  if (!config.s3_region) return factory_refusal("s3 missing region");
  if (!config.s3_access_key) return factory_refusal("s3 missing access key");
  if (!is_set(secrets.s3_secret_key)) return credentials_missing("S3");
  // The values are matched by position, so their order must follow the settings struct. The
  // endpoint is optional and is passed as empty text when not configured.
  s3::S3Settings settings{*config.s3_bucket,
                          *config.s3_region,
                          *config.s3_access_key,
                          *secrets.s3_secret_key,
                          config.s3_endpoint.value_or(""),
                          net::cloud_endpoints().ca_file};
  return std::make_unique<s3::S3Store>(std::move(settings));
}

std::expected<RemoteStorePtr, FfiError> open_lan(const SyncConfig& config, const SyncSecrets& secrets) {
  if (!config.lan_host) return factory_refusal("lan missing host");
  if (!config.lan_port) return factory_refusal("lan missing port");
  if (!config.lan_cert_der_b64) return factory_refusal("lan missing cert");
  // The certificate is stored as padded standard base64 of its DER bytes; other text is refused
  // here, before any store exists. The client store receives the decoded bytes.
  auto certificate = base::base64_decode(*config.lan_cert_der_b64, base::Base64Form::standard_padded);
  if (!certificate) return factory_refusal("lan cert not base64");
  if (!is_set(secrets.lan_token)) return credentials_missing("LAN");
  return std::make_unique<lan_sync::client::LanClientStore>(*config.lan_host, *config.lan_port, *certificate,
                                                            *secrets.lan_token);
}

std::expected<RemoteStorePtr, FfiError> open_webdav(const SyncConfig& config, const SyncSecrets& secrets) {
  if (!config.webdav_url) return factory_refusal("webdav missing url");
  if (!config.webdav_username) return factory_refusal("webdav missing username");
  if (!is_set(secrets.webdav_password)) return credentials_missing("WebDAV");
  webdav::WebDavSettings settings{*config.webdav_url, *config.webdav_username, *secrets.webdav_password,
                                  config.webdav_cert_sha256.value_or(""), net::cloud_endpoints().ca_file};
  // Creation can itself refuse the settings, so unlike the S3 and LAN stores this one has an error
  // to convert.
  auto store = webdav::WebDavStore::create(std::move(settings));
  if (!store) return std::unexpected(FfiError::from_sync_error(std::move(store.error())));
  return std::move(*store);
}

// "DROPBOX_APP_KEY" whenever set (even empty), else the build's own key.
std::string dropbox_app_key() {
  return oauth::client_id_from("DROPBOX_APP_KEY", oauth::built_in_dropbox_app_key()).value_or("");
}

// Read once while a store is being built. The number goes into the refresh hook, so a token
// renewed after the vault was locked is not written into a later unlock.
std::expected<std::uint64_t, FfiError> current_unlock_period() {
  auto period = sync_secrets_cache().unlock_period();
  if (!period) return std::unexpected(FfiError::Internal{period.error().message});
  return *period;
}

std::expected<RemoteStorePtr, FfiError> open_dropbox(session::CoreState& state, const SyncConfig& config,
                                                     const SyncSecrets& secrets, std::string_view vault_id) {
  if (!is_set(secrets.dropbox_token)) return credentials_missing("Dropbox");
  auto period = current_unlock_period();
  if (!period) return std::unexpected(std::move(period.error()));
  auto store = std::make_unique<dropbox::DropboxStore>(*secrets.dropbox_token, config.dropbox_app_folder);
  // Left untouched when no refresh token is stored, so the store starts with its access token
  // alone.
  if (is_set(secrets.dropbox_refresh_token)) store->refresh_token = *secrets.dropbox_refresh_token;
  store->app_key = dropbox_app_key();
  store->on_token_refreshed = std::make_shared<const dropbox::TokenRefreshed>(
      [&state, vault = std::string(vault_id), period = *period](const base::SecretString& token) {
        store_refreshed_dropbox_token(state, vault, period, token);
      });
  return store;
}

// Both tokens change in a single update, so the sealed secrets do not hold a new access token
// beside a refresh token it has already replaced.
void store_refreshed_onedrive_tokens(session::CoreState& state, std::string_view vault_id, std::uint64_t unlock_period,
                                     const onedrive::OneDriveTokens& tokens) {
  auto updated = update_sync_secrets(
      state, vault_id,
      [&](SyncSecrets& secrets) {
        secrets.onedrive_token = tokens.access_token;
        // A reply may leave the refresh token out, and then the stored one must survive. With A1
        // and R1 stored, a reply of A2 alone gives A2 and R1, while A2 with R2 replaces both.
        if (tokens.refresh_token && !tokens.refresh_token->empty())
          secrets.onedrive_refresh_token = *tokens.refresh_token;
      },
      unlock_period);
  // The hook has no result to return, so a failed save is logged and goes no further.
  if (!updated) note_hook_abort(updated.error());
}

std::expected<RemoteStorePtr, FfiError> open_onedrive(session::CoreState& state, const SyncSecrets& secrets,
                                                      std::string_view vault_id) {
  if (!is_set(secrets.onedrive_token)) return credentials_missing("OneDrive");
  auto period = current_unlock_period();
  if (!period) return std::unexpected(std::move(period.error()));
  // Stays empty when no refresh token is set, which tells the store that there is none to renew
  // with.
  std::optional<base::SecretString> refresh;
  if (is_set(secrets.onedrive_refresh_token)) refresh = *secrets.onedrive_refresh_token;
  // With the stored refresh token the store renews its hour-long access
  // token itself; each new pair is sealed again.
  auto store = std::make_unique<onedrive::OneDriveStore>(*secrets.onedrive_token, std::move(refresh));
  store->on_tokens_refreshed = std::make_shared<const onedrive::TokensRefreshed>(
      [&state, vault = std::string(vault_id), period = *period](const onedrive::OneDriveTokens& tokens) {
        store_refreshed_onedrive_tokens(state, vault, period, tokens);
      });
  return store;
}

}  // namespace

// Replaces the access token alone; the stored Dropbox refresh token stays as it is. The lambda may
// capture the token by reference because the update is finished before this function uses its
// result.
void store_refreshed_dropbox_token(session::CoreState& state, std::string_view vault_id, std::uint64_t unlock_period,
                                   const base::SecretString& token) {
  auto updated = update_sync_secrets(
      state, vault_id, [&](SyncSecrets& secrets) { secrets.dropbox_token = token; }, unlock_period);
  if (!updated) note_hook_abort(updated.error());
}

namespace {

// Maps the provider name to a builder by exact, case-sensitive comparison. "lan" connects to
// another device's server over the network, whereas "lan_share" is a folder on this machine and is
// opened like "local_folder" and "icloud". A new provider needs a branch here, or its vaults end
// in the refusal on the last line.
std::expected<RemoteStorePtr, FfiError> open_bare_store(session::CoreState& state, const SyncConfig& config,
                                                        const SyncSecrets& secrets, std::string_view vault_id) {
  const std::string& provider = config.provider;
  if (provider == "s3") return open_s3(config, secrets);
  if (provider == "lan") return open_lan(config, secrets);
  if (provider == "local_folder" || provider == "icloud" || provider == "lan_share") {
    // The three folder providers share this check, so the message uses the configured name, for
    // example "icloud missing path".
    if (!config.folder_path) return factory_refusal(provider + " missing path");
    return std::make_unique<sync_core::LocalFolderStore>(*config.folder_path);
  }
  if (provider == "webdav") return open_webdav(config, secrets);
  if (provider == "dropbox") return open_dropbox(state, config, secrets, vault_id);
  if (provider == "onedrive") return open_onedrive(state, secrets, vault_id);
  return factory_refusal("unsupported provider: " + provider);
}

}  // namespace

// Every store a caller gets tries a transient failure again before it fails.
std::expected<RemoteStorePtr, FfiError> open_remote_store(session::CoreState& state, const SyncConfig& config,
                                                          const SyncSecrets& secrets, std::string_view vault_id) {
  auto store = open_bare_store(state, config, secrets, vault_id);
  // A refusal is returned unwrapped: it comes from the configuration or secrets, and trying again
  // would not change it.
  if (!store) return store;
  RetryPolicy policy = default_retry_policy();
  // The first pause comes from the state and replaces the policy's default, so it can be set per
  // state; the rest of the default policy is kept.
  policy.first_pause = state.store_retry_first_pause();
  // The wrapper takes ownership of the bare store, hooks included, so callers hold a single
  // pointer.
  return std::make_unique<RetryingStore>(std::move(*store), std::move(policy));
}

std::expected<RemoteStorePtr, FfiError> open_remote_store(const SyncConfig& config, const SyncSecrets& secrets,
                                                          std::string_view vault_id) {
  return open_remote_store(session::core_state(), config, secrets, vault_id);
}

// ---- Bridge function 195.

std::expected<void, FfiError> test_webdav_connection(std::string server_url, std::string username,
                                                     base::SecretString password,
                                                     std::optional<std::string> cert_sha256) {
  // The same address and pin rules as the configuration it precedes.
  if (auto refusal = webdav_url_refusal(server_url)) return std::unexpected(std::move(*refusal));
  // Both refusals are checked before the arguments are moved into the settings below, since they
  // read the address and the fingerprint.
  if (auto refusal = cert_fingerprint_refusal(cert_sha256)) return std::unexpected(FfiError::InvalidInput{*refusal});
  webdav::WebDavSettings settings{std::move(server_url), std::move(username), std::move(password),
                                  cert_sha256.value_or(""), net::cloud_endpoints().ca_file};
  // Uses the WebDAV store directly, without the retrying wrapper, and saves neither configuration
  // nor password.
  auto store = webdav::WebDavStore::create(std::move(settings));
  if (!store) return std::unexpected(FfiError::from_sync_error(std::move(store.error())));
  // The collection is made ready first so that the listing has something to list; on a new server
  // it might not exist yet.
  if (auto ready = (*store)->ensure_collection(); !ready)
    return std::unexpected(FfiError::from_sync_error(std::move(ready.error())));
  // The entries are thrown away. What counts is that the server answers a listing with these
  // credentials, which the step before does not show by itself.
  if (auto listed = (*store)->list(); !listed)
    return std::unexpected(FfiError::from_sync_error(std::move(listed.error())));
  return {};
}

}  // namespace safecore::api::sync
