// Replacing a file so that a crash leaves either the old or the new content.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/file_identity.hpp"
#include "base/io_error.hpp"

namespace base {

// A name for a temporary beside `target` that no other writer uses:
// ".<name>.tmp.<pid>.<n>", n counted per process.
std::filesystem::path temporary_beside(const std::filesystem::path& target);
// The process id in a name of that form; none for any other name.
std::optional<long> temporary_writer(std::string_view file_name);

// Removes every temporary of that form below `folder` (files, and folders
// set aside whole) whose writer is gone: its process no longer runs, or is
// another program's. Those of this process and of another running copy of
// this program stay. Gives how many it removed. A stop asked for ends the
// walk at the next name: what it left is the next walk's.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder, const std::stop_token& stop = {});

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

// A replacement written in pieces, for content made while it is written:
// the same temporary beside the target as write_file_atomic, put in place by
// commit(). Writeback of each piece starts when it is written, so the final
// fsync waits for little. Dropped uncommitted, the temporary is removed.
class FileReplacement {
 public:
  static std::expected<FileReplacement, IoError> begin(const std::filesystem::path& target);
  ~FileReplacement();
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  FileReplacement& operator=(FileReplacement&&) = delete;

  std::expected<void, IoError> append(std::span<const std::uint8_t> piece);
  // fsyncs the temporary, renames it over the target and fsyncs the folder;
  // gives the identity of the file put in place, from its own descriptor.
  std::expected<FileIdentity, IoError> commit();
  // As commit, without either fsync (see Durability::deferred).
  std::expected<void, IoError> commit_unsynced();

 private:
  std::expected<void, IoError> finish(bool synced, FileIdentity* identity);
  int close_fd();
  FileReplacement(int fd, std::filesystem::path temp, std::filesystem::path target)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}
  int fd_;
  std::filesystem::path temp_;  // empty once renamed
  std::filesystem::path target_;
  std::uint64_t written_ = 0;
};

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
