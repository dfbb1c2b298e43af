/*
 * Resolves which vault a sync call means and carries out small operations on the sync files in
 * that vault's folder. The operations taking a vault id go through resolve_target_vault first and
 * then work on the folder it returns, so they agree on what a missing id means. The error helpers
 * turn sync errors into bridge errors and log on the way.
 */
#include "safecore/api/sync/provider_state.hpp"

#include <utility>

#include "base/log.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/manifest/device_id.hpp"

namespace safecore::api::sync {

// The state is asked just when no id is given. A given id is used as it stands and not compared
// with the active vault; a failure to find its folder is passed on.
CoreResult<TargetVault> resolve_target_vault(session::CoreState& state, const std::optional<std::string>& vault_id) {
  std::string id;
  if (vault_id) {
    id = *vault_id;
  } else {
    auto active = state.current_vault_id();
    if (!active) return std::unexpected(std::move(active.error()));
    id = std::move(*active);
  }
  auto folder = vault_dir(id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return TargetVault{std::move(id), std::move(*folder)};
}

CoreResult<void> disable_sync(session::CoreState& state, const std::optional<std::string>& vault_id) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  // The configuration goes first. If a later removal fails, the vault already has no provider and
  // current_provider reports none, although some of the other files may remain.
  for (const std::string_view name : {sync_config_file_name, local_manifest_file_name, sync_secrets_file_name,
                                      keyset_version_file_name, sync_health_file_name})
    if (auto removed = remove_if_present(target->folder, name); !removed)
      return std::unexpected(std::move(removed.error()));
  // The cache is separate from the files, so deleting the secrets file alone would leave the
  // secrets in memory.
  if (auto forgotten = sync_secrets_cache().remove(target->id); !forgotten)
    return std::unexpected(std::move(forgotten.error()));
  return {};
}

CoreResult<std::optional<std::string>> current_provider(session::CoreState& state,
                                                        const std::optional<std::string>& vault_id) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto config = read_sync_config(target->folder / sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  // No configuration is a successful empty answer, which callers can tell from a configuration
  // that could not be read.
  if (!*config) return std::optional<std::string>();
  return std::optional<std::string>(std::move((*config)->provider));
}

// Removes one of the five files that disable_sync deletes. Configuration and secrets stay, so the
// vault remains set up for sync.
CoreResult<void> reset_remote_index_anchor(session::CoreState& state, const std::optional<std::string>& vault_id) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  if (auto removed = remove_if_present(target->folder, local_manifest_file_name); !removed)
    return std::unexpected(std::move(removed.error()));
  return {};
}

std::expected<base::Uuid, FfiError> vault_device_id(const std::filesystem::path& vault_folder) {
  auto id = sync_core::manifest::load_or_create_device_id(vault_folder / sync_core::manifest::device_id_file_name);
  if (!id) return std::unexpected(FfiError::Internal{"device id load failed: " + id.error().display()});
  return *id;
}

FfiError vault_error_from_sync(safecore::sync::SyncError error) {
  // The pointer looks into the error itself, so the log line has to be written before the error is
  // moved into the conversion below.
  if (const auto* missing = error.get_if<safecore::sync::SyncError::RemoteNotFound>())
    base::log_line("[Orbalen] sync remote not found: " + missing->text);
  return FfiError::from_sync_error(std::move(error));
}

FfiError map_bundle_push_error(const SyncConfig& config, safecore::sync::SyncError error) {
  // Text is taken from the error before it is moved. A missing remote file therefore gives two log
  // lines, this one with the provider and then the one from vault_error_from_sync.
  base::log_line("[Orbalen] push account bundle to " + config.provider + " failed: " + error.display());
  return vault_error_from_sync(std::move(error));
}

// ---- Bridge functions 34, 39 and 155.

std::expected<std::optional<std::string>, FfiError> current_provider(std::optional<std::string> vault_id) {
  return ffi_result(current_provider(session::core_state(), vault_id));
}

std::expected<void, FfiError> disable_sync(std::optional<std::string> vault_id) {
  return ffi_result(disable_sync(session::core_state(), vault_id));
}

std::expected<void, FfiError> reset_remote_index_anchor(std::optional<std::string> vault_id) {
  return ffi_result(reset_remote_index_anchor(session::core_state(), vault_id));
}

}  // namespace safecore::api::sync
