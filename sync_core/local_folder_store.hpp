// The remote store kept in a folder on this computer (which another program,
// such as iCloud Drive, may itself mirror). The LAN server serves its share
// folder through it, so its paths are outside input: a path that could leave
// the root, or that passes through a symbolic link below it, is refused.
#pragma once

#include <filesystem>

#include "base/atomic_file.hpp"
#include "sync_core/remote_store.hpp"

namespace sync_core {

class LocalFolderStore final : public RemoteStore {
 public:
  explicit LocalFolderStore(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const noexcept { return root_; }

  SyncResult<std::vector<RemoteFileEntry>> list() const override;
  SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override;
  // Atomic: a unique temporary file beside the target, renamed over it.
  SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  // As put without the two fsyncs; flush_staged syncs the file system of
  // the folder once for every file staged before it.
  SyncResult<void> put_staged(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  SyncResult<void> flush_staged() const override;
  // The token is the BLAKE3 hash of the bytes; put_if compares it under an
  // exclusive lock on the file's folder, so two publishers on this computer
  // (or on one file system that honours flock) never both win.
  SyncResult<VersionedBytes> get_versioned(std::string_view path) const override;
  SyncResult<ConditionalPut> put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                    const std::optional<std::string>& expected) const override;
  SyncResult<void> delete_file(std::string_view path) const override;
  SyncResult<RemoteFileMeta> head(std::string_view path) const override;
  std::uint32_t max_concurrency() const override { return 16; }
  bool is_materialized(std::string_view path) const override;
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }

  // The file a store path names below `root`, by the path rule alone.
  static SyncResult<std::filesystem::path> resolve(const std::filesystem::path& root, std::string_view path);

 private:
  // The path rule, then the refusal of links among the folders below the root.
  SyncResult<std::filesystem::path> resolve_unlinked(std::string_view path, bool target_may_be_link) const;
  SyncError missing_file_error(const std::filesystem::path& target, std::string_view path) const;
  SyncResult<void> write(std::string_view path, std::span<const std::uint8_t> bytes, base::Durability durability) const;

  std::filesystem::path root_;
};

// Milliseconds since the Unix epoch of a file time: 0 before 1970, the
// largest value beyond the signed 64-bit range.
std::int64_t unix_ms_of(std::filesystem::file_time_type time);

}  // namespace sync_core
