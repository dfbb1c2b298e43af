// The vault folders of the data directory that belong to the account.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/ffi_error.hpp"

namespace safecore::account_store {

// A shared vault's folder carries this file; such a vault is never the
// account's primary one.
inline constexpr std::string_view shared_vault_marker = "shared_vault.json";

// Whether `folder` has an entry `name` (a link counts, unfollowed).
bool folder_holds(const std::filesystem::path& folder, std::string_view name);

struct VaultFolder {
  std::string name;  // the folder name: the vault id
  std::filesystem::path path;

  friend bool operator==(const VaultFolder&, const VaultFolder&) = default;
};

// Live vault folders holding "keyslot.json", in byte order of their names.
// A data directory that does not exist lists none; a failure to read the
// listing fails the whole call.
std::expected<std::vector<VaultFolder>, FfiError> list_vault_folders(const std::filesystem::path& data_dir);

// The folder of the account's first vault: "default" when it holds a key
// slot, else the first non-shared folder whose slot names the first vault
// entry of "account.json". Never an error: none instead.
std::optional<VaultFolder> primary_vault_folder(const std::filesystem::path& data_dir);

}  // namespace safecore::account_store
