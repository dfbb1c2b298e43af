#include "sync_core/engine/hash_cache.hpp"

#include <sys/stat.h>

#include "sync_core/engine/files.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace sync_core::engine {

bool FileHashCache::key_of(const std::filesystem::path& path, Key& key) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  key.inode = info.st_ino;
  key.size = static_cast<std::uint64_t>(info.st_size);
  key.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  key.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  return true;
}

SyncResult<manifest::BlobHash> FileHashCache::hash(const std::filesystem::path& path, std::int64_t now_ns) {
  Key key;
  const bool known_key = key_of(path, key);
  if (known_key) {
    auto found = entries_.find(path.string());
    if (found != entries_.end() && found->second.key == key && key.modified_ns < found->second.made_at_ns)
      return found->second.hash;
  }
  auto bytes = read_whole_file(path);
  if (!bytes) {
    entries_.erase(path.string());
    return std::unexpected(std::move(bytes.error()));
  }
  ++files_read_;
  const auto hash = manifest::hash_blob(*bytes);
  if (known_key) entries_[path.string()] = {key, now_ns, hash};
  return hash;
}

void FileHashCache::remember(const std::filesystem::path& path, const manifest::BlobHash& hash, std::int64_t now_ns) {
  Key key;
  if (key_of(path, key))
    entries_[path.string()] = {key, now_ns, hash};
  else
    entries_.erase(path.string());
}

}  // namespace sync_core::engine
