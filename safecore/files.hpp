// File operations of the core's own files: atomic replacement, whole-file
// reads and the copy of a folder tree.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/io_error.hpp"

namespace safecore {

// Creates the missing parent folders, then replaces the file atomically
// (base::write_file_atomic): a reader sees the old or the new content, never
// a part. A path without a parent (empty, a bare root) fails with
// InvalidInput "path has no parent directory", one without a file name with
// "path has no file name"; both before anything is created.
std::expected<void, base::IoError> write_file_atomic(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes);
std::expected<void, base::IoError> write_file_atomic(const std::filesystem::path& target, std::string_view text);

// The whole file.
std::expected<std::string, base::IoError> read_file(const std::filesystem::path& path);

// Copies a folder tree into `destination` (created with its parents). An
// entry named "lan-share" is left out at any depth; a symbolic link is never
// followed as a folder. Stops at the first failure, keeping what was copied.
std::expected<void, base::IoError> copy_dir_recursive(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination);

// Folder operations of changes made of several steps (key rotation and its
// resume). A missing path is no error for the removals.
std::expected<void, base::IoError> create_folder_tree(const std::filesystem::path& folder);
// Replaces a file, or an empty folder, at `to`.
std::expected<void, base::IoError> rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
// Never replaces anything at `to` (already exists: EEXIST); the folder that
// holds both is synced afterwards, so the new name survives a power cut.
std::expected<void, base::IoError> rename_no_replace(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);
// Creates the folder (its parents as they come) with mode 0700, or narrows
// an existing one to it; a link or a file in its place is refused.
std::expected<void, base::IoError> make_private_folder(const std::filesystem::path& folder);
// A file or an empty folder.
std::expected<void, base::IoError> remove_path(const std::filesystem::path& path);
// A folder with everything in it, or a file.
std::expected<void, base::IoError> remove_tree(const std::filesystem::path& path);

}  // namespace safecore
