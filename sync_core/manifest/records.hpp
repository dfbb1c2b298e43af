// The sync index of a vault: one entry per item, with the hash of its file,
// its revision, its deletion and purge state and the device that changed it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/uuid.hpp"

namespace sync_core::manifest {

// The 32 bytes of `hash_blob`, written as 64 lower-case hexadecimal digits.
struct BlobHash {
  std::array<std::uint8_t, 32> bytes{};
  // Compares byte by byte from the first. The defaulted <=> also brings the == that the item's own
  // comparison needs.
  friend auto operator<=>(const BlobHash&, const BlobHash&) = default;
};

// Equality covers every field, so two entries with the same blob hash still differ if only a time
// or the modifier does. The deletion and purge marks are independent optionals: setting one does
// not set the other.
struct SyncManifestItem {
  base::Uuid id{};
  std::uint32_t version = 0;
  BlobHash blob_hash{};
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> deleted_at;  // set: a tombstone
  base::Uuid last_modifier{};
  std::optional<std::int64_t> purged_at;  // set: a purge record
  bool is_deleted() const noexcept { return deleted_at.has_value(); }
  bool is_purged() const noexcept { return purged_at.has_value(); }
  friend bool operator==(const SyncManifestItem&, const SyncManifestItem&) = default;
};

// A published version, kept in the lineage of later ones.
struct ManifestStamp {
  std::uint64_t version = 0;
  base::Uuid writer{};
  std::int64_t at = 0;
  // next_lineage drops repeats by this comparison, so stamps of one version from different writers
  // both stay.
  friend bool operator==(const ManifestStamp&, const ManifestStamp&) = default;
};

struct SyncManifest {
  static constexpr std::uint16_t current_schema_version = 1;
  // Applied when the next manifest is built, not when one is decoded.
  static constexpr std::size_t max_lineage = 64;
  std::uint16_t schema_version = current_schema_version;
  base::Uuid vault_id{};
  base::Uuid last_writer{};
  // 0 means never published; such a manifest leaves no stamp in the lineage of its successor.
  std::uint64_t manifest_version = 0;
  std::int64_t updated_at = 0;
  std::vector<SyncManifestItem> items;
  std::optional<std::int64_t> last_sweep_at;
  std::vector<ManifestStamp> lineage;  // oldest first
  friend bool operator==(const SyncManifest&, const SyncManifest&) = default;
};

}  // namespace sync_core::manifest

template <>
struct base::json::Record<sync_core::manifest::SyncManifestItem> {
  using T = sync_core::manifest::SyncManifestItem;
  static constexpr std::string_view name = "SyncManifestItem";
  // The quoted names are the JSON keys. A member can be renamed by changing its pointer here, but
  // a changed key alters the format that stored manifests and other devices use. The hash gets its
  // text form from blob_hash_codec.hpp, which a source that reads or writes items has to include.
  static constexpr auto fields =
      std::make_tuple(required("id", &T::id), required("version", &T::version), required("blob_hash", &T::blob_hash),
                      required("updated_at", &T::updated_at), optional("deleted_at", &T::deleted_at),
                      required("last_modifier", &T::last_modifier), optional("purged_at", &T::purged_at));
};

template <>
struct base::json::Record<sync_core::manifest::ManifestStamp> {
  using T = sync_core::manifest::ManifestStamp;
  static constexpr std::string_view name = "ManifestStamp";
  static constexpr auto fields =
      std::make_tuple(required("version", &T::version), required("writer", &T::writer), required("at", &T::at));
};

template <>
struct base::json::Record<sync_core::manifest::SyncManifest> {
  using T = sync_core::manifest::SyncManifest;
  static constexpr std::string_view name = "SyncManifest";
  // The two size and version constants of the struct are not listed, so only schema_version
  // travels with the manifest.
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("vault_id", &T::vault_id),
                      required("last_writer", &T::last_writer), required("manifest_version", &T::manifest_version),
                      required("updated_at", &T::updated_at), required("items", &T::items),
                      optional("last_sweep_at", &T::last_sweep_at), defaulted("lineage", &T::lineage));
};
