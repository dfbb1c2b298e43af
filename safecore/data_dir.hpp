// Where the core keeps the user's files: the data directory, the folder of
// each vault in it and which folder names count as vaults. Both places are
// worked out afresh on every call, so a change of the environment takes
// effect at the next one. Nothing is created here.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <string_view>

#include "safecore/ffi_error.hpp"

namespace safecore {

inline constexpr const char* data_dir_variable = "ORBALEN_DATA_DIR";
inline constexpr std::string_view data_dir_name = "orbalen";

// Parts of the names of folders set aside beside the vaults (archived copies,
// deleted vaults, folders moved aside by creation, shared-vault rebuilds).
inline constexpr std::array<std::string_view, 9> set_aside_markers = {
    ".bak.", ".preclear.", ".userdata.", ".drill.", ".claude_test.", ".deleted.", ".stale.", ".sv-new.", ".sv-old.",
};

// False for a name that starts with "." or holds a set-aside marker.
bool is_live_vault_name(std::string_view name) noexcept;

// One plain path component that no folder set aside can be named: not
// empty, no separator or NUL, not hidden, no marker.
std::expected<void, FfiError> check_vault_folder_name(std::string_view id);

// "ORBALEN_DATA_DIR" (when set, valid UTF-8 and not empty), else the XDG data
// home, joined with "orbalen" in both cases. Failure: Internal "cannot
// resolve user data dir".
std::expected<std::filesystem::path, FfiError> data_dir();

// The data directory joined with the vault id. The id must be one plain
// folder name (check_vault_folder_name), whoever asks, so
// no id can reach outside the data directory or into a folder set aside.
std::expected<std::filesystem::path, FfiError> vault_dir(std::string_view vault_id);

// The AI inbox's folder in the data directory ("ai-inbox"); the relay's
// sealed log and its waiting summaries live in it too.
std::filesystem::path ai_inbox_folder(const std::filesystem::path& data_dir);

}  // namespace safecore
