// The hash of each item file and sync-base copy of one vault, kept in memory
// between rounds by the caller (dropped when the vault locks), so that a
// round with nothing to do reads no unchanged file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sync_core/error.hpp"
#include "sync_core/manifest/records.hpp"

namespace sync_core::engine {

// Where the caller keeps a vault's cache, in the vault folder.
inline constexpr std::string_view hash_cache_file_name = "sync.hashes.bin";

class FileHashCache {
 public:
  // The file's hash, read again unless its inode, size, modification and
  // change times match the entry and it was modified before the entry was
  // made (a file written in the same clock tick is hashed again). When an
  // entry was made is read from the clock file times come from, not from
  // the core's clock, which may be set elsewhere (a test's clock is).
  SyncResult<manifest::BlobHash> hash(const std::filesystem::path& path);
  // A hash just written or read elsewhere, for a file whose key is taken now.
  void remember(const std::filesystem::path& path, const manifest::BlobHash& hash);
  std::uint64_t files_read() const noexcept { return files_read_; }

  // Kept on disk beside the vault, so that the first round of a process
  // reads no more unchanged files than a later one: entries are checked by
  // the same key as in memory, and a file that is missing, damaged or of
  // another version is an empty cache.
  static FileHashCache load(const std::filesystem::path& file);
  // Writes only when an entry changed since load or the last save.
  SyncResult<void> save(const std::filesystem::path& file);

 private:
  struct Key {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Entry {
    Key key;
    std::int64_t made_at_ns = 0;
    manifest::BlobHash hash;
  };
  static bool key_of(const std::filesystem::path& path, Key& key);

  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t files_read_ = 0;
  bool dirty_ = false;
};

}  // namespace sync_core::engine
