// Joining a vault that another of the user's devices keeps in sync storage:
// a computer without an account picks the vault, proves the master password
// against the account material published beside it, writes the account and
// a new vault folder, downloads the items in a first round and ends signed
// in. Adoption and rejoining call the same join after moving the old data
// folder aside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "crypto_core/account.hpp"
#include "generated/safecore/api/sync/records.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/core_result.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

inline constexpr std::string_view lan_config_incomplete_text =
    "lan config incomplete: need host + port + cert + pairing code or token";
inline constexpr std::string_view first_vault_display_name = "默认保险库";
inline constexpr std::string_view restored_vault_display_name = "从同步恢复";

// Where to join from, as the configuration the new vault will keep: its
// `provider`, folder, WebDAV, S3 and LAN settings (the conflict policy is
// always "lww"), the provider's credentials and, for a LAN peer not paired
// yet, the code shown on it.
struct JoinRequest {
  SyncConfig config;
  SyncSecrets secrets;
  std::optional<base::SecretString> lan_pairing_code;
  base::SecretString master_password;
  std::optional<std::string> vault_name;  // display name; blank: the default
  std::optional<std::string> vault_id;    // vault to fetch and local id (see bootstrap.cpp)
};

// The bridge's arguments as a request. The LAN settings are checked here
// (any provider); `folder` is the app folder for "dropbox". The S3 settings
// are kept for "s3" only; the S3 secret key and the OneDrive tokens come in
// the secrets.
struct WireJoinArguments {
  std::string provider;
  std::optional<std::string> folder;
  std::optional<std::string> webdav_url;
  std::optional<std::string> webdav_username;
  std::optional<std::string> webdav_cert_sha256;
  std::optional<std::string> lan_host;
  std::optional<std::uint16_t> lan_port;
  std::optional<std::string> lan_cert_der_b64;
  std::optional<base::SecretString> lan_pairing_code;
  std::optional<base::SecretString> lan_token;
  std::optional<std::string> s3_bucket;
  std::optional<std::string> s3_region;
  std::optional<std::string> s3_access_key;
  std::optional<std::string> s3_endpoint;
};
std::expected<JoinRequest, FfiError> join_request_from_wire(WireJoinArguments wire, SyncSecrets secrets,
                                                            base::SecretString master_password,
                                                            std::optional<std::string> vault_name,
                                                            std::optional<std::string> vault_id);

// InvalidInput with the text of the first setting the provider lacks; none
// when the request can be joined. Checks nothing remote.
std::optional<FfiError> join_request_refusal(const JoinRequest& request);

CoreResult<BootstrapResult> bootstrap_vault_from_sync(session::CoreState& state, JoinRequest request);

// The vault to fetch when the caller named none: the only one, or of several
// the one the password opens, preferring the account's first vault, else the
// one changed last. NotFound without any; InvalidCredentials when none opens.
CoreResult<base::Uuid> pick_remote_vault(const sync_core::RemoteStore& store, std::string_view master_password);
CoreResult<base::Uuid> pick_remote_vault(const sync_core::RemoteStore& store,
                                         crypto_core::account::PasswordKeys& password);

// The UUIDs of the folders holding "<uuid>/keyset.bundle" (leading "/"
// ignored), sorted by their bytes, each once.
std::vector<base::Uuid> remote_bundle_folders(const std::vector<sync_core::RemoteFileEntry>& entries);

}  // namespace safecore::api::sync
