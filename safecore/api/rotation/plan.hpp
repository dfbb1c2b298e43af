// What a key rotation works on, read from the data directory before any key
// is made: the account key set as it stands, the vaults whose keys are
// replaced, and the account entries that are only re-wrapped (those of
// vaults whose folder or key slot cannot be read now, and those kept in
// deleted vault folders), so that no vault the account can open today is
// lost by the rotation.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto_core/records.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::api::rotation {

// A vault of the account alone: its folder is copied, re-encrypted under
// new keys and swapped in.
struct RotatedVault {
  std::string name;  // the folder name, the vault id
  std::filesystem::path live;
  crypto_core::VaultKeySlot slot;
};

// A deleted vault folder whose "account.entry.json" the account key opens.
struct DeletedVaultEntry {
  std::string folder_name;
  crypto_core::AccountVaultEntry entry;
};

struct RotationPlan {
  // "account.json" as read: the commit goes ahead only while it is unchanged.
  std::string account_text;
  crypto_core::AccountKeySet account;
  std::vector<RotatedVault> vaults;  // in folder order
  std::vector<DeletedVaultEntry> deleted_entries;

  // The account with the rotated vaults' entries only (the first per vault),
  // in the account's order: what the key hierarchy's rekey takes.
  crypto_core::AccountKeySet rekey_input() const;
  // Entries of the account that no rotated vault takes: re-wrapped only.
  std::vector<crypto_core::AccountVaultEntry> rewrap_only_entries() const;
};

// Reads "account.json" (its errors returned) and lists the vault folders
// (a listing error returned). A folder whose key slot cannot be read, names
// another account or a vault the account lacks, takes no part; its entry,
// if any, is re-wrapped; so is a shared vault's, whose vault keys stay.
// Refused: two folders holding the same vault (InvalidInput).
std::expected<RotationPlan, FfiError> plan_rotation(const std::filesystem::path& data_dir);

}  // namespace safecore::api::rotation
