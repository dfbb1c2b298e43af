// What tells one version of a file from another without reading it: its
// device, inode, size and change times. An atomic replacement gives a new
// inode; an in-place rewrite moves the change time, which no caller can set.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace base {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identity_of(const struct ::stat& st) noexcept;

// None when the path names nothing (or cannot be queried).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) noexcept;

// File times move in steps of the kernel's clock tick, so a second change
// within the tick of the first leaves an in-place rewrite of the same size
// with the same identity. Once the tick of a file's last change is over, every
// later change shows. This is the real-time clock the file system stamps
// with (not the program's injectable clock), in nanoseconds.
std::int64_t file_clock_now_ns() noexcept;
// Whether an identity seen at `seen_at_ns` (file_clock_now_ns taken before
// the look) can no longer hide a change: its last change is safely past.
bool identity_settled(const FileIdentity& identity, std::int64_t seen_at_ns) noexcept;

}  // namespace base
