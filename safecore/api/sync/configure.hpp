// Choosing and setting up a vault's sync provider, one call per kind. Each
// checks its arguments, then that the vault it writes is unlocked, then
// seals the provider's credentials and writes a fresh "sync.config.json".
// No call contacts the provider.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/secret.hpp"
#include "safecore/core_result.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

// The configure calls' common tail. `vault_id` absent: the active vault.
struct ConfigureTarget {
  std::optional<std::string> conflict_policy;
  std::optional<std::string> vault_id;
};

CoreResult<void> configure_local_folder(session::CoreState& state, const std::string& folder_path,
                                        ConfigureTarget target);
CoreResult<void> configure_icloud_folder(session::CoreState& state, const std::string& container_path,
                                         ConfigureTarget target);

struct WebDavArguments {
  std::string server_url;
  std::string username;
  std::optional<base::SecretString> password;
  std::optional<std::string> cert_sha256;
};
CoreResult<void> configure_webdav(session::CoreState& state, WebDavArguments arguments, ConfigureTarget target);

struct S3Arguments {
  std::string bucket;
  std::string region;
  std::string access_key;
  base::SecretString secret_key;
  std::optional<std::string> endpoint;
};
CoreResult<void> configure_s3(session::CoreState& state, S3Arguments arguments, ConfigureTarget target);

struct OAuthTokens {
  base::SecretString access_token;
  std::optional<base::SecretString> refresh_token;
};
CoreResult<void> configure_dropbox_tokens(session::CoreState& state, OAuthTokens tokens,
                                          std::optional<std::string> app_folder, ConfigureTarget target);
CoreResult<void> configure_onedrive_tokens(session::CoreState& state, OAuthTokens tokens, ConfigureTarget target);

// A paired computer on the local network: paired here by code first, or
// with the token of a pairing made elsewhere.
struct LanArguments {
  std::string host;
  std::uint16_t port = 0;
  std::string cert_der_b64;
  base::SecretString secret;  // the pairing code, or the bearer token
};
CoreResult<void> configure_lan(session::CoreState& state, LanArguments arguments, ConfigureTarget target);
CoreResult<void> configure_lan_paired(session::CoreState& state, LanArguments arguments, ConfigureTarget target);

// The WebDAV URL's own checks, shared with the connection test: the first
// refusal (InvalidInput), or none.
std::optional<FfiError> webdav_url_refusal(std::string_view server_url);
// None when the fingerprint is usable (or blank).
std::optional<std::string> cert_fingerprint_refusal(const std::optional<std::string>& cert_sha256);

}  // namespace safecore::api::sync
