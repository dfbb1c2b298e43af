#include "safecore/api/sync/configure.hpp"

#include <system_error>
#include <utility>

#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/files.hpp"
#include "safecore/lan_sync/client/pairing_client.hpp"
#include "safecore/net/cert_fingerprint.hpp"
#include "safecore/net/http_agent.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;

namespace {

bool blank_after_trim(std::string_view text) noexcept { return base::trim_white_space(text).empty(); }

std::unexpected<CoreFailure> configure_refusal(std::string text) {
  return std::unexpected(CoreFailure(FfiError::InvalidInput{std::move(text)}));
}

bool has_http_scheme(std::string_view url) noexcept {
  return url.starts_with("http://") || url.starts_with("https://");
}

std::optional<std::string> unless_blank(std::optional<std::string> text) {
  if (!text || blank_after_trim(*text)) return std::nullopt;
  return text;
}

std::optional<base::SecretString> unless_empty(std::optional<base::SecretString> secret) {
  if (!secret || secret->empty()) return std::nullopt;
  return secret;
}

SyncConfig fresh_config(std::string provider, std::optional<std::string> conflict_policy) {
  SyncConfig config;
  config.provider = std::move(provider);
  config.conflict_policy = std::move(conflict_policy).value_or("lww");
  return config;
}

// The vault about to be written must be open here; a vault id naming a
// locked vault is refused as the active vault would be.
CoreResult<TargetVault> unlocked_target(session::CoreState& state, const std::optional<std::string>& vault_id) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto open = state.with_session(target->id, [](session::Session& session) -> std::expected<void, FfiError> {
    auto doc = vault_core::load_vault_doc(session.manager.root());
    if (!doc) return std::unexpected(FfiError::from_core_error(std::move(doc.error())));
    return {};
  });
  if (!open) return std::unexpected(std::move(open.error()));
  return std::move(*target);
}

// Created with its parents when missing; then it must be a folder.
CoreResult<void> prepare_folder(const std::string& path, std::string_view field) {
  if (!metadata_readable(path))
    if (auto created = create_folder_tree(path); !created)
      return std::unexpected(FfiError::from_io_error(std::move(created.error())));
  std::error_code error;
  if (!fs::is_directory(path, error)) return configure_refusal(std::string(field) + " is not a directory");
  return {};
}

// The steps after the checks: secrets, configuration, device id.
CoreResult<void> write_configuration(session::CoreState& state, const TargetVault& target, const SyncConfig& config,
                                     const SecretsChange& secrets) {
  if (secrets)
    if (auto updated = update_sync_secrets(state, target.id, secrets); !updated)
      return std::unexpected(std::move(updated.error()));
  if (auto saved = save_sync_config(target.folder, config); !saved) return std::unexpected(std::move(saved.error()));
  if (auto device = vault_device_id(target.folder); !device) return std::unexpected(std::move(device.error()));
  return {};
}

CoreResult<void> configure_folder(session::CoreState& state, std::string provider, std::string_view field,
                                  const std::string& path, ConfigureTarget target) {
  if (blank_after_trim(path)) return configure_refusal(std::string(field) + " is empty");
  auto vault = unlocked_target(state, target.vault_id);
  if (!vault) return std::unexpected(std::move(vault.error()));
  if (auto folder = prepare_folder(path, field); !folder) return folder;
  SyncConfig config = fresh_config(std::move(provider), std::move(target.conflict_policy));
  config.folder_path = path;
  return write_configuration(state, *vault, config, {});
}

std::string with_one_trailing_slash(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url) + "/";
}

}  // namespace

std::optional<FfiError> webdav_url_refusal(std::string_view server_url) {
  if (blank_after_trim(server_url)) return FfiError::InvalidInput{"server_url is empty"};
  if (!has_http_scheme(server_url)) return FfiError::InvalidInput{"server_url must start with http:// or https://"};
  // Credentials in the address would stand in the clear in the configuration and in logs.
  if (net::url_has_credentials(server_url))
    return FfiError::InvalidInput{"server_url must not contain a user name or password"};
  if (!net::is_secure_or_loopback_url(server_url))
    return FfiError(FfiError::InvalidInput{"server_url must use https:// (http:// only for this computer)"})
        .with_cause(base::ErrorCause::NeedsHttps);
  return std::nullopt;
}

std::optional<std::string> cert_fingerprint_refusal(const std::optional<std::string>& cert_sha256) {
  if (!cert_sha256 || blank_after_trim(*cert_sha256)) return std::nullopt;
  if (!net::parse_cert_fingerprint(*cert_sha256)) return "cert_sha256 is not a SHA-256 fingerprint";
  return std::nullopt;
}

CoreResult<void> configure_local_folder(session::CoreState& state, const std::string& folder_path,
                                        ConfigureTarget target) {
  return configure_folder(state, "local_folder", "folder_path", folder_path, std::move(target));
}

