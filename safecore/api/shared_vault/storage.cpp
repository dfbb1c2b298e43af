#include "safecore/api/shared_vault/storage.hpp"

#include "safecore/api/sync/sync_config.hpp"

namespace safecore::api::shared_vault {

std::expected<api::sync::RemoteStorePtr, FfiError> shared_storage_store(session::CoreState& state,
                                                                        const IdentityVault& identity) {
  auto config = api::sync::read_sync_config(identity.folder / shared_storage_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return std::unexpected(FfiError::InvalidInput{std::string(storage_missing_text)});
  return api::sync::open_remote_store(state, **config, api::sync::SyncSecrets{}, identity.vault_id);
}

}  // namespace safecore::api::shared_vault
