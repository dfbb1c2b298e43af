// Reading, writing and publishing the sync manifest: the sealed copy on the
// remote store, the base kept beside the vault, and the blob hash.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "sync_core/error.hpp"
#include "sync_core/manifest/records.hpp"
#include "sync_core/remote_store.hpp"
#include "sync_core/sealer.hpp"

namespace sync_core::manifest {

inline constexpr std::string_view remote_manifest_file_name = "sync.manifest.enc";
inline constexpr std::string_view local_manifest_file_name = "sync.manifest.local.json";

// BLAKE3 (unkeyed, 32 bytes) of an item file's exact bytes.
BlobHash hash_blob(std::span<const std::uint8_t> bytes);

// Parses one manifest; neither the schema nor the vault id is judged here.
SyncResult<SyncManifest> decode_sync_manifest(std::string_view json);
// The compact form sealed onto the store, and the pretty form of the base.
std::string encode_manifest_compact(const SyncManifest& manifest);
std::string encode_manifest_pretty(const SyncManifest& manifest);

// "<vault id>/sync.manifest.enc".
std::string remote_manifest_path(const base::Uuid& vault_id);

// None when the store holds no manifest; a newer schema is refused. Bytes
// that do not open or parse are read again a few times first: a reader can
// meet a file that another device's write has not finished.
SyncResult<std::optional<SyncManifest>> fetch_remote_manifest(const RemoteStore& store, const SyncSealer& sealer,
                                                              const base::Uuid& vault_id);

// A fetched manifest with the store's version token of the bytes it came from.
struct FetchedManifest {
  SyncManifest manifest;
  std::optional<std::string> version;
  bool version_identifies = false;  // a later read may be skipped by this token
};
SyncResult<std::optional<FetchedManifest>> fetch_remote_manifest_versioned(const RemoteStore& store,
                                                                           const SyncSealer& sealer,
                                                                           const base::Uuid& vault_id);
// The manifest unless the store still holds the version `known` names.
struct ManifestRead {
  bool unchanged = false;
  std::optional<FetchedManifest> fetched;  // none and not unchanged: the store has no manifest
};
SyncResult<ManifestRead> fetch_remote_manifest_if_changed(const RemoteStore& store, const SyncSealer& sealer,
                                                          const base::Uuid& vault_id, const std::string& known);
// The sealed compact form that encode_remote_manifest stores; a manifest
// that names an item twice is refused as the base is.
SyncResult<std::vector<std::uint8_t>> seal_remote_manifest(const SyncSealer& sealer, const SyncManifest& manifest);

// How many times a read that does not open or parse is made in all.
inline constexpr int torn_read_attempts = 4;
// The pause before read number `attempt` (2 and up) of a torn file.
void pause_before_reread(int attempt);
SyncResult<void> encode_remote_manifest(const RemoteStore& store, const SyncSealer& sealer, const base::Uuid& vault_id,
                                        const SyncManifest& manifest);
// The base, "sync.manifest.local.json" in the vault folder, replaced
// atomically. A manifest that names an item twice is refused (InvalidInput):
// a reader would take one entry for the item and the planner another.
SyncResult<void> write_local_manifest(const std::filesystem::path& vault_folder, const SyncManifest& manifest);

// The first id listed more than once, if any.
std::optional<base::Uuid> doubled_item(const std::vector<SyncManifestItem>& items);
// Leaves each id once, with its newest entry (later `updated_at`, then the
// larger `last_modifier`) in the place of its first; the ids that were
// listed more than once, in list order.
std::vector<base::Uuid> drop_doubled_items(std::vector<SyncManifestItem>& items);

// Schema 0 and 1 are read; 2 and above are refused with their number.
SyncResult<void> check_manifest_schema(const SyncManifest& manifest);

// A manifest nobody published yet: schema 1, no items, no sweep, no lineage.
SyncManifest new_manifest(const base::Uuid& vault_id, const base::Uuid& device_id, std::int64_t now_ms);

// What a publication over a fetched manifest needs besides it.
struct Publication {
  base::Uuid device_id{};
  // Set when the remote index went back behind what this device had seen:
  // the base's lineage joins the new one and its version is the floor.
  const SyncManifest* regressed_base = nullptr;
};

// The next version over `fetched`, carrying `items`: the fetched version's
// stamp joins the lineage (none for version 0), stamps are ordered, repeats
// dropped and the newest 64 kept; the version rises by one.
SyncManifest next_published_manifest(const SyncManifest& fetched, std::vector<SyncManifestItem> items,
                                     const Publication& publication, const base::Clock& clock);

}  // namespace sync_core::manifest
