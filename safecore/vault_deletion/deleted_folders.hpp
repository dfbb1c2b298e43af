// The on-disk form of a deleted vault. Deleting moves the vault folder aside,
// directly under the data directory, as
//   <former vault id> ".deleted." <deletion time, decimal Unix ms>
// and puts "account.entry.json" into it: the vault's AccountVaultEntry (its
// wrapped key-encrypting key), pretty JSON, that "account.json" no longer
// holds. The folder keeps everything else as it was ("keyslot.json",
// "vault.json", "items", "meta.json", ...). Whoever re-wraps the account's
// vault entries (a key rotation) must re-wrap these files too, or deleted
// vaults can no longer be restored.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto_core/records.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::vault_deletion {

inline constexpr std::string_view deleted_marker = ".deleted.";
inline constexpr std::string_view account_entry_file_name = "account.entry.json";

struct DeletedFolderName {
  std::string former_id;
  std::int64_t deleted_at = 0;  // Unix milliseconds

  friend bool operator==(const DeletedFolderName&, const DeletedFolderName&) = default;
};

// Split at the first ".deleted.": the rest must be a whole signed 64-bit
// decimal (optional sign, at least one digit); the former id must be
// non-empty, without '/', '\', NUL or "..". None for any other name.
std::optional<DeletedFolderName> parse_deleted_folder_name(std::string_view name);

// id + ".deleted." + time.
std::string deleted_folder_name(std::string_view vault_id, std::int64_t deleted_at);

struct DeletedVaultFolder {
  std::string folder_name;  // the folder's own name: the handle of restore and purge
  std::string former_id;
  std::int64_t deleted_at = 0;
  std::filesystem::path path;
};

// Every real folder (not a symbolic link) directly under the data directory
// whose name parses as a deleted folder name, in the directory's listing
// order. Whether its keys still open is not looked at. A data directory
// that does not exist holds none; entries that cannot be read are skipped;
// a listing that cannot be opened is the I/O error.
std::expected<std::vector<DeletedVaultFolder>, FfiError> deleted_vault_folders(const std::filesystem::path& data_dir);

// The folder's "account.entry.json": one AccountVaultEntry with nothing but
// white space after it, else none.
std::optional<crypto_core::AccountVaultEntry> read_account_entry(const std::filesystem::path& folder);
// Replaces it atomically, pretty-printed with a two-space indent.
std::expected<void, FfiError> write_account_entry(const std::filesystem::path& folder,
                                                  const crypto_core::AccountVaultEntry& entry);

}  // namespace safecore::vault_deletion
