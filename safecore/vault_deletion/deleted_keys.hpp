// Opening a deleted vault's keys with the unlocked account. The entry that
// wraps the vault's key-encrypting key is looked for in the folder's
// "account.entry.json" first, then in the account key sets of the LAN
// share bundles the folder keeps ("lan-share/<peer>/keyset.bundle").
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"

namespace safecore::vault_deletion {

inline constexpr std::string_view lan_share_folder_name = "lan-share";
inline constexpr std::string_view keyset_bundle_file_name = "keyset.bundle";

// The keys are wiped when the record is dropped.
struct DeletedVaultKeys {
  crypto_core::AccountVaultEntry entry;  // the entry that opened the vault
  crypto_core::VaultKeySlot slot;
  crypto_core::VaultKeys keys;
};

// Every entry the folder offers, in trial order: "account.entry.json",
// then each bundle's account vault list, bundles in listing order.
// Unreadable files and folders are passed over.
std::vector<crypto_core::AccountVaultEntry> candidate_entries(const std::filesystem::path& folder);

// The first candidate naming the key slot's vault UUID that opens it; none
// when the slot cannot be read or nothing opens.
std::optional<DeletedVaultKeys> open_deleted_vault_keys(const std::filesystem::path& folder,
                                                        const crypto_core::UnlockedAccount& account);

}  // namespace safecore::vault_deletion
