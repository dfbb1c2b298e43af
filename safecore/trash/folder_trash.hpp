// Folders the data directory no longer needs leave it with one rename into
// its trash folder; emptying the trash (thousands of unlinks, slow on file
// systems that discard on delete) is left to a TrashRemover.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string_view>

#include "safecore/files.hpp"

namespace safecore::trash {

inline constexpr std::string_view trash_dir_name = ".trash";

std::filesystem::path trash_dir(const std::filesystem::path& data_dir);

// Renames `folder` (inside `data_dir`) to a fresh name in the trash. An
// absent folder is nothing to do. On an error the folder stays where it was.
std::expected<void, base::IoError> move_to_trash(const std::filesystem::path& data_dir,
                                                 const std::filesystem::path& folder);

// Removes what the trash holds, entry by entry, until done or `stop` is
// requested (the rest waits for the next emptying). Errors are ignored: a
// leftover is only garbage, retried next time.
void empty_trash(const std::filesystem::path& data_dir, std::stop_token stop);

}  // namespace safecore::trash
