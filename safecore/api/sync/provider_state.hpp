// Small operations around a vault's sync state: turning sync off, naming
// the provider, dropping the remote index anchor, this device's id, and the
// conversion of sync errors that every sync operation returns through.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/core_result.hpp"
#include "safecore/sync/error.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

// The vault id given, else the active vault's, and its folder.
struct TargetVault {
  std::string id;
  std::filesystem::path folder;
};
CoreResult<TargetVault> resolve_target_vault(session::CoreState& state, const std::optional<std::string>& vault_id);

// Deletes the configuration, the secrets and the local sync state, and
// forgets the cached secrets; "device_id" and the remote stay.
CoreResult<void> disable_sync(session::CoreState& state, const std::optional<std::string>& vault_id);
CoreResult<std::optional<std::string>> current_provider(session::CoreState& state,
                                                        const std::optional<std::string>& vault_id);
// Deletes "sync.manifest.local.json", so the next round republishes this
// device's index.
CoreResult<void> reset_remote_index_anchor(session::CoreState& state, const std::optional<std::string>& vault_id);

// Internal "device id load failed: ..." for any failure of the "device_id" file.
std::expected<base::Uuid, FfiError> vault_device_id(const std::filesystem::path& vault_folder);

// The conversion of the sync operations; a missing remote file is also logged.
FfiError vault_error_from_sync(safecore::sync::SyncError error);
// The same after a log line naming the provider.
FfiError map_bundle_push_error(const SyncConfig& config, safecore::sync::SyncError error);

}  // namespace safecore::api::sync
