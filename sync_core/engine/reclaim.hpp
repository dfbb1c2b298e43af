// Blobs that a published manifest stopped naming, kept in the vault folder
// ("sync.reclaim.json") until a later round confirms that publication is
// still the store's current line: only then are they deleted, so a device
// still reading the previous version, or a publication that lost a race,
// never finds its blobs gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/descriptors.hpp"
#include "sync_core/error.hpp"
#include "sync_core/manifest/records.hpp"

namespace sync_core::engine {

inline constexpr std::string_view pending_reclaim_file_name = "sync.reclaim.json";

struct ReclaimEntry {
  manifest::BlobHash hash{};
  base::Uuid id{};
  std::uint32_t version = 0;  // names the older id-and-version copy
  friend bool operator==(const ReclaimEntry&, const ReclaimEntry&) = default;
};

struct PendingReclaim {
  manifest::ManifestStamp published;  // the publication that dropped the blobs
  std::vector<ReclaimEntry> blobs;
  friend bool operator==(const PendingReclaim&, const PendingReclaim&) = default;
};

// None when the file is missing or unreadable (its blobs are then left to the sweep).
std::optional<PendingReclaim> read_pending_reclaim(const std::filesystem::path& vault_folder);
// An empty list removes the file.
SyncResult<void> write_pending_reclaim(const std::filesystem::path& vault_folder, const PendingReclaim& pending);

}  // namespace sync_core::engine

template <>
struct base::json::Record<sync_core::engine::ReclaimEntry> {
  using T = sync_core::engine::ReclaimEntry;
  static constexpr std::string_view name = "ReclaimEntry";
  static constexpr auto fields =
      std::make_tuple(required("hash", &T::hash), required("id", &T::id), required("version", &T::version));
};

template <>
struct base::json::Record<sync_core::engine::PendingReclaim> {
  using T = sync_core::engine::PendingReclaim;
  static constexpr std::string_view name = "PendingReclaim";
  static constexpr auto fields = std::make_tuple(required("published", &T::published), required("blobs", &T::blobs));
};
