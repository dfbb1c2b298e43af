// Vault ids and the folder names of the data directory: which ids the API
// accepts and which folders count as live vaults.
#pragma once

#include <array>
#include <expected>
#include <string_view>

#include "safecore/ffi_error.hpp"

namespace safecore::vaults {

inline constexpr std::string_view default_vault_id = "default";

// Parts of the names of folders set aside beside the vaults (archived copies,
// deleted vaults, folders moved aside by creation, shared-vault rebuilds).
inline constexpr std::array<std::string_view, 9> set_aside_markers = {
    ".bak.", ".preclear.", ".userdata.", ".drill.", ".claude_test.", ".deleted.", ".stale.", ".sv-new.", ".sv-old.",
};

// Not blank (Unicode white space), no '/', '\' or '.'. The id is then used as given.
std::expected<void, FfiError> validate_vault_id(std::string_view id);

// False for a name that starts with "." or holds a set-aside marker.
bool is_live_vault_name(std::string_view name) noexcept;

// One plain path component that no folder set aside can be named: not
// empty, no separator or NUL, not hidden, no marker.
std::expected<void, FfiError> check_vault_folder_name(std::string_view id);

}  // namespace safecore::vaults
