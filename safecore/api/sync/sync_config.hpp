// A vault's sync provider settings, "sync.config.json" in the vault folder.
// Nothing secret stands here: passwords and tokens are sealed apart
// (sync_secrets.hpp). A vault without the file has no sync configured.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json/descriptors.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::api::sync {

inline constexpr std::string_view sync_config_file_name = "sync.config.json";
// The local sync state: the sync engine's record of the last synchronised
// state, the key-set version last seen and the outcome of the last attempts.
inline constexpr std::string_view local_manifest_file_name = "sync.manifest.local.json";
inline constexpr std::string_view keyset_version_file_name = "sync.keyset.version.json";
inline constexpr std::string_view sync_health_file_name = "sync.health.json";
// The Dropbox folder the sync page fills in until the person changes it.
inline constexpr std::string_view default_dropbox_app_folder = "/Orbalen";

// Fields in file order. Provider ids: "local_folder", "icloud", "lan_share",
// "webdav", "dropbox", "onedrive", "s3", "lan", compared exactly.
struct SyncConfig {
  std::string provider;
  std::optional<std::string> folder_path;
  std::string conflict_policy;
  std::optional<std::string> webdav_url;
  std::optional<std::string> webdav_username;
  std::optional<std::string> webdav_cert_sha256;
  std::optional<std::string> dropbox_app_folder;
  std::optional<std::string> s3_bucket;
  std::optional<std::string> s3_region;
  std::optional<std::string> s3_access_key;
  std::optional<std::string> s3_endpoint;
  std::optional<std::string> lan_host;
  std::optional<std::uint16_t> lan_port;
  std::optional<std::string> lan_cert_der_b64;

  friend bool operator==(const SyncConfig&, const SyncConfig&) = default;
};

// Whether both point at the same remote storage: provider, folder, WebDAV
// URL, bucket, endpoint, app folder and LAN peer. Credentials, region and
// the conflict policy do not count.
bool same_remote_target(const SyncConfig& a, const SyncConfig& b);

// The file's bytes: two-space pretty JSON, all fourteen keys, no final newline.
std::string sync_config_text(const SyncConfig& config);

// None when the file's metadata cannot be read; an unreadable file is the
// converted I/O error, one that does not parse Corrupted.
std::expected<std::optional<SyncConfig>, FfiError> read_sync_config(const std::filesystem::path& path);
// Replaces the file atomically (a crash leaves the old file or the new one).
std::expected<void, FfiError> write_sync_config(const std::filesystem::path& path, const SyncConfig& config);
// The write of provider configuration: when the remote target changes, the
// local sync state of the old target is deleted first.
std::expected<void, FfiError> save_sync_config(const std::filesystem::path& vault_folder, const SyncConfig& config);

// Whether the path's metadata can be read (it exists and is reachable).
bool metadata_readable(const std::filesystem::path& path);
// Deletes `folder`/`name` when its metadata can be read.
std::expected<void, FfiError> remove_if_present(const std::filesystem::path& folder, std::string_view name);

}  // namespace safecore::api::sync

template <>
struct base::json::Record<safecore::api::sync::SyncConfig> {
  using T = safecore::api::sync::SyncConfig;
  static constexpr std::string_view name = "SyncConfig";
  static constexpr auto fields = std::make_tuple(
      required("provider", &T::provider), optional("folder_path", &T::folder_path),
      required("conflict_policy", &T::conflict_policy), optional("webdav_url", &T::webdav_url),
      optional("webdav_username", &T::webdav_username), optional("webdav_cert_sha256", &T::webdav_cert_sha256),
      optional("dropbox_app_folder", &T::dropbox_app_folder), optional("s3_bucket", &T::s3_bucket),
      optional("s3_region", &T::s3_region), optional("s3_access_key", &T::s3_access_key),
      optional("s3_endpoint", &T::s3_endpoint), optional("lan_host", &T::lan_host), optional("lan_port", &T::lan_port),
      optional("lan_cert_der_b64", &T::lan_cert_der_b64));
};
