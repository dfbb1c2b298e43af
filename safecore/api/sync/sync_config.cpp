#include "safecore/api/sync/sync_config.hpp"

#include <system_error>

#include "base/json/codec.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;

namespace {

auto remote_target(const SyncConfig& c) {
  return std::tie(c.provider, c.folder_path, c.webdav_url, c.s3_bucket, c.s3_endpoint, c.dropbox_app_folder, c.lan_host,
                  c.lan_port, c.lan_cert_der_b64);
}

}  // namespace

bool metadata_readable(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status);
}

bool same_remote_target(const SyncConfig& a, const SyncConfig& b) { return remote_target(a) == remote_target(b); }

std::string sync_config_text(const SyncConfig& config) { return json_text(config, base::json::Layout::pretty); }

std::expected<std::optional<SyncConfig>, FfiError> read_sync_config(const fs::path& path) {
  if (!metadata_readable(path)) return std::optional<SyncConfig>();
  auto config = read_json_file<SyncConfig>(path);
  if (!config) return std::unexpected(std::move(config.error()));
  return std::optional<SyncConfig>(std::move(*config));
}

std::expected<void, FfiError> write_sync_config(const fs::path& path, const SyncConfig& config) {
  auto written = write_file_atomic(path, sync_config_text(config));
  if (!written) return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

std::expected<void, FfiError> remove_if_present(const fs::path& folder, std::string_view name) {
  const fs::path path = folder / name;
  if (!metadata_readable(path)) return {};
  auto removed = remove_path(path);
  if (!removed) return std::unexpected(FfiError::from_io_error(std::move(removed.error())));
  return {};
}

std::expected<void, FfiError> save_sync_config(const fs::path& vault_folder, const SyncConfig& config) {
  auto old = read_sync_config(vault_folder / sync_config_file_name);
  if (!old) return std::unexpected(std::move(old.error()));
  if (*old && !same_remote_target(**old, config)) {
    // The next round must not start from the old target's state.
    for (const std::string_view name : {local_manifest_file_name, keyset_version_file_name, sync_health_file_name})
      if (auto removed = remove_if_present(vault_folder, name); !removed) return removed;
  }
  return write_sync_config(vault_folder / sync_config_file_name, config);
}

}  // namespace safecore::api::sync
