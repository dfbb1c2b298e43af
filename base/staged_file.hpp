// Rewriting a file of a staging copy: a folder that nothing reads until its
// owner has synced it and renamed it into place, and that is removed whole on
// any failure before then. Such a file needs no temporary and rename of its
// own, which for thousands of files costs more than the writes themselves.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "base/atomic_file.hpp"

namespace base {

// Truncates the file and writes `content` into it (O_NOFOLLOW, mode 0600 when
// created), without an fsync: the caller makes the staging copy durable at
// once (sync_file_system) before it commits it. Never for a file that a
// reader or a crash could see half written.
std::expected<void, IoError> overwrite_staged_file(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> content);

}  // namespace base
