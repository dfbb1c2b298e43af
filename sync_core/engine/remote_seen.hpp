// What this device last agreed with the store, kept in the vault folder
// ("sync.seen.json") after a round that left nothing to do: the store's token
// for the manifest it then held, the hash of the base it wrote and the local
// attachments it had exchanged. While all three still hold and no item file
// changed, a round asks the store whether its manifest changed and, when not,
// reads nothing more of it. The file is only ever a shortcut: missing or
// unreadable, the round reads the manifest as always.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/uuid.hpp"
#include "sync_core/error.hpp"
#include "sync_core/manifest/records.hpp"

namespace sync_core::engine {

inline constexpr std::string_view remote_seen_file_name = "sync.seen.json";

struct RemoteSeen {
  std::string manifest_token;
  manifest::BlobHash base_hash{};
  manifest::BlobHash attachments{};  // of the names of the local attachment blobs
  friend bool operator==(const RemoteSeen&, const RemoteSeen&) = default;
};

std::optional<RemoteSeen> read_remote_seen(const std::filesystem::path& vault_folder);
// None removes the file.
SyncResult<void> write_remote_seen(const std::filesystem::path& vault_folder, const std::optional<RemoteSeen>& seen);
// The remote entries whose files a round has written into the vault folder
// (downloads, remote deletions) before its base was written
// ("sync.applied.json"). A round that fails later leaves them here, and the
// next round takes each entry into its base (unless its file was put back
// to what it was before), so that a download is never mistaken for a local
// edit, nor a change made on top of it for a conflict.
inline constexpr std::string_view applied_downloads_file_name = "sync.applied.json";
std::vector<manifest::SyncManifestItem> read_applied_downloads(const std::filesystem::path& vault_folder);
// An empty list removes the file.
SyncResult<void> write_applied_downloads(const std::filesystem::path& vault_folder,
                                         const std::vector<manifest::SyncManifestItem>& items);

// The remote entries a round is about to write into the vault folder,
// recorded before the first of them is written ("sync.downloading.json"). A
// round killed while downloading leaves files that "sync.applied.json" does
// not name yet: the next round takes into its base each entry whose file
// holds the entry's bytes (for an item new here, any file of it), so that
// such a file is never taken for a local edit (which would beat a deletion
// made elsewhere since).
inline constexpr std::string_view downloads_begun_file_name = "sync.downloading.json";
struct DownloadsBegun {
  std::vector<manifest::SyncManifestItem> entries;
  // Those of them this computer had no file of: any file of one after a
  // kill is the download's, also when changed here since.
  std::vector<base::Uuid> fresh;
  friend bool operator==(const DownloadsBegun&, const DownloadsBegun&) = default;
};
DownloadsBegun read_downloads_begun(const std::filesystem::path& vault_folder);
// No entries removes the file.
SyncResult<void> write_downloads_begun(const std::filesystem::path& vault_folder, const DownloadsBegun& begun);

// The items whose files rounds changed in the vault folder (downloads,
// remote deletions, purges) and whose entries in the vault's own index are
// owed a rebuild ("sync.rebuild.json"). Recorded as the downloads begin and
// again before the base moves on, since the base then no longer shows that
// anything came down; what rebuilds the index (the end of the round, the
// next round or the unlock's check after a kill) takes them out once it has.
inline constexpr std::string_view rebuild_owed_file_name = "sync.rebuild.json";
std::vector<base::Uuid> read_rebuild_owed(const std::filesystem::path& vault_folder);
// Adds `ids` to those recorded (synced before it returns).
SyncResult<void> add_rebuild_owed(const std::filesystem::path& vault_folder, std::span<const base::Uuid> ids);
// Takes `done` out of those recorded; the file goes when none is left.
SyncResult<void> drop_rebuild_owed(const std::filesystem::path& vault_folder, std::span<const base::Uuid> done);

// The base a round would have written had it seen its publication stand,
// kept while the store, which could not check the write, is read back
// ("sync.unconfirmed.json"). A round whose read-back failed leaves it here;
// the next round takes it for its base when the store's manifest is that
// publication or descends from it, so that what went up is not planned
// again as this computer's own change against what others did since.
inline constexpr std::string_view unconfirmed_base_file_name = "sync.unconfirmed.json";
std::optional<manifest::SyncManifest> read_unconfirmed_base(const std::filesystem::path& vault_folder);
// None removes the file.
SyncResult<void> write_unconfirmed_base(const std::filesystem::path& vault_folder, const manifest::SyncManifest* base);

// A digest of the sorted names of attachments/*.blob.
manifest::BlobHash local_attachments_digest(const std::filesystem::path& vault_folder);

}  // namespace sync_core::engine

template <>
struct base::json::Record<sync_core::engine::DownloadsBegun> {
  using T = sync_core::engine::DownloadsBegun;
  static constexpr std::string_view name = "DownloadsBegun";
  static constexpr auto fields = std::make_tuple(required("entries", &T::entries), required("fresh", &T::fresh));
};

template <>
struct base::json::Record<sync_core::engine::RemoteSeen> {
  using T = sync_core::engine::RemoteSeen;
  static constexpr std::string_view name = "RemoteSeen";
  static constexpr auto fields =
      std::make_tuple(required("manifest_token", &T::manifest_token), required("base_hash", &T::base_hash),
                      required("attachments", &T::attachments));
};
