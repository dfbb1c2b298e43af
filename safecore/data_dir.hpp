// Where the core keeps the user's files: the data directory and the folder
// of each vault in it. Both are worked out afresh on every call, so a change
// of the environment takes effect at the next one. Nothing is created here.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "safecore/ffi_error.hpp"

namespace safecore {

inline constexpr const char* data_dir_variable = "ORBALEN_DATA_DIR";
inline constexpr std::string_view data_dir_name = "orbalen";

// "ORBALEN_DATA_DIR" (when set, valid UTF-8 and not empty), else the XDG data
// home, joined with "orbalen" in both cases. Failure: Internal "cannot
// resolve user data dir".
std::expected<std::filesystem::path, FfiError> data_dir();

// The data directory joined with the vault id. The id must be one plain
// folder name (safecore::vaults::check_vault_folder_name), whoever asks, so
// no id can reach outside the data directory or into a folder set aside.
std::expected<std::filesystem::path, FfiError> vault_dir(std::string_view vault_id);

}  // namespace safecore
