// Names of entries kept outside the data folder (the platform
// authenticator's key, the credential store's entries) that must differ
// per data folder, so separate accounts on one computer keep their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app_core::services {

// The data-folder override ("ORBALEN_DATA_DIR"), none when unset or empty.
std::optional<std::string> data_dir_override();

// `base`, and when a data folder is given, "." and the folder with every
// character other than A-Z, a-z and 0-9 turned into "_".
std::string per_data_dir_name(std::string_view base, const std::optional<std::string>& data_dir);

}  // namespace app_core::services