CoreResult<void> configure_icloud_folder(session::CoreState& state, const std::string& container_path,
                                         ConfigureTarget target) {
  return configure_folder(state, "icloud", "container_path", container_path, std::move(target));
}

CoreResult<void> configure_webdav(session::CoreState& state, WebDavArguments arguments, ConfigureTarget target) {
  if (auto refusal = webdav_url_refusal(arguments.server_url)) return std::unexpected(CoreFailure(std::move(*refusal)));
  if (blank_after_trim(arguments.username)) return configure_refusal("username is empty");
  if (auto refusal = cert_fingerprint_refusal(arguments.cert_sha256)) return configure_refusal(std::move(*refusal));
  auto vault = unlocked_target(state, target.vault_id);
  if (!vault) return std::unexpected(std::move(vault.error()));
  SyncConfig config = fresh_config("webdav", std::move(target.conflict_policy));
  config.webdav_url = with_one_trailing_slash(arguments.server_url);
  config.webdav_username = std::move(arguments.username);
  config.webdav_cert_sha256 = unless_blank(std::move(arguments.cert_sha256));
  auto password = unless_empty(std::move(arguments.password));
  return write_configuration(state, *vault, config,
                             [&](SyncSecrets& secrets) { secrets.webdav_password = std::move(password); });
}

CoreResult<void> configure_s3(session::CoreState& state, S3Arguments arguments, ConfigureTarget target) {
  if (blank_after_trim(arguments.bucket)) return configure_refusal("s3 bucket is empty");
  if (blank_after_trim(arguments.region)) return configure_refusal("s3 region is empty");
  if (blank_after_trim(arguments.access_key)) return configure_refusal("s3 access key is empty");
  if (arguments.secret_key.empty()) return configure_refusal("s3 secret key is empty");
  auto endpoint = unless_blank(std::move(arguments.endpoint));
  if (endpoint && !has_http_scheme(*endpoint))
    return configure_refusal("s3 endpoint must start with http:// or https://");
  auto vault = unlocked_target(state, target.vault_id);
  if (!vault) return std::unexpected(std::move(vault.error()));
  SyncConfig config = fresh_config("s3", std::move(target.conflict_policy));
  config.s3_bucket = std::move(arguments.bucket);
  config.s3_region = std::move(arguments.region);
  config.s3_access_key = std::move(arguments.access_key);
  config.s3_endpoint = std::move(endpoint);
  return write_configuration(state, *vault, config,
                             [&](SyncSecrets& secrets) { secrets.s3_secret_key = std::move(arguments.secret_key); });
}

CoreResult<void> configure_dropbox_tokens(session::CoreState& state, OAuthTokens tokens,
                                          std::optional<std::string> app_folder, ConfigureTarget target) {
  if (blank_after_trim(tokens.access_token)) return configure_refusal("dropbox token is empty");
  auto vault = unlocked_target(state, target.vault_id);
  if (!vault) return std::unexpected(std::move(vault.error()));
  SyncConfig config = fresh_config("dropbox", std::move(target.conflict_policy));
  config.dropbox_app_folder = std::move(app_folder);
  auto refresh = unless_empty(std::move(tokens.refresh_token));
  return write_configuration(state, *vault, config, [&](SyncSecrets& secrets) {
    secrets.dropbox_token = std::move(tokens.access_token);
    secrets.dropbox_refresh_token = std::move(refresh);
  });
}

CoreResult<void> configure_onedrive_tokens(session::CoreState& state, OAuthTokens tokens, ConfigureTarget target) {
  if (blank_after_trim(tokens.access_token)) return configure_refusal("onedrive token is empty");
  auto vault = unlocked_target(state, target.vault_id);
  if (!vault) return std::unexpected(std::move(vault.error()));
  SyncConfig config = fresh_config("onedrive", std::move(target.conflict_policy));
  auto refresh = unless_empty(std::move(tokens.refresh_token));
  return write_configuration(state, *vault, config, [&](SyncSecrets& secrets) {
    secrets.onedrive_token = std::move(tokens.access_token);
    secrets.onedrive_refresh_token = std::move(refresh);
  });
}

namespace configure_lan_detail {

SyncConfig lan_config(const LanArguments& arguments, std::optional<std::string> conflict_policy) {
  SyncConfig config = fresh_config("lan", std::move(conflict_policy));
  config.lan_host = arguments.host;
  config.lan_port = arguments.port;
  config.lan_cert_der_b64 = arguments.cert_der_b64;
  return config;
}

std::optional<base::SecretBytes> certificate_of(const LanArguments& arguments) {
  auto der = base::base64_decode(arguments.cert_der_b64, base::Base64Form::standard_padded);
  if (!der) return std::nullopt;
  return std::move(*der);
}

}  // namespace configure_lan_detail

