// The end of a key rotation's preparation and its commit. Everything new
// waits beside the live files: the staged account key set
// ("account.json.rekey"), the staged vault folders and deleted-vault entries
// (".rekey") and the journal that lists them ("rekey.journal"). One rename
// of the staged account file over "account.json" commits; the resume then
// swaps the staged folders in. A stop at any point leaves a state the next
// resume settles to exactly the old or exactly the new keys.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "crypto_core/records.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::api::rotation {

// The staged account file, then the journal, each written atomically.
std::expected<void, FfiError> write_staged_account_and_journal(const std::filesystem::path& data_dir,
                                                               const crypto_core::AccountKeySet& new_account,
                                                               std::span<const std::string> vault_folders,
                                                               std::span<const std::string> deleted_folders);

// Under the account file lock, so that no change of "account.json" can be
// lost: when the file still reads `planned_account_text`, renames the staged
// account file over it and syncs the data directory. A file changed since
// (a vault created or deleted meanwhile) is Unavailable and nothing is
// committed; a failed rename is its I/O error.
std::expected<void, FfiError> commit_staged_account(const std::filesystem::path& data_dir,
                                                    std::string_view planned_account_text);

inline constexpr std::string_view account_changed_text =
    "the account changed during the key rotation; nothing was rotated, try again";

}  // namespace safecore::api::rotation
