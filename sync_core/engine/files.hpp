// Whole-file reads and atomic writes of the vault folder, as sync errors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/atomic_file.hpp"
#include "sync_core/error.hpp"

namespace sync_core::engine {

// A failure is Io naming the path.
SyncResult<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);
// The vault store's atomic writer (missing folders created); failure is Vault.
SyncResult<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// Deferred: without the fsyncs, for files the caller syncs in bulk (or can
// rebuild) before anything relies on them.
SyncResult<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                              base::Durability durability);
// Unix ms of the file's modification time; `now` when before 1970 or unreadable.
std::int64_t file_time_ms(const std::filesystem::path& path, std::int64_t now);

}  // namespace sync_core::engine