CoreResult<void> configure_lan(session::CoreState& state, LanArguments arguments, ConfigureTarget target) {
  using namespace configure_lan_detail;
  if (blank_after_trim(arguments.host)) return configure_refusal("host is empty");
  auto certificate = certificate_of(arguments);
  if (!certificate) return configure_refusal("cert_der_b64 not base64");
  auto vault = unlocked_target(state, target.vault_id);
  if (!vault) return std::unexpected(std::move(vault.error()));
  auto token = lan_sync::client::pair_with_code(arguments.host, arguments.port, *certificate, arguments.secret);
  if (!token) return std::unexpected(lan_pair_error(arguments.host, arguments.port, token.error()));
  const SyncConfig config = lan_config(arguments, std::move(target.conflict_policy));
  return write_configuration(state, *vault, config,
                             [&](SyncSecrets& secrets) { secrets.lan_token = std::move(*token); });
}

CoreResult<void> configure_lan_paired(session::CoreState& state, LanArguments arguments, ConfigureTarget target) {
  using namespace configure_lan_detail;
  if (blank_after_trim(arguments.host) || blank_after_trim(arguments.secret))
    return configure_refusal("host / token is empty");
  if (!certificate_of(arguments)) return configure_refusal("cert_der_b64 not base64");
  auto vault = unlocked_target(state, target.vault_id);
  if (!vault) return std::unexpected(std::move(vault.error()));
  const SyncConfig config = lan_config(arguments, std::move(target.conflict_policy));
  return write_configuration(state, *vault, config,
                             [&](SyncSecrets& secrets) { secrets.lan_token = std::move(arguments.secret); });
}

// ---- Bridge functions 20-27.

std::expected<void, FfiError> configure_lan_sync(std::string host, std::uint16_t port, std::string cert_der_b64,
                                                 base::SecretString pairing_code,
                                                 std::optional<std::string> conflict_policy,
                                                 std::optional<std::string> vault_id) {
  return ffi_result(configure_lan(session::core_state(),
                                  {std::move(host), port, std::move(cert_der_b64), std::move(pairing_code)},
                                  {std::move(conflict_policy), std::move(vault_id)}));
}

std::expected<void, FfiError> configure_lan_sync_paired(std::string host, std::uint16_t port, std::string cert_der_b64,
                                                        base::SecretString token,
                                                        std::optional<std::string> conflict_policy,
                                                        std::optional<std::string> vault_id) {
  return ffi_result(configure_lan_paired(session::core_state(),
                                         {std::move(host), port, std::move(cert_der_b64), std::move(token)},
                                         {std::move(conflict_policy), std::move(vault_id)}));
}

std::expected<void, FfiError> configure_dropbox(base::SecretString token,
                                                std::optional<base::SecretString> refresh_token,
                                                std::optional<std::string> app_folder,
                                                std::optional<std::string> conflict_policy,
                                                std::optional<std::string> vault_id) {
  return ffi_result(configure_dropbox_tokens(session::core_state(), {std::move(token), std::move(refresh_token)},
                                             std::move(app_folder), {std::move(conflict_policy), std::move(vault_id)}));
}

std::expected<void, FfiError> configure_icloud_sync(std::string container_path,
                                                    std::optional<std::string> conflict_policy,
                                                    std::optional<std::string> vault_id) {
  return ffi_result(configure_icloud_folder(session::core_state(), container_path,
                                            {std::move(conflict_policy), std::move(vault_id)}));
}

std::expected<void, FfiError> configure_local_sync(std::string folder_path, std::optional<std::string> conflict_policy,
                                                   std::optional<std::string> vault_id) {
  return ffi_result(
      configure_local_folder(session::core_state(), folder_path, {std::move(conflict_policy), std::move(vault_id)}));
}

std::expected<void, FfiError> configure_onedrive(base::SecretString token,
                                                 std::optional<base::SecretString> refresh_token,
                                                 std::optional<std::string> conflict_policy,
                                                 std::optional<std::string> vault_id) {
  return ffi_result(configure_onedrive_tokens(session::core_state(), {std::move(token), std::move(refresh_token)},
                                              {std::move(conflict_policy), std::move(vault_id)}));
}

std::expected<void, FfiError> configure_s3_sync(std::string bucket, std::string region, std::string access_key,
                                                base::SecretString secret_key, std::optional<std::string> endpoint,
                                                std::optional<std::string> conflict_policy,
                                                std::optional<std::string> vault_id) {
  return ffi_result(configure_s3(
      session::core_state(),
      {std::move(bucket), std::move(region), std::move(access_key), std::move(secret_key), std::move(endpoint)},
      {std::move(conflict_policy), std::move(vault_id)}));
}

std::expected<void, FfiError> configure_webdav_sync(std::string server_url, std::string username,
                                                    std::optional<base::SecretString> password,
                                                    std::optional<std::string> cert_sha256,
                                                    std::optional<std::string> conflict_policy,
                                                    std::optional<std::string> vault_id) {
  return ffi_result(configure_webdav(
      session::core_state(), {std::move(server_url), std::move(username), std::move(password), std::move(cert_sha256)},
      {std::move(conflict_policy), std::move(vault_id)}));
}

}  // namespace safecore::api::sync
