// The shared storage the members of shared vaults meet on: connecting it
// (with a probe write), reading back and dropping the connection, and the
// openers the other shared-vault operations use. Its settings are a sync
// configuration in the identity folder's "shared_storage.json"; its
// credentials are sealed beside it under the identity vault's keys.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "crypto_core/identity.hpp"
#include "generated/safecore/api/shared_vault/records.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/core_result.hpp"

namespace safecore::api::shared_vault {

inline constexpr std::string_view shared_storage_file_name = "shared_storage.json";
inline constexpr std::string_view shared_storage_secrets_file_name = "shared_storage.secrets.enc";
inline constexpr std::string_view storage_missing_text = "shared_storage_missing";
inline constexpr std::string_view probe_file_name = ".orbalen-shared-probe";

// What connect takes besides the kind, before normalisation.
struct StorageArguments {
  std::optional<std::string> folder_path;
  std::optional<std::string> webdav_url;
  std::optional<std::string> webdav_username;
  std::optional<base::SecretString> webdav_password;
  std::optional<std::string> webdav_cert_sha256;
  std::optional<std::string> s3_bucket;
  std::optional<std::string> s3_region;
  std::optional<std::string> s3_access_key;
  std::optional<base::SecretString> s3_secret_key;
  std::optional<std::string> s3_endpoint;
};

// Owned by one operation; the secrets wipe themselves when dropped.
struct SharedStorageHandle {
  api::sync::SyncConfig config;
  api::sync::SyncSecrets secrets;
  api::sync::RemoteStorePtr store;
};

CoreResult<SharedStorageInfo> connect_shared_storage(session::CoreState& state, std::string_view provider,
                                                     StorageArguments arguments);
CoreResult<std::optional<SharedStorageInfo>> get_shared_storage(session::CoreState& state);
CoreResult<void> disconnect_shared_storage(session::CoreState& state);

// The display location: never credentials.
std::string storage_location(const api::sync::SyncConfig& config);

// InvalidInput "shared_storage_missing" when none is connected; without a
// secrets file the store opens with none.
CoreResult<SharedStorageHandle> open_shared_storage(session::CoreState& state, const IdentityVault& identity);
CoreResult<api::sync::RemoteStorePtr> shared_storage_store(session::CoreState& state, const IdentityVault& identity);
CoreResult<api::sync::RemoteStorePtr> shared_storage_store(session::CoreState& state);
// The local copy's own sync store when this device holds the shared vault,
// else the shared storage.
CoreResult<api::sync::RemoteStorePtr> store_for_shared_vault(session::CoreState& state,
                                                             const base::Uuid& shared_vault_id);
// InvalidInput "sync not configured" without a "sync.config.json".
CoreResult<api::sync::RemoteStorePtr> open_vault_sync_store(session::CoreState& state, std::string_view vault_id,
                                                            const std::filesystem::path& vault_folder);

// This user's identity opened with the identity vault's session;
// InvalidInput "shared_identity_missing" without a secret file.
CoreResult<crypto_core::IdentityKeys> unlock_identity(session::CoreState& state, const IdentityVault& identity);

CoreResult<void> publish_self_identity(session::CoreState& state, std::string_view master_password);
CoreResult<IdentityInfo> fetch_remote_identity(session::CoreState& state, std::string_view user_id,
                                               const std::optional<std::string>& shared_vault_id);

}  // namespace safecore::api::shared_vault
