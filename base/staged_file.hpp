// Rewriting a file of a staging copy: a folder that nothing reads until its
// owner has synced it and renamed it into place, and that is removed whole on
// any failure before then. Such a file needs no temporary and rename of its
// own, which for thousands of files costs more than the writes themselves.
//
// A staging copy may share the files it does not rewrite with the folder it
// copies (hard links). That is sound only because nothing of the system ever
// writes a file in place outside staging (every replacement is a temporary
// and a rename), and because a staged rewrite never writes through a link.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/atomic_file.hpp"

namespace base {

// Truncates the file and writes `content` into it (O_NOFOLLOW, mode 0600 when
// created), without an fsync: the caller makes the staging copy durable at
// once (sync_file_system) before it commits it. A file that shares its
// content with another name (a hard link into the copied folder) is replaced
// by a new one, so the other name keeps what it had. Never for a file that a
// reader or a crash could see half written.
std::expected<void, IoError> overwrite_staged_file(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> content);

// Creates `target` and every folder below `source` inside it, leaving out
// the entries named by `left_out` (paths relative to `source`) and all below
// them; gives every other entry that is not a folder, relative to `source`.
// Links to folders are not followed.
std::expected<std::vector<std::filesystem::path>, IoError> stage_folder_tree(
    const std::filesystem::path& source, const std::filesystem::path& target,
    std::span<const std::filesystem::path> left_out);

// Gives each of `files` (relative to both folders) that is not yet in `target`
// the content it has in `source`: a hard link where the file system allows
// one, else a copy. Files already staged (rewritten) stay as they are. Unsynced,
// like every staged write.
std::expected<void, IoError> link_unstaged_files(const std::filesystem::path& source,
                                                 const std::filesystem::path& target,
                                                 std::span<const std::filesystem::path> files);

}  // namespace base
