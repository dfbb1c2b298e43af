// Unlock-time repair of a vault-folder rebuild that a crash or a kill cut
// short: an unfinished copy (".sv-new.") is deleted, and a previous vault
// (".sv-old.") whose folder is missing is put back. Never fails; a rename it
// cannot make is logged.
#pragma once

#include <filesystem>
#include <string_view>

namespace safecore::api::shared_vault {

inline constexpr std::string_view new_folder_infix = ".sv-new.";
inline constexpr std::string_view old_folder_infix = ".sv-old.";

void recover_interrupted_rebuild(const std::filesystem::path& data_dir);

}  // namespace safecore::api::shared_vault
