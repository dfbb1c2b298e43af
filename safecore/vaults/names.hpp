// Vault ids: which ids the API accepts. Which folders count as live vaults
// is the data directory's rule, named here too.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "safecore/data_dir.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::vaults {

// The folder rules are the data directory's own.
using safecore::check_vault_folder_name;
using safecore::is_live_vault_name;
using safecore::set_aside_markers;

inline constexpr std::string_view default_vault_id = "default";

// Not blank (Unicode white space), no '/', '\' or '.'. The id is then used as given.
std::expected<void, FfiError> validate_vault_id(std::string_view id);

// "v_" and the 32 lower-case hexadecimal digits of a new UUID version 7.
std::expected<std::string, FfiError> make_vault_id();

}  // namespace safecore::vaults
