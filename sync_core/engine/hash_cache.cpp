/*
 * Answers a file's hash from memory while its stat data matches the stored entry, and reads and
 * hashes the file otherwise. Fresh hashes, whether computed here or handed in, go into one map
 * keyed by path string and mark it dirty. That map can be loaded from a binary file and is written
 * back only when dirty. Nothing here takes a lock, so calls on one cache must not overlap.
 */
#include "sync_core/engine/hash_cache.hpp"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <string_view>

#include "sync_core/engine/files.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace sync_core::engine {

namespace {

// The real-time clock, which file times are stamped from, rather than the
// core's clock: an entry is made only for a file modified before it, by
// the same clock.
std::int64_t file_clock_now_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

bool FileHashCache::key_of(const std::filesystem::path& path, Key& key) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  key.inode = info.st_ino;
  key.size = static_cast<std::uint64_t>(info.st_size);
  key.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  key.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  return true;
}

SyncResult<manifest::BlobHash> FileHashCache::hash(const std::filesystem::path& path) {
  // Time and key are taken before the read. Taken afterwards, they could pair the key of a newer
  // file with the hash of older bytes.
  const std::int64_t now_ns = file_clock_now_ns();
  Key key;
  const bool known_key = key_of(path, key);
  if (known_key) {
    auto found = entries_.find(path.string());
    // The comparison is strict: a file modified at 500 with an entry made at 500 is read again,
    // because a second write in that same tick could leave the key unchanged. With an entry made
    // at 501 the stored hash is returned.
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
  // When the stat failed but the read succeeded, the hash is still returned, just not stored, as
  // there is no key to check it by later.
  if (known_key) entries_[path.string()] = {key, now_ns, hash};
  dirty_ = true;
  return hash;
}

void FileHashCache::remember(const std::filesystem::path& path, const manifest::BlobHash& hash) {
  const std::int64_t now_ns = file_clock_now_ns();
  Key key;
  if (key_of(path, key))
    entries_[path.string()] = {key, now_ns, hash};
  else
    entries_.erase(path.string());
  dirty_ = true;
}

namespace {

constexpr std::string_view cache_magic = "orbalen-hash-cache-1\n";

void put_u64(std::string& out, std::uint64_t value) {
  // Least significant byte first, whatever the machine's own order: 258 becomes 2, 1 and six zero
  // bytes.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Consumes 8 bytes of the input on success; with fewer left, both arguments stay as they were.
bool get_u64(std::string_view& in, std::uint64_t& value) {
  if (in.size() < 8) return false;
  value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in[i])) << (8 * i);
  in.remove_prefix(8);
  return true;
}

}  // namespace

FileHashCache FileHashCache::load(const std::filesystem::path& file) {
  FileHashCache cache;
  auto bytes = read_whole_file(file);
  if (!bytes) return cache;
  std::string_view in(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!in.starts_with(cache_magic)) return cache;
  in.remove_prefix(cache_magic.size());
  // Entries are gathered aside and moved in only once the last record has parsed, so an early
  // return gives an empty cache, not part of one.
  std::unordered_map<std::string, Entry> entries;
  while (!in.empty()) {
    std::uint64_t name_size = 0, inode = 0, size = 0, modified = 0, changed = 0, made = 0;
    // The length comes from the file, so it is checked against the bytes left before the view is
    // advanced by it.
    if (!get_u64(in, name_size) || name_size > 4096 || in.size() < name_size) return cache;
    std::string name(in.substr(0, name_size));
    in.remove_prefix(name_size);
    if (!get_u64(in, inode) || !get_u64(in, size) || !get_u64(in, modified) || !get_u64(in, changed) ||
        !get_u64(in, made) || in.size() < 32)
      return cache;
    Entry entry{{inode, size, static_cast<std::int64_t>(modified), static_cast<std::int64_t>(changed)},
                static_cast<std::int64_t>(made),
                {}};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(in.data()), 32, entry.hash.bytes.begin());
    in.remove_prefix(32);
    entries[std::move(name)] = entry;
  }
  cache.entries_ = std::move(entries);
  return cache;
}

SyncResult<void> FileHashCache::save(const std::filesystem::path& file) {
  if (!dirty_) return {};
  std::string out(cache_magic);
  // A record is six 8-byte numbers and a 32-byte hash, 80 bytes in all, so 140 leaves 60 for the
  // path before the string may have to grow.
  out.reserve(out.size() + entries_.size() * 140);
  for (const auto& [name, entry] : entries_) {
    put_u64(out, name.size());
    out += name;
    put_u64(out, entry.key.inode);
    put_u64(out, entry.key.size);
    put_u64(out, static_cast<std::uint64_t>(entry.key.modified_ns));
    put_u64(out, static_cast<std::uint64_t>(entry.key.changed_ns));
    put_u64(out, static_cast<std::uint64_t>(entry.made_at_ns));
    out.append(reinterpret_cast<const char*>(entry.hash.bytes.data()), entry.hash.bytes.size());
  }
  // A cache lost to a power cut only costs reading the files again.
  auto written =
      write_atomic(file, {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()}, base::Durability::deferred);
  // A failed write leaves the flag set, so the next save tries again.
  if (written) dirty_ = false;
  return written;
}

}  // namespace sync_core::engine
