// Replacing a file so that a crash leaves either the old or the new content.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/file_identity.hpp"

namespace base {

struct IoError {
  int os_error = 0;     // errno
  std::string message;  // names the operation and the path, never file content

  std::string describe() const;
};

// Writes to a unique temporary file beside the target (".<name>.tmp.<pid>.<n>",
// O_EXCL|O_NOFOLLOW, mode 0600), fsyncs it, renames it over the target and
// fsyncs the folder. On failure the target is untouched and the temporary removed.
std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                               std::span<const std::uint8_t> content);
std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target, std::string_view content);

// As write_file_atomic; gives the identity of the file it put in place, taken
// from its own descriptor after the rename, so a later replacement by another
// process can never be mistaken for this content.
std::expected<FileIdentity, IoError> write_file_atomic_identified(const std::filesystem::path& target,
                                                                  std::span<const std::uint8_t> content);

// How a replacement reaches the disk. Deferred skips both fsyncs: for files
// staged in bulk, which the caller makes durable at once (sync_file_system)
// before anything refers to them. The rename stays, so a reader never sees
// part of a file.
enum class Durability { synced, deferred };
std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                               std::span<const std::uint8_t> content, Durability durability);

// Flushes every written file of the file system that holds `path` (syncfs):
// one call in place of an fsync for each staged file.
std::expected<void, IoError> sync_file_system(const std::filesystem::path& path);

// fsyncs a folder so that a rename or a new entry in it survives a crash.
std::expected<void, IoError> sync_directory(const std::filesystem::path& folder);

}  // namespace base
