// Opening the account with the master password and the keys of every vault
// that belongs to it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "crypto_core/error.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "safecore/ffi_error.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::account_store {

// One vault whose keys opened and whose folder holds a vault.
struct OpenedVault {
  std::string vault_id;  // the folder name
  vault_core::manager::VaultManager manager;
  crypto_core::VaultKeys keys;  // wiped when dropped
  // Its item files as they looked while the account key was derived; none:
  // the upkeep looks at them itself.
  std::optional<vault_core::VaultResult<vault_core::manager::ItemFileSurvey>> survey = std::nullopt;
};

// A vault folder that unlock had to leave out, and why.
struct SkippedVault {
  std::string vault_id;  // the folder name
  FfiError error;
};

struct UnlockedAccount {
  std::vector<OpenedVault> vaults;  // in folder-name order
  crypto_core::UnlockedAccount account;
  std::vector<SkippedVault> skipped;  // in folder-name order
};

// Whether the unlock looks at every item file while the key is derived,
// for an upkeep that runs before the first rows; an upkeep that comes after
// them looks again itself, so a look taken for it would only keep the
// first rows waiting.
enum class FileSurvey : bool { taken, left_to_upkeep };

// Each live vault's manifest read, its signature checked and its record
// parsed, all without keys, by folder name; none for a vault where that did
// not hold (its first load reads the files itself). One vault a thread; a
// stop asked for before a vault's read leaves that vault out.
using ManifestPrereads = std::map<std::string, std::optional<vault_core::manager::ManifestPreread>>;
ManifestPrereads preread_vault_manifests(const std::filesystem::path& data_dir, std::stop_token stop = {});

// Manifests read before the unlock began, handed over beside the key
// derivation; none: the unlock reads them itself.
using EarlierPrereads = std::function<std::optional<ManifestPrereads>()>;

// Each opened vault's first load takes its manifest from these.
void adopt_prereads(UnlockedAccount& unlocked, ManifestPrereads prereads);

// Reads "account.json" (missing: NotFound), unwraps the account key with the
// password (a wrong one: InvalidCredentials, before any vault folder is
// read) and opens the account's vaults.
std::expected<UnlockedAccount, FfiError> unlock_account(const std::filesystem::path& data_dir,
                                                        std::string_view master_password,
                                                        const base::Clock& clock = base::system_clock(),
                                                        FileSurvey survey = FileSurvey::taken,
                                                        const EarlierPrereads& earlier = {});

// Unwraps the account key of the key set read from "account.json".
using AccountOpener = std::function<std::expected<crypto_core::UnlockedAccount, crypto_core::CryptoError>(
    const crypto_core::AccountKeySet&)>;

// As `unlock_account`, the account key unwrapped by `open`.
std::expected<UnlockedAccount, FfiError> unlock_account_with(const std::filesystem::path& data_dir,
                                                             const AccountOpener& open,
                                                             const base::Clock& clock = base::system_clock(),
                                                             FileSurvey survey = FileSurvey::taken,
                                                             const EarlierPrereads& earlier = {});

// Every live vault folder whose slot matches one of the entries and whose
// keys open. Folders that do not are skipped (and listed as skipped, with the
// error that stopped each: a key slot that does not authenticate under the
// already proven account key is Corrupted, never InvalidCredentials); with none opened, the first
// schema error met, else Internal "account unlocked but no vault could be
// opened". The account key is consumed (wiped) in every case.
std::expected<UnlockedAccount, FfiError> open_vault_keys_from_slots(
    const std::filesystem::path& data_dir, crypto_core::UnlockedAccount account,
    std::span<const crypto_core::AccountVaultEntry> entries, const base::Clock& clock = base::system_clock());

}  // namespace safecore::account_store
